// The language of the interface: the locale's variables and the setting
// Language choose it, the main window's menus follow it, and Qt's own
// texts are loaded for it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "Corvella/main_window.h"
#include "appui/language.h"
#include "appui/zone.h"
#include "corvella/window_fixture.h"
#include "support/accessible.h"
#include "support/message_boxes.h"
#include "support/qt_main.h"
#include "support/translations.h"
#include "zelkorw.h"

using namespace zk::test;

namespace {

// Every text of the window's menu bar, its popups and their items.
QStringList menu_texts(QMenuBar *bar) {
  // Each menu-bar entry adds its own text and tool tip before its items, so the first element is
  // the title of the first popup, which the menu test compares. An entry without a menu adds just
  // those two strings.
  QStringList texts;
  for (QAction *popup : bar->actions()) {
    texts << popup->text() << popup->toolTip();
    if (popup->menu())
      for (QAction *item : popup->menu()->actions())
        if (!item->isSeparator()) texts << item->text() << item->toolTip();
  }
  return texts;
}

// Puts the language back to the suite's (the locale's) when a test ends.
struct LanguageGuard {
  // An empty setting leaves the choice to the environment, so the variables must already be
  // restored when this runs.
  ~LanguageGuard() { corvella::choose_language(std::string()); }
};

}  // namespace

// The four inputs are passed as arguments, so this table leaves the process environment and the
// current language alone.
TEST(Language, LocaleVariablesAndSettingChooseIt) {
  struct Row {
    const char *lc_all, *lc_messages, *lang, *setting;
    const char *language;
  };
  // A null pointer stands for a variable that is not set, and an empty string is passed over in
  // the same way. With "", "en_US.UTF-8", "ja_JP.UTF-8" the empty LC_ALL is skipped and
  // LC_MESSAGES gives "en" although LANG is Japanese. Case counts for the locale (JA_JP gives
  // "en") but not for the setting (JA gives "ja").
  const Row rows[] = {
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "ja_JP.UTF-8", nullptr, "ja"},
      {nullptr, nullptr, "ja_JP.SJIS", "", "ja"},
      {nullptr, nullptr, "en_US.UTF-8", nullptr, "en"},
      {nullptr, nullptr, "C.UTF-8", nullptr, "en"},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", nullptr, "ja"},   // LC_MESSAGES before LANG
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", nullptr, "en"},
      {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", nullptr, "en"},  // LC_ALL first
      {"ja_JP.UTF-8", "C", "en_US.UTF-8", nullptr, "ja"},
      {"", "", "ja_JP.UTF-8", nullptr, "ja"},                   // empty is not set
      {"", "en_US.UTF-8", "ja_JP.UTF-8", nullptr, "en"},
      {nullptr, nullptr, "jam", nullptr, "ja"},                 // the rule is the first two letters
      {nullptr, nullptr, "JA_JP.UTF-8", nullptr, "en"},
      {nullptr, nullptr, "ja_JP.UTF-8", "en", "en"},            // the setting decides
      {nullptr, nullptr, "en_US.UTF-8", "ja", "ja"},
      {"en_US.UTF-8", nullptr, nullptr, "JA", "ja"},
      {"ja_JP.UTF-8", nullptr, nullptr, "EN", "en"},
      {nullptr, nullptr, "ja_JP.UTF-8", "fr", "ja"},            // an unknown setting follows the locale
      {nullptr, nullptr, "de_DE.UTF-8", "fr", "en"},
  };
  for (const Row &r : rows)
    EXPECT_STREQ(zelkorw_languageOf(r.lc_all, r.lc_messages, r.lang, r.setting), r.language)
        << (r.lc_all ? r.lc_all : "-") << " " << (r.lc_messages ? r.lc_messages : "-") << " "
        << (r.lang ? r.lang : "-") << " " << (r.setting ? r.setting : "-");
}

