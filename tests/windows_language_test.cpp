// Every window of the catalogue in both languages: under English no
// Japanese text that is not the user's data (titles, labels, buttons, tool
// tips, accessible names, combo rows, list headers and rows, the progress
// log), under Japanese the forms' own titles, and in both nothing cut
// (each label's, button's and group's size hint fits its place, and the
// window is as wide as its title needs).  The
// engine's message boxes show Qt's buttons in the language.  With
// ZK_DIALOGS_SCREENSHOT_DIR set each window is saved there as
// <catalogue name with "-" for "/">-<language>.png
// (scripts/screenshot-languages.sh).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QStyle>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appcommon/message_box.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/translations.h"
#include "support/window_catalogue.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using namespace zk::test;

std::string label_of(const QWidget *w) {
  const QString name = w->objectName();
  return name.isEmpty() ? std::string(w->metaObject()->className()) : name.toStdString();
}

// Every text the window shows of its own, as "where: text".
std::vector<std::string> shown_texts(QWidget *window) {
  std::vector<std::string> out;
  auto add = [&](const std::string &where, const QString &text) {
    if (!text.isEmpty()) out.push_back(where + ": " + text.toStdString());
  };
  add("title", window->windowTitle());
  std::vector<QWidget *> widgets{window};
  for (QWidget *w : window->findChildren<QWidget *>()) widgets.push_back(w);
  for (QWidget *w : widgets) {
    if (w != window && !w->isVisibleTo(window)) continue;
    const std::string name = label_of(w);
    add(name + " tool tip", w->toolTip());
    add(name + " accessible name", w->accessibleName());
    add(name + " accessible description", w->accessibleDescription());
    if (auto *l = qobject_cast<QLabel *>(w)) add(name, l->text());
    if (auto *b = qobject_cast<QAbstractButton *>(w)) add(name, b->text());
    if (auto *g = qobject_cast<QGroupBox *>(w)) add(name, g->title());
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
      add(name, e->text());
      add(name + " placeholder", e->placeholderText());
    }
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) add(name, e->toPlainText());
    if (auto *c = qobject_cast<QComboBox *>(w))
      for (int i = 0; i < c->count(); ++i) add(name + " row " + std::to_string(i), c->itemText(i));
    if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
      const QAbstractItemModel *m = v->model();
      if (!m) continue;
      for (int c = 0; c < m->columnCount(); ++c) {
        add(name + " header " + std::to_string(c), m->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < m->rowCount(); ++r)
          add(name + " " + std::to_string(r) + "," + std::to_string(c), m->index(r, c).data().toString());
      }
    }
  }
  return out;
}

// The labels, buttons and groups whose text does not fit their place.
std::vector<std::string> cut_controls(QWidget *window) {
  std::vector<std::string> out;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(window)) continue;
    // Controls with a text of their own (an icon alone is never cut).
    QString text;
    if (auto *l = qobject_cast<QLabel *>(w)) text = l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) text = b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w)) text = g->title();
    if (text.isEmpty()) continue;
    if (w->parentWidget() && qobject_cast<QAbstractItemView *>(w->parentWidget()->parentWidget())) continue;
    const QSize has = w->size();
    const QSize hint = w->sizeHint();
    bool cut;
    if (w->hasHeightForWidth())
      cut = w->minimumSizeHint().width() > has.width() || w->heightForWidth(has.width()) > has.height();
    else
      cut = hint.width() > has.width() || hint.height() > has.height();
    if (cut)
      out.push_back(label_of(w) + " needs " + std::to_string(hint.width()) + "x" + std::to_string(hint.height()) +
                    ", has " + std::to_string(has.width()) + "x" + std::to_string(has.height()));
  }
  return out;
}

// The window's width when it is narrower than its whole title needs, as a
// title bar drawn by the toolkit itself (Wayland) shows it: the title in
// the application font, room for three window buttons (each as wide as
// the bar is high) on its right and as much on its left, for the title
// stands in the middle of the bar.  "" when the title fits.
std::string cut_title(QWidget *window) {
  const QString title = window->windowTitle();
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  const int needs = QFontMetrics(QApplication::font()).horizontalAdvance(title) + 2 * 3 * bar;
  if (window->width() >= needs) return "";
  return "the title \"" + title.toStdString() + "\" needs " + std::to_string(needs) + " wide, has " +
         std::to_string(window->width());
}

void save_picture(QWidget *window, const std::string &file) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  QElapsedTimer t;  // let the window paint
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(file));
  EXPECT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
  std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), window->width(), window->height());
}

// The Japanese titles of the engine's forms, as they are.
const std::map<std::string, std::string> kJapaneseTitles = {
    {"engine/archiveType", "ファイル形式を選択"}, {"engine/encryptionType", "暗号化形式の選択"},
    {"engine/keyManager", "公開鍵の管理"},        {"engine/keySelect", "鍵の選択"},
    {"engine/ownKey", "自分の鍵情報"},            {"engine/keyInfo", "鍵情報の設定"},
    {"engine/charset", "文字コードを選択"},       {"engine/saveDialog", "名前を付けて保存"},
};

