// Every window of the engine in both languages, from one table: under
// English no Japanese text that is not the user's data (titles, labels,
// buttons, tool tips, accessible names, combo rows, list headers and rows,
// the progress log), under Japanese the forms' own texts, and in both
// nothing cut (each label's, button's and group's size hint fits its
// place).  The engine's message boxes show Qt's buttons in the language.
// With ZK_DIALOGS_SCREENSHOT_DIR set each window is saved there as
// <window>-<language>.png (scripts/screenshot-languages.sh).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "appcommon/message_box.h"
#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/program_formats.h"
#include "support/qt_main.h"
#include "support/result_list.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using namespace zk::test;

// Japanese script: CJK punctuation, kana, ideographs, full- and half-width forms.
bool has_japanese(const QString &s) {
  // The string is walked by UTF-16 units, so a character outside the basic plane arrives as two
  // surrogates, which fall in none of the ranges below.
  for (QChar c : s) {
    const char16_t u = c.unicode();
    // "は" (U+306F) is caught by the first range, an ideograph such as "鍵" (U+9375) by the second
    // and a full-width "Ａ" (U+FF21) by the third, while "é" (U+00E9) passes as not Japanese. One
    // hit is enough for the whole string.
    if ((u >= 0x3000 && u <= 0x30ff) || (u >= 0x3400 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef)) return true;
  }
  return false;
}

// Names a widget in a failure message. One without an object name is given by its class, such as
// QLabel, so that the message still points at something.
std::string label_of(const QWidget *w) {
  const QString name = w->objectName();
  return name.isEmpty() ? std::string(w->metaObject()->className()) : name.toStdString();
}

// Every text the window shows of its own, as "where: text".
std::vector<std::string> shown_texts(QWidget *window) {
  std::vector<std::string> out;
  // Empty texts are dropped here, so the callers below need not test each property first.
  auto add = [&](const std::string &where, const QString &text) {
    if (!text.isEmpty()) out.push_back(where + ": " + text.toStdString());
  };
  add("title", window->windowTitle());
  // findChildren returns descendants only, so the window is put in by hand to have its own tool
  // tip and accessible texts read too.
  std::vector<QWidget *> widgets{window};
  for (QWidget *w : window->findChildren<QWidget *>()) widgets.push_back(w);
  for (QWidget *w : widgets) {
    // isVisibleTo asks whether the widget would show once the window does, so controls hidden by
    // the form are left out whether or not the window is on screen yet.
    if (w != window && !w->isVisibleTo(window)) continue;
    const std::string name = label_of(w);
    add(name + " tool tip", w->toolTip());
    add(name + " accessible name", w->accessibleName());
    add(name + " accessible description", w->accessibleDescription());
    // The casts are independent tests, not a chain: a widget gives the texts of each class it
    // matches, and one that matches none still gave its tool tip and accessible texts above.
    if (auto *l = qobject_cast<QLabel *>(w)) add(name, l->text());
    if (auto *b = qobject_cast<QAbstractButton *>(w)) add(name, b->text());
    if (auto *g = qobject_cast<QGroupBox *>(w)) add(name, g->title());
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
      add(name, e->text());
      add(name + " placeholder", e->placeholderText());
    }
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) add(name, e->toPlainText());
    // All rows are read from the combo itself, as those not selected appear only once its list is
    // opened.
    if (auto *c = qobject_cast<QComboBox *>(w))
      for (int i = 0; i < c->count(); ++i) add(name + " row " + std::to_string(i), c->itemText(i));
    if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
      const QAbstractItemModel *m = v->model();
      // A view without a model has no rows or headers to read. This is the last test of the loop
      // body, so the continue skips nothing else.
      if (!m) continue;
      // Reads the top-level rows in their display role. A QHeaderView is an item view as well and
      // shares the model of its table or tree, so the same texts can be listed a second time under
      // the header's name.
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
    // A widget set into a cell has the view's viewport as parent and the view as grandparent. The
    // view decides its size, so its own size hint is no measure here.
    if (w->parentWidget() && qobject_cast<QAbstractItemView *>(w->parentWidget()->parentWidget())) continue;
    const QSize has = w->size();
    const QSize hint = w->sizeHint();
    bool cut;
    // A word-wrapped label can trade width for height, so its size hint is just one possible
    // shape. With a hint of 200x60 in a place of 400x30 it still fits if its text needs 30 in
    // height at width 400; comparing with the hint would call it cut. What counts is the narrowest
    // width it can take and the height needed at the width it has.
    if (w->hasHeightForWidth())
      cut = w->minimumSizeHint().width() > has.width() || w->heightForWidth(has.width()) > has.height();
    else
      cut = hint.width() > has.width() || hint.height() > has.height();
    // The message gives the plain size hint in both cases, so for a wrapped label the figures may
    // differ from those that decided.
    if (cut)
      out.push_back(label_of(w) + " needs " + std::to_string(hint.width()) + "x" + std::to_string(hint.height()) +
                    ", has " + std::to_string(has.width()) + "x" + std::to_string(has.height()));
  }
  return out;
}