TEST(Language, StartUpChoiceReadsTheEnvironmentAndTheSetting) {
  // Declared first and so destroyed last: the language is chosen again only after the loop at the
  // end has put the variables back.
  LanguageGuard guard;
  // The variables as the suite had them come back at the end.
  struct Saved {
    std::string name;
    const char *value;
  };
  std::vector<Saved> saved;
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) saved.push_back({name, std::getenv(name)});
  // The text behind a getenv pointer may change or vanish once setenv or unsetenv runs, so it is
  // copied before the first of them. From then on the pointer itself only tells whether the
  // variable was set.
  std::vector<std::string> values;
  for (Saved &v : saved) values.push_back(v.value ? v.value : "");
  // LC_ALL and LC_MESSAGES go before LANG, so both are removed; one left over from the suite could
  // decide in its place.
  setenv("LANG", "ja_JP.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(corvella::choose_language(""), "ja");
  EXPECT_STREQ(zelkorw_language(), "ja");
  EXPECT_EQ(corvella::choose_language("en"), "en");
  EXPECT_STREQ(zelkorw_language(), "en");
  // LANG is still Japanese here, so "en" shows that LC_MESSAGES overrides it, and the "ja" after
  // it that the setting overrides both.
  setenv("LC_MESSAGES", "en_US.UTF-8", 1);
  EXPECT_EQ(corvella::choose_language(""), "en");
  EXPECT_EQ(corvella::choose_language("ja"), "ja");
  unsetenv("LC_MESSAGES");
  // The engine's and the program's texts follow.
  char buffer[260];
  // A failed lookup ends the test here, before the uninitialised buffer would be compared.
  ASSERT_GT(zelkorw_LoadString(1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "名前の形式が不正です");
  corvella::choose_language("en");
  ASSERT_GT(zelkorw_LoadString(1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Invalid User Name");
  // A variable that was not set is removed rather than set to an empty string, so that the
  // environment ends as it began.
  for (size_t i = 0; i < saved.size(); ++i)
    if (saved[i].value)
      setenv(saved[i].name.c_str(), values[i].c_str(), 1);
    else
      unsetenv(saved[i].name.c_str());
}

// Members are destroyed in reverse order, so the language goes back while the message boxes, the
// GnuPG home and the folder still exist.
class LanguageWindowTest : public ::testing::Test {
 protected:
  TempDir folder_{"cv-lang-"};
  GnupgHome home_;
  MessageBoxes boxes_;
  LanguageGuard guard_;
};

TEST_F(LanguageWindowTest, MenusHoldNoJapaneseUnderEnglishAndAreJapaneseUnderJapanese) {
  struct Row {
    const char *setting;
    bool japanese;
    const char *file_menu;
  };
  for (const Row &row : {Row{"en", false, "&File"}, Row{"ja", true, "ファイル(&F)"}}) {
    // The language is chosen before the window is opened, so each pass checks menus built under
    // its own language.
    corvella::choose_language(row.setting);
    auto window = open_window(window_settings(folder_, home_));
    ASSERT_TRUE(window) << row.setting;
    QStringList texts = menu_texts(window->menuBar());
    // Without a minimum, an empty list would pass the English check with nothing examined, and
    // texts[0] below would not exist.
    ASSERT_GE(texts.size(), 20) << row.setting;
    EXPECT_EQ(texts[0].toStdString(), row.file_menu);
    int japanese = 0;
    for (const QString &t : texts) {
      if (has_japanese(t)) ++japanese;
      if (!row.japanese) EXPECT_FALSE(has_japanese(t)) << t.toStdString();
    }
    // One Japanese text fails the English pass, but the Japanese pass asks only for more than ten,
    // so single texts without Japanese are allowed.
    if (row.japanese) EXPECT_GT(japanese, 10);
    window.reset();
  }
}

TEST_F(LanguageWindowTest, ZonesAndMenusAreNamedForScreenReadersAndTheZonesTakeTheKeyboard) {
  struct Row {
    const char *setting;
    const char *encrypt, *encrypt_description, *decrypt;
  };
  const Row rows[] = {
      {"en", "Encrypt", "Encrypt: drop files here, or press Enter to choose files", "Decrypt"},
      {"ja", "暗号化", "暗号化: ここにファイルをドロップするか、Enterキーを押してファイルを選択します", "復号"},
  };
  for (const Row &row : rows) {
    corvella::choose_language(row.setting);
    auto window = open_window(window_settings(folder_, home_));
    ASSERT_TRUE(window) << row.setting;
    window->show();
    std::vector<AccessibleControl> controls = focusable_controls(window.get());
    // The checks on a zone run only if it is among the focusable controls; these flags make a
    // missing zone fail instead of going unnoticed.
    bool encrypt = false, decrypt = false;
    for (const AccessibleControl &c : controls) {
      EXPECT_FALSE(c.name.empty()) << row.setting << ": " << c.object_name << " (role " << c.role << ")";
      if (c.object_name == "zoneEncrypt") {
        encrypt = true;
        EXPECT_EQ(c.name, row.encrypt);
        EXPECT_EQ(c.description, row.encrypt_description);
      }
      if (c.object_name == "zoneDecrypt") {
        decrypt = true;
        EXPECT_EQ(c.name, row.decrypt);
        EXPECT_FALSE(c.description.empty());
      }
    }
    EXPECT_TRUE(encrypt && decrypt) << row.setting << ": both zones are focusable";
    window.reset();
  }
  // Enter, Return and Space on a focused zone choose as a double-click does.
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  auto *zone = window->findChild<corvella::Zone *>("zoneDecrypt");
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->focusPolicy(), Qt::StrongFocus);
  // The signal alone is watched: the window connects it to the menu
  // command, whose chooser is not opened here.
  QObject::disconnect(zone, &corvella::Zone::double_clicked, nullptr, nullptr);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A}) {
    // The spy is itself a receiver of the signal, so it has to come after the disconnect above. A
    // new one for each key starts at zero: Return, Enter and Space must each give 1, and A, the
    // counter-example, 0.
    QSignalSpy spy(zone, &corvella::Zone::double_clicked);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers directly and returns when the zone has handled the key, so the count can
    // be read at once and the event may live on the stack.
    QCoreApplication::sendEvent(zone, &press);
    EXPECT_EQ(spy.count(), key == Qt::Key_A ? 0 : 1) << key;
  }
}

TEST(LanguageQt, MessageBoxButtonsFollowTheLanguage) {
  LanguageGuard guard;
  const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
  if (!QFileInfo::exists(qm)) GTEST_SKIP() << qm.toStdString() << " is not installed (qt6-translations-l10n)";
  corvella::choose_language("ja");
  ASSERT_TRUE(corvella::qt_translations_loaded());
  {
    // The box is created after the language is chosen, because its standard buttons take their
    // texts when they are made.
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    const QString yes = box.button(QMessageBox::Yes)->text();
    EXPECT_TRUE(yes.contains(QStringLiteral("はい"))) << yes.toStdString();
  }
  corvella::choose_language("en");
  // Qt's built-in texts are English, so no translation is loaded for "en" and the button reads
  // "&Yes".
  EXPECT_FALSE(corvella::qt_translations_loaded());
  {
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Yes");
  }
}

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
