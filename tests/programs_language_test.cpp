// The programs in both languages: every window of Corvella, Tindrel and
// the option editor opened under the English and the Japanese interface
// (English: no Japanese text; Japanese: the texts byte for byte; nothing
// cut in either), and the real programs started with a locale and a
// Language setting that disagree, the setting winning.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTranslator>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Corvella/first_key_dialog.h"
#include "Corvella/main_window.h"
#include "Corvella/version_info.h"
#include "CorvellaOp/option_dialog.h"
#include "CorvellaOp/strings.h"
#include "Tindrel/main_window.h"
#include "Tindrel/version_info.h"
#include "appui/about_dialog.h"
#include "appui/help_window.h"
#include "appcommon/translations.h"
#include "appui/language.h"
#include "appui/strings.h"
#include "corvella/window_fixture.h"
#include "dialogfont/dialog_font.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/translations.h"
#include "support/window_catalogue.h"
#include "tindrel/companion_fixture.h"

using namespace zk::test;
namespace fs = std::filesystem;

namespace {

// Every text a window shows or tells: titles, labels, buttons, menus and
// their items, tool tips, accessible names and descriptions, a browser's text.
QStringList window_texts(QWidget *window) {
  QStringList texts;
  QList<QWidget *> widgets = window->findChildren<QWidget *>();
  widgets.prepend(window);
  for (QWidget *w : widgets) {
    texts << w->windowTitle() << w->toolTip() << w->accessibleName() << w->accessibleDescription();
    if (auto *label = qobject_cast<QLabel *>(w)) texts << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w)) texts << button->text();
    if (auto *browser = qobject_cast<QTextBrowser *>(w)) texts << browser->toPlainText() << browser->documentTitle();
    if (auto *combo = qobject_cast<QComboBox *>(w))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    for (QAction *a : w->actions()) texts << a->text() << a->toolTip();
    if (auto *bar = qobject_cast<QMenuBar *>(w))
      for (QAction *popup : bar->actions())
        if (popup->menu())
          for (QAction *item : popup->menu()->actions()) texts << item->text() << item->toolTip();
  }
  texts.removeAll(QString());
  return texts;
}

// The labels and buttons of a window whose text does not fit them (a
// word-wrapped label wraps instead and is left out).
QStringList cut_texts(QWidget *window) {
  QStringList cut;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (!w->isVisible()) continue;
    auto *label = qobject_cast<QLabel *>(w);
    auto *button = qobject_cast<QAbstractButton *>(w);
    // A word-wrapped label wraps instead; a picture alone (an icon button) is Qt's own.
    if ((!label && !button) || (label && (label->wordWrap() || label->text().isEmpty())) ||
        (button && button->text().isEmpty()))
      continue;
    const QSize hint = w->sizeHint();
    if (w->width() < hint.width() || w->height() < hint.height())
      cut << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                 .arg(w->objectName(), label ? label->text() : button->text())
                 .arg(w->width())
                 .arg(w->height())
                 .arg(hint.width())
                 .arg(hint.height());
  }
  return cut;
}

// Puts both languages back to the suite's (the locale's) when a test ends.
struct LanguageGuard {
  ~LanguageGuard() {
    corvella::choose_language(std::string());
    zk::op::choose_language("");
  }
};

// What a row of the table opens: the window, owned by the row's holders.
struct Opened {
  QWidget *window = nullptr;
  std::vector<std::shared_ptr<void>> holders;
};

// One window the screenshots show, and how it opens.
struct WindowRow {
  const char *what;
  std::function<Opened()> open;
};

class ProgramWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *page : {"Corvella.html", "Corvella.en.html"})
      fs::copy_file(fs::path(ZK_DIST_DIR) / page, fs::path(folder_.file(page)));
  }
  std::shared_ptr<corvella::MainWindow> corvella_window() {
    return std::shared_ptr<corvella::MainWindow>(open_window(window_settings(folder_, home_)).release());
  }
  std::shared_ptr<tindrel::MainWindow> tindrel_window() {
    return std::shared_ptr<tindrel::MainWindow>(open_companion(companion_).release());
  }
  std::vector<WindowRow> rows() {
    auto dialog = [](std::shared_ptr<QDialog> d, std::shared_ptr<void> owner) {
      d->show();
      return Opened{d.get(), {d, owner}};
    };
    return {
        {"Corvella main window",
         [this] {
           auto w = corvella_window();
           return Opened{w.get(), {w}};
         }},
        {"Corvella about box",
         [this, dialog] {
           auto w = corvella_window();
           return dialog(std::make_shared<corvella::AboutDialog>(
                             w.get(), corvella::VersionBlock{corvella::kProductName, corvella::kProductVersion,
                                                             corvella::kLegalCopyright}),
                         w);
         }},
        {"Corvella first-key dialog",
         [this, dialog] {
           auto w = corvella_window();
           return dialog(std::make_shared<corvella::FirstKeyDialog>(w.get()), w);
         }},
        {"Corvella help window",
         [this] {
           auto w = corvella_window();
           click_menu(*w, corvella::kMenuHelp);
           settle();
           return Opened{w->help_window(), {w}};
         }},
        {"Tindrel main window",
         [this] {
           auto w = tindrel_window();
           return Opened{w.get(), {w}};
         }},
        {"Tindrel about box",
         [this, dialog] {
           auto w = tindrel_window();
           return dialog(std::make_shared<corvella::AboutDialog>(
                             w.get(), corvella::VersionBlock{tindrel::kProductName, tindrel::kProductVersion,
                                                             tindrel::kLegalCopyright}),
                         w);
         }},
        {"Tindrel help window",
         [this] {
           auto w = tindrel_window();
           w->command(tindrel::kMenuHelp);
           settle();
           return Opened{w->help_window(), {w}};
         }},
        {"CorvellaOp option editor",
         [this, dialog] {
           return dialog(std::make_shared<zk::op::OptionDialog>(folder_.file("Corvella.ini"), 0), {});
         }},
    };
  }

  TempDir folder_{"cv-lang-prog-"};
  GnupgHome home_;
  CompanionFolder companion_;
  MessageBoxes boxes_;
  LanguageGuard guard_;
};

// The programs' windows of the catalogue with the Japanese texts each
// shows byte for byte under Japanese (each equal to one of its texts).
struct ProgramWindow {
  const char *name;
  std::vector<const char *> japanese;
};
const ProgramWindow kProgramWindows[] = {
    {"corvella/main",
     {"ファイル(&F)", "圧縮・暗号化(&E)", "復号・展開(&X)", "復号のみ(&D)", "終了(&Q)", "ツール(&T)", "自分の鍵(&M)",
      "公開鍵(&E)", "Tindrel作成", "クリップボードを暗号化(&C)", "ヘルプ(&H)", "目次(&C)", "バージョン情報(&A)",
      "暗号化", "復号"}},
    {"corvella/about", {"バージョン情報"}},
    {"corvella/encryptChooser", {"フォルダを選択(&F)", "キャンセル"}},
    {"corvella/decryptChooser", {"開く(&O)", "キャンセル"}},
    {"corvella/help", {"Corvella ヘルプ", "Corvella ヘルプ (Help)"}},
    {"corvella/firstKey", {"鍵ペアを作成(&C)", "鍵ペアをインポート(&I)", "後で(&L)"}},
    {"corvellaop/options", {"Corvella オプションエディタ", "デバッグ用ログを作成", "OK", "ｷｬﾝｾﾙ"}},
    {"tindrel/main",
     {"ファイル(&F)", "暗号化(&E)", "鍵情報(&K)", "終了(&Q)", "ヘルプ(&H)", "目次(&C)", "バージョン情報(&A)"}},
    {"tindrel/about", {"バージョン情報"}},
    {"tindrel/encryptChooser", {"フォルダを選択(&F)", "キャンセル"}},
    {"tindrel/help", {"Tindrel ヘルプ", "Tindrel ヘルプ (Help)"}},
};

TEST(ProgramCatalogue, EnglishHoldsNoJapaneseJapaneseIsByteForByteAndNothingIsCut) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  for (const char *language : {"en", "ja"}) {
    use_language(language);
    for (const ProgramWindow &row : kProgramWindows) {
      SCOPED_TRACE(std::string(row.name) + " under " + language);
      const CatalogueWindow *window = catalogue.window(row.name);
      ASSERT_NE(window, nullptr);
      bool seen = false;
      window->open([&](QWidget *w) {
        seen = true;
        settle();
        const QStringList texts = window_texts(w);
        ASSERT_FALSE(texts.isEmpty());
        if (std::string(language) == "en") {
          for (const QString &t : texts) EXPECT_FALSE(has_japanese(t)) << t.toStdString();
        } else {
          for (const char *expected : row.japanese)
            EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
                << expected << " in " << texts.join(" | ").toStdString();
        }
        EXPECT_EQ(cut_texts(w).join("; ").toStdString(), "");
      });
      EXPECT_TRUE(seen);
    }
  }
  use_language("");
}