// Does nothing when the variable is unset or empty, so an ordinary run writes no files. The
// directory must exist already: saving does not create it, and a failed save fails the test.
void save_picture(ModalWindow &w, const std::string &file) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  w.pause(300ms);  // let the window paint
  const QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(file));
  EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
  std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), w.dialog()->width(), w.dialog()->height());
}

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";
// The engine gets this table without a count, so the FMT_END row must stay last.
const format_entry kTextTable[] = {
    {FMT_GPG_SYMMETRIC, "gpg encrypt symmetric(*.gpg)", 56, nullptr, "gpg", 0, 0, 8},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};
// Passed without a count too, with ARC_NONE as the closing row.
const archive_type_entry kTypes[] = {{ARC_GPG, "gpg"}, {ARC_ZIP, "zip"}, {ARC_TAR, "tar"}, {ARC_NONE, ""}};
// The Scene encrypts its message with this and the viewer's case hands it to the engine, so both
// must use the same constant.
constexpr char kViewerPassphrase[] = "windows-pass";

// What the windows are opened over: the fixture keys in a home of the
// test's own, a message for the viewer and a file for the progress window.
struct Scene {
  GnupgHome home;
  TempDir work{"zk-windows-"};
  zelkorw_handle *h = nullptr;
  List out;
  std::string message, not_encrypted, tar;
  // Its 260 bytes match the size given to zelkorw_InputBoxEx in the table of windows; change them
  // together. One Scene serves all windows of a language, so the buffer and the list carry over
  // from one window to the next.
  std::vector<char> buffer = std::vector<char>(260, '\0');
  int is_public = 0;

  // The checks are EXPECT and not ASSERT because a fatal assertion returns from its function,
  // which a constructor does not allow.
  Scene() {
    home.import_secret(Key::own);
    home.import_public(Key::correspondent);
    home.import_public(Key::two_uids);
    open_engine(&h, home);
    EXPECT_EQ(zelkorw_initialize_nkf(h, kNkf.c_str()), 0);
    const std::string plain = work.write("message.txt", "A message\n");
    message = work.file("message.gpg");
    // Loopback mode takes the passphrase from the command line, so gpg opens no pinentry window of
    // its own. The stored name _CONSOLE is OpenPGP's mark for a message to be shown rather than
    // saved.
    auto r = home.gpg({"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", kViewerPassphrase,
                       "--set-filename", "_CONSOLE", "-c", "-o", message, plain});
    EXPECT_TRUE(r.ok()) << r.describe();
    // Written before tar runs, as this file is also the content of the archive. The -C option
    // makes tar store it as plain.txt, without the path of the work directory.
    not_encrypted = work.write("plain.txt", "not encrypted\n");
    tar = work.file("notes.tar");
    auto t = run({kTar, "-cf", tar, "-C", work.path(), "plain.txt"});
    EXPECT_TRUE(t.ok()) << t.describe();
  }
  // The body runs before the members are destroyed, so the engine is closed while its home and the
  // work directory still exist.
  ~Scene() { close_engine(&h, home); }

  // A text of the engine's string table in the language in use.
  std::string text(uint32_t id) {
    // Gives an empty string when the engine returns no length above 0. The text follows the
    // language set at the time of the call.
    char s[MAX_PATH];
    return zelkorw_LoadString(id, s, sizeof s) > 0 ? s : "";
  }
};