std::string picture_name(std::string name) {
  for (char &c : name)
    if (c == '/') c = '-';
  return name;
}

struct LanguageGuard {
  ~LanguageGuard() { use_language(""); }
};

class LanguageWindows : public ::testing::TestWithParam<const char *> {};

TEST_P(LanguageWindows, ShowTheirTextsInTheLanguageAndCutNothing) {
  const std::string language = GetParam();
  LanguageGuard guard;
  WindowCatalogue catalogue;
  use_language(language);
  ASSERT_EQ(std::string(zelkorw_language()), language);
  int shown = 0;
  for (const CatalogueWindow &c : catalogue.windows()) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    c.open([&](QWidget *window) {
      seen = true;
      if (language == "en") {
        for (const std::string &t : shown_texts(window))
          EXPECT_FALSE(has_japanese(QString::fromStdString(t))) << c.name << " " << t;
      }
      auto title = kJapaneseTitles.find(c.name);
      if (language == "ja" && title != kJapaneseTitles.end()) {
        EXPECT_EQ(window->windowTitle().toStdString(), title->second);
      }
      for (const std::string &cut : cut_controls(window)) ADD_FAILURE() << c.name << " (" << language << "): " << cut;
      const std::string title_cut = cut_title(window);
      EXPECT_EQ(title_cut, "") << c.name << " (" << language << ")";
      save_picture(window, picture_name(c.name) + "-" + language + ".png");
    });
    EXPECT_TRUE(seen);
    shown += seen;
  }
  EXPECT_GE(shown, 25);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageWindows, ::testing::Values("ja", "en"),
                         [](const auto &info) { return std::string(info.param); });

// The progress log's menu speaks as Qt's own text menus do: Japanese
// under Japanese, English under English.
TEST(ProgressLogMenu, FollowsTheLanguage) {
  struct Row {
    const char *language, *copy, *select_all;
  };
  LanguageGuard guard;
  WindowCatalogue catalogue;
  const CatalogueWindow *progress = catalogue.window("engine/progress");
  ASSERT_NE(progress, nullptr);
  for (const Row &row : {Row{"ja", "コピー(&C)", "すべてを選択"}, Row{"en", "&Copy", "Select All"}}) {
    SCOPED_TRACE(row.language);
    use_language(row.language);
    std::vector<std::string> texts;
    progress->open([&](QWidget *window) {
      auto *log = window->findChild<QAbstractScrollArea *>(QStringLiteral("edit1000"));
      ASSERT_NE(log, nullptr);
      QTimer::singleShot(0, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (auto *menu = qobject_cast<QMenu *>(popup)) {
          for (QAction *a : menu->actions())
            if (!a->isSeparator()) texts.push_back(a->text().toStdString());
          menu->close();
        }
      });
      const QPoint at(10, 10);
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(log->viewport(), &event);
    });
    EXPECT_EQ(texts, (std::vector<std::string>{row.copy, row.select_all}));
  }
}

// The engine's boxes through the programs' box carry Qt's own buttons in
// the language: a Japanese desktop's under Japanese, English otherwise.
TEST(EngineBoxes, ButtonsFollowTheLanguage) {
  struct Row {
    const char *language, *yes, *no, *details;
  };
  LanguageGuard guard;
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
  for (const Row &row : {Row{"ja", "はい(&Y)", "いいえ(&N)", "詳細を表示..."}, Row{"en", "&Yes", "&No", "Show Details..."},
                         Row{"ja", "はい(&Y)", "いいえ(&N)", "詳細を表示..."}}) {
    SCOPED_TRACE(row.language);
    zelkorw_setLanguage(row.language);
    int answer = 0;
    run_modal(
        [&] {
          answer = zelkorw_message_box_details("text", "details", "Corvella", ZK_MB_YESNO | ZK_MB_ICONQUESTION);
          return 0;
        },
        {[&](ModalWindow &w) {
          auto *box = qobject_cast<QMessageBox *>(w.dialog());
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(), row.yes);
          EXPECT_EQ(box->button(QMessageBox::No)->text().toStdString(), row.no);
          bool details = false;
          for (QAbstractButton *b : box->buttons())
            details = details || (box->buttonRole(b) == QMessageBox::ActionRole && b->text().toStdString() == row.details);
          EXPECT_TRUE(details) << "no button " << row.details;
          save_picture(w.dialog(), std::string("engine-messageBox-") + row.language + ".png");
          box->button(QMessageBox::No)->click();
        }});
    EXPECT_EQ(answer, ZK_IDNO);
  }
  zelkorw_set_message_box(nullptr, nullptr);
  zelkorw_set_message_box_details(nullptr, nullptr);
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