// Every program window of the catalogue is in the table above.
TEST(ProgramCatalogue, TheTableHoldsEveryProgramWindow) {
  WindowCatalogue catalogue;
  for (const CatalogueWindow &w : catalogue.windows()) {
    if (w.name.rfind("engine/", 0) == 0 || w.name.rfind("programs/", 0) == 0) continue;
    bool listed = false;
    for (const ProgramWindow &row : kProgramWindows) listed = listed || w.name == row.name;
    EXPECT_TRUE(listed) << w.name;
  }
}

// Screenshots for scripts/screenshot-corvella.sh, screenshot-tindrel.sh and
// screenshot-corvellaop.sh: every window of the table whose name starts
// with ZK_PROGRAMS_SCREENSHOT_ONLY (all without it), in the language the
// locale and the setting ZK_PROGRAMS_SCREENSHOT_LANGUAGE choose, saved as
// "<window>.png" and, for a main window, "<window>-menu-<n>.png" with its
// n-th menu open.  Runs only when ZK_PROGRAMS_SCREENSHOT_DIR names a folder.
TEST_F(ProgramWindows, Screenshot) {
  const char *dir = std::getenv("ZK_PROGRAMS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ZK_PROGRAMS_SCREENSHOT_DIR not set";
  const char *only = std::getenv("ZK_PROGRAMS_SCREENSHOT_ONLY");
  const char *setting = std::getenv("ZK_PROGRAMS_SCREENSHOT_LANGUAGE");
  const QString out = QString::fromUtf8(dir);
  home_.import_secret(Key::own);
  for (const WindowRow &row : rows()) {
    if (only && *only && std::string(row.what).rfind(only, 0) != 0) continue;
    corvella::choose_language(setting ? setting : "");
    zk::op::choose_language(setting ? setting : "");
    QString name = QString::fromUtf8(row.what).toLower().replace(u' ', u'-');
    Opened opened = row.open();
    ASSERT_NE(opened.window, nullptr) << row.what;
    QWidget *w = opened.window;
    w->move(40, 40);
    w->raise();
    w->activateWindow();
    settle(500);
    QScreen *screen = w->screen();
    const QRect frame = w->frameGeometry().adjusted(-8, -8, 8, 8);
    const QString file = out + "/" + name + ".png";
    EXPECT_TRUE(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file));
    std::printf("saved %s (%dx%d) \"%s\"\n", file.toUtf8().constData(), w->width(), w->height(),
                w->windowTitle().toUtf8().constData());
    if (auto *bar = w->findChild<QMenuBar *>()) {
      int n = 0;
      for (QAction *popup : bar->actions()) {
        if (!popup->menu()) continue;
        bar->setActiveAction(popup);
        settle(400);
        const QRect both = frame.united(popup->menu()->geometry().adjusted(-8, -8, 8, 8));
        const QString menu_file = out + "/" + name + "-menu-" + QString::number(++n) + ".png";
        EXPECT_TRUE(screen->grabWindow(0, both.x(), both.y(), both.width(), both.height()).save(menu_file));
        std::printf("saved %s \"%s\"\n", menu_file.toUtf8().constData(), popup->text().toUtf8().constData());
        popup->menu()->close();
        settle(200);
      }
    }
    w->close();
    settle(100);
  }
}

// A translator that makes every text of one context long.
class LongTexts : public QTranslator {
 public:
  explicit LongTexts(const char *context) : context_(context) {}
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *source, const char *, int) const override {
    if (context_ != context) return {};
    return QString::fromUtf8(source).isEmpty() ? QString()
                                               : QStringLiteral("A much longer text than any of ours, to see it fit");
  }

 private:
  std::string context_;
};

// The option editor's controls stand where its template puts them and
// grow, with the dialog, to a text longer than the template's room.
TEST_F(ProgramWindows, TheOptionEditorGrowsToLongTexts) {
  zk::op::choose_language("en");
  LongTexts long_texts("zk::op::strings");
  QCoreApplication::installTranslator(&long_texts);
  zk::op::OptionDialog dialog(folder_.file("Corvella.ini"), 0);
  QCoreApplication::removeTranslator(&long_texts);
  dialog.show();
  settle();
  auto *check = dialog.findChild<QCheckBox *>("checkBox1000");
  auto *ok = dialog.findChild<QPushButton *>("button1");
  auto *cancel = dialog.findChild<QPushButton *>("button2");
  ASSERT_TRUE(check && ok && cancel);
  ASSERT_EQ(check->text().toStdString(), "A much longer text than any of ours, to see it fit");
  EXPECT_EQ(cut_texts(&dialog).join("; ").toStdString(), "");
  EXPECT_LT(check->geometry().right(), ok->geometry().left());
  EXPECT_LE(ok->geometry().right(), dialog.width());
  EXPECT_EQ(ok->width(), cancel->width());
  EXPECT_GT(dialog.width(), zk::ui::dialog_units(dialog.font(), 187, 93).width());
  EXPECT_EQ(dialog.height(), zk::ui::dialog_units(dialog.font(), 187, 93).height());
}