struct WindowCase {
  const char *name;   // the picture's name
  const char *title;  // the window's Japanese title, "" when not checked
  // Opens the window and returns once it has been ended, so it has to run under run_modal, which
  // works through the steps meanwhile.
  std::function<HRESULT(Scene &)> open;
  // How the shown window is ended, and the windows that follow it.
  Step end = [](ModalWindow &w) { w.close_box(); };
  std::vector<Step> after = {};
};

const std::vector<WindowCase> &windows() {
  // Built once, on the first call, and then shared by the runs in both languages. A text that
  // depends on the language must therefore be looked up inside the open function: read while the
  // table is built, it would stay in the first run's language.
  static const std::vector<WindowCase> cases = {
      {"dialog112", "",
       [](Scene &s) {
         std::string prompt = s.text(46);
         return zelkorw_InputBoxEx(nullptr, prompt.c_str(), "Corvella", s.buffer.data(), 0, 260, IB_CANCEL | IB_MASK);
       }},
      {"dialog114", "",
       [](Scene &s) {
         std::string prompt = s.text(45);
         return zelkorw_InputBoxEx(nullptr, prompt.c_str(), "Corvella", s.buffer.data(), 8, 260,
                                   IB_CONFIRM | IB_CANCEL | IB_MASK);
       }},
      {"dialog133", "ファイル形式を選択", [](Scene &) { return HRESULT(choose_archive_type(nullptr, kTypes)); }},
      {"dialog134", "暗号化形式の選択",
       [](Scene &s) { return zelkorw_selectGpgEncType(s.h, nullptr, nullptr, nullptr, s.out.list, &s.is_public); }},
      {"dialog103", "公開鍵の管理",
       [](Scene &s) { return zelkorw_editGpgKey(s.h, nullptr, nullptr, nullptr, 0, main_key_formats()); }},
      {"dialog111", "鍵の選択",
       [](Scene &s) {
         return zelkorw_selectGpgKey(s.h, nullptr, nullptr, nullptr, s.out.list, main_key_formats());
       }},
      {"dialog122", "自分の鍵情報",
       [](Scene &s) { return zelkorw_editMyGpgKey(s.h, nullptr, nullptr, nullptr, 0, main_key_formats()); }},
      {"dialog102", "鍵情報の設定", [](Scene &s) { return zelkorw_generateGpgKey(s.h, nullptr, nullptr, nullptr); }},
      {"dialog135", "文字コードを選択",
       [](Scene &s) {
         // The array holds 14 bytes with its closing null, and sizeof data - 1 passes the 13 of
         // the text alone.
         const char data[] = "not encrypted";
         char *out = nullptr;
         size_t len = 0;
         HRESULT hr = zelkorw_zgpdecrypt_textbuff_from_buff(s.h, nullptr, nullptr, data, sizeof data - 1, nullptr, 0,
                                                            "UTF-8", &out, &len);
         zelkorw_free(out);
         return hr;
       },
       [](ModalWindow &w) { w.close_box(); }, {[](ModalWindow &w) { w.close_box(); }}},
      {"fyeo_text", "",
       [](Scene &s) { return zelkorw_encrypt_fyeo(s.h, nullptr, nullptr, nullptr, nullptr, 0, 0, kTextTable); },
       [](ModalWindow &w) { w.press("button2"); }},
      {"dialog124", "",
       [](Scene &s) {
         return zelkorw_decrypt_fyeo(s.h, nullptr, nullptr, nullptr, kViewerPassphrase, s.message.c_str());
       },
       [](ModalWindow &w) { w.press("button1"); }},
      {"savefile", "名前を付けて保存",
       [](Scene &s) {
         char path[MAX_PATH];
         return zelkorw_save_file_dialog(nullptr, nullptr, kTextTable, s.work.path().c_str(), "message", "gpg", path,
                                         MAX_PATH, nullptr);
       }},
      {"pubkeyfile", "",
       [](Scene &s) {
         List keyring;
         return select_pubkey_file(s.h, nullptr, keyring.list, nullptr);
       }},
      {"folderchooser", "",
       [](Scene &s) {
         MessageBoxes yes(ZK_IDYES);  // unpack the tar into a folder
         return zelkorw_zgpdecrypt(s.h, nullptr, s.tar.c_str(), nullptr, nullptr, nullptr, 0, 1, kTypes);
       }},
      {"progress", "",
       [](Scene &s) {
         const std::string out = s.work.file("plain.out");
         return zelkorw_decrypt(s.h, nullptr, nullptr, nullptr, "x", s.not_encrypted.c_str(), out.c_str());
       },
       [](ModalWindow &w) {
         // The button is pressed only after the work has ended. The ASSERT leaves this step alone,
         // not the whole test.
         ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
         w.press("ok");
       }},
  };
  return cases;
}

// The language is a setting of the whole process. The destructor resets it even when an ASSERT
// ends the test early, so the next test does not inherit it.
struct LanguageGuard {
  ~LanguageGuard() { zelkorw_setLanguage(""); }
};

class EngineWindows : public ::testing::TestWithParam<const char *> {};

TEST_P(EngineWindows, ShowTheirTextsInTheLanguageAndCutNothing) {
  const std::string language = GetParam();
  LanguageGuard guard;
  // Set before the Scene and the windows are made. It is fatal because findings made in another
  // language would mean nothing.
  ASSERT_EQ(zelkorw_setLanguage(language.c_str()), language);
  Scene scene;
  MessageBoxes boxes;
  for (const WindowCase &c : windows()) {
    SCOPED_TRACE(c.name);
    // The checks live in a step that runs only if a window appears. Without this flag a window
    // that never opened would pass unnoticed.
    bool seen = false;
    std::vector<Step> steps{[&](ModalWindow &w) {
      seen = true;
      w.pause(100ms);  // laid out and shown
      if (language == "en") {
        for (const std::string &t : shown_texts(w.dialog()))
          EXPECT_FALSE(has_japanese(QString::fromStdString(t))) << c.name << " " << t;
      }
      if (language == "ja" && *c.title) {
        EXPECT_EQ(w.title(), c.title);
      }
      // Run in both languages, since a translation that is longer than the original can overflow a
      // place the other fits.
      for (const std::string &cut : cut_controls(w.dialog())) ADD_FAILURE() << c.name << " (" << language << "): " << cut;
      save_picture(w, std::string(c.name) + "-" + language + ".png");
      // Comes last in the step: the texts, sizes and picture must be taken while the window is
      // still open.
      c.end(w);
    }};
    // Windows that follow the first are only ended by their steps; their texts and sizes are not
    // checked.
    for (const Step &s : c.after) steps.push_back(s);
    run_modal([&] { return c.open(scene); }, steps);
    EXPECT_TRUE(seen);
  }
}

// The generator ends the test names in /ja and /en instead of the default /0 and /1.
INSTANTIATE_TEST_SUITE_P(Languages, EngineWindows, ::testing::Values("ja", "en"),
                         [](const auto &info) { return std::string(info.param); });

// The engine's boxes through the programs' box carry Qt's own buttons in
// the language: a Japanese desktop's under Japanese, English otherwise.
TEST(EngineBoxes, ButtonsFollowTheLanguage) {
  struct Row {
    const char *language, *yes, *no, *details;
  };
  LanguageGuard guard;
  // Both callbacks belong to the whole process, and are taken back at the end of the test.
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
  // Japanese comes twice, so that the switch back from English is tested as well as the switch
  // away.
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
          // The ASSERT ends the step before a null box could be used below.
          auto *box = qobject_cast<QMessageBox *>(w.dialog());
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(), row.yes);
          EXPECT_EQ(box->button(QMessageBox::No)->text().toStdString(), row.no);
          // The details button is not one of the standard buttons asked for by name above, so it
          // is looked for by its role and text among all the buttons.
          bool details = false;
          for (QAbstractButton *b : box->buttons())
            details = details || (box->buttonRole(b) == QMessageBox::ActionRole && b->text().toStdString() == row.details);
          EXPECT_TRUE(details) << "no button " << row.details;
          save_picture(w, std::string("messagebox-") + row.language + ".png");
          // Clicking ends the box. The answer checked after run_modal then shows that Qt's button
          // came back as the engine's ZK_IDNO.
          box->button(QMessageBox::No)->click();
        }});
    EXPECT_EQ(answer, ZK_IDNO);
  }
  zelkorw_set_message_box(nullptr, nullptr);
  zelkorw_set_message_box_details(nullptr, nullptr);
}

}  // namespace

// With SIGPIPE ignored, a write to a child process that has already ended returns an error instead
// of killing the test program.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