// The help page of the language: the English page under English, the
// Japanese one under Japanese and wherever no English page lies beside it.
TEST_F(ProgramWindows, HelpShowsThePageOfTheLanguage) {
  struct Row {
    const char *language;
    bool english_page;  // Corvella.en.html beside the program
    const char *title, *page_title;
  };
  const Row table[] = {
      {"en", true, "Corvella Help", "Corvella Help"},
      {"ja", true, "Corvella ヘルプ", "Corvella ヘルプ (Help)"},
      {"en", false, "Corvella Help", "Corvella ヘルプ (Help)"},
  };
  for (const Row &row : table) {
    SCOPED_TRACE(std::string(row.language) + (row.english_page ? " with" : " without") + " the English page");
    if (!row.english_page) fs::remove(folder_.file("Corvella.en.html"));
    corvella::choose_language(row.language);
    auto w = corvella_window();
    click_menu(*w, corvella::kMenuHelp);
    ASSERT_NE(w->help_window(), nullptr);
    EXPECT_EQ(w->help_window()->windowTitle().toStdString(), row.title);
    EXPECT_EQ(w->help_window()->browser()->documentTitle().toStdString(), row.page_title);
    w->help_window()->close();
  }
}

// Every row of the programs' string tables (the windowed programs' and the
// option editor's) is in its module's translation file, shows its
// Japanese text under Japanese, and under English the English form that
// Qt's translators give, which is the row's fallback.
TEST(ProgramStrings, EveryRowIsTranslatedThroughQtAndIsItsFallbackUnderEnglish) {
  LanguageGuard guard;
  struct Table {
    const char *module, *context;
    std::function<QString(uint32_t)> text, fallback;
    uint32_t last;
  };
  const Table tables[] = {
      {"appui", "corvella::strings", [](uint32_t id) { return QString::fromUtf8(corvella::ui_text(id)); },
       [](uint32_t id) {
         corvella::strings_fail_lookups(true);
         QString f = QString::fromUtf8(corvella::ui_text(id));
         corvella::strings_fail_lookups(false);
         return f;
       },
       1000},
      {"corvellaop", "zk::op::strings", [](uint32_t id) { return zk::op::text(static_cast<zk::op::StringId>(id)); },
       [](uint32_t id) { return zk::op::fallback(static_cast<zk::op::StringId>(id)); }, 100},
  };
  for (const Table &table : tables) {
    SCOPED_TRACE(table.module);
    std::map<QString, QString> english;
    for (const TsMessage &m : read_ts(ts_path(table.module)))
      if (m.context == QLatin1String(table.context)) english[m.source] = m.translation;
    ASSERT_FALSE(english.empty());
    corvella::choose_language("ja");
    zk::op::choose_language("ja");
    std::map<uint32_t, QString> japanese;
    for (uint32_t id = 0; id <= table.last; ++id)
      if (QString t = table.text(id); !t.isEmpty()) japanese[id] = t;
    ASSERT_GE(japanese.size(), 4u);
    corvella::choose_language("en");
    zk::op::choose_language("en");
    EXPECT_GT(zk::app::program_translations_loaded(), 0);
    for (const auto &[id, text] : japanese) {
      SCOPED_TRACE("string " + std::to_string(id) + " \"" + text.toStdString() + "\"");
      const QString shown = table.text(id);
      EXPECT_EQ(shown.toStdString(), table.fallback(id).toStdString());
      EXPECT_FALSE(has_japanese(shown)) << shown.toStdString();
      if (!has_japanese(text)) continue;  // a text that is English in both languages
      ASSERT_TRUE(english.count(text)) << "not marked for translation or not in " << table.module << "_en.ts";
      EXPECT_EQ(english[text].toStdString(), shown.toStdString());
      const QByteArray source = text.toUtf8();
      EXPECT_EQ(QCoreApplication::translate(table.context, source.constData()).toStdString(), shown.toStdString())
          << "through Qt";
    }
  }
}

// ---- the programs themselves --------------------------------------------------

// The environment of a start under locale with the programs' logs and
// message boxes on standard error: the suite's own locale variables go.
std::vector<std::string> start_env(const std::string &locale, const std::string &runtime) {
  return {"LC_ALL",
          "LC_MESSAGES",
          "LANG=" + locale,
          "QT_QPA_PLATFORM=offscreen",
          "ZK_MESSAGE_BOX_ANSWERS=",
          "XDG_RUNTIME_DIR=" + runtime};
}

// The locale and the setting of a start, and the language that wins.
struct StartRow {
  const char *locale, *setting;
  bool japanese;
};
const StartRow kStarts[] = {
    {"en_US.UTF-8", "ja", true},
    {"ja_JP.UTF-8", "en", false},
    {"en_US.UTF-8", "", false},
    {"ja_JP.UTF-8", "", true},
};

std::string describe(const StartRow &row) { return std::string(row.locale) + " Language=" + row.setting; }

// Corvella started without nkf says so in the language chosen and ends.
TEST(ProgramStarts, CorvellaSpeaksTheLanguageOfTheSettingOverTheLocale) {
  for (const StartRow &row : kStarts) {
    SCOPED_TRACE(describe(row));
    TempDir dir("cv-lang-run-"), runtime("cv-lang-xdg-");
    for (const char *f : {"Corvella", "libzelkorw.so"}) fs::copy_file(fs::path(ZK_DIST_DIR) / f, fs::path(dir.file(f)));
    fs::create_directory(dir.file("bin"));
    for (const char *t : {"gpg", "bsdtar", "7za"})
      fs::create_symlink(fs::read_symlink(fs::path(ZK_DIST_DIR) / "bin" / t), fs::path(dir.file("bin")) / t);
    dir.write("Corvella.ini", std::string("[Corvella]\r\nLanguage=") + row.setting + "\r\n");
    RunResult r = run({dir.file("Corvella")}, {.env = start_env(row.locale, runtime.path()), .timeout_ms = 60000});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    const std::string said =
        row.japanese
            ? "[Error] 次のプログラムが見つかりません。インストールするか、設定ファイルのパスを直してください:\n"
            : "[Error] This program was not found. Install it or correct its path in the settings file:\n";
    EXPECT_NE(r.err.find(said + dir.file("bin/nkf") + "\n"), std::string::npos) << r.err;
  }
}

// Tindrel started without nkf reports it in the language chosen and ends.
TEST(ProgramStarts, TindrelSpeaksTheLanguageOfTheSettingOverTheLocale) {
  for (const StartRow &row : kStarts) {
    SCOPED_TRACE(describe(row));
    TempDir runtime("td-lang-xdg-");
    CompanionFolder folder;
    fs::remove(folder.file("bin/nkf"));
    folder.write_ini(std::string("[Tindrel]\nLanguage=") + row.setting + "\n");
    RunResult r = run({folder.program()}, {.env = start_env(row.locale, runtime.path()), .timeout_ms = 60000});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.err.find(row.japanese ? "[Error] ファイルかプログラムが見つかりません。"
                                      : "[Error] A file or program was not found."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(has_japanese(QString::fromStdString(r.err)), row.japanese) << r.err;
  }
}

// The option editor follows Corvella.ini's Language: its dialog's title and
// check box as the test log tells them once the dialog shows.
TEST(ProgramStarts, TheOptionEditorSpeaksTheLanguageOfTheMainProgramsSetting) {
  for (const StartRow &row : kStarts) {
    SCOPED_TRACE(describe(row));
    TempDir dir("op-lang-run-"), runtime("op-lang-xdg-");
    fs::copy_file(fs::path(ZK_DIST_DIR) / "CorvellaOp", fs::path(dir.file("CorvellaOp")));
    fs::permissions(dir.file("CorvellaOp"), fs::perms::owner_all);
    dir.write("Corvella.ini", std::string("[Corvella]\nLanguage=") + row.setting + "\n");
    std::vector<std::string> env = start_env(row.locale, runtime.path());
    env.push_back("ZK_CORVELLAOP_TEST_LOG=" + dir.file("test.log"));
    pid_t pid = spawn({dir.file("CorvellaOp")}, env);
    ASSERT_GT(pid, 0);
    std::string log;
    for (int t = 0; t < 30000 && log.find('\n') == std::string::npos; t += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (file_exists(dir.file("test.log"))) log = read_file(dir.file("test.log"));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(log, row.japanese ? "ready\tCorvella オプションエディタ\tデバッグ用ログを作成\n"
                                : "ready\tCorvella option editor\tCreate a debug log\n");
  }
}

}  // namespace

int main(int argc, char **argv) { return qt_test_main(argc, argv); }
