// Every window worked by the keyboard alone, offscreen, over real gpg homes
// with the fixture keys: Tab walks the controls in the order the layout
// shows them (lines from top to bottom, each from left to right) and back
// with Shift+Tab, reaches every control that takes the focus and never
// stays in one; every label that names a field has that field as its
// buddy; one button is the default and Return from the first control
// presses it, Return on another button with the focus presses that one;
// under English every such label has a mnemonic; Escape cancels or closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "CorvellaOp/option_dialog.h"
#include "Corvella/main_window.h"
#include "appui/help_window.h"
#include "appui/language.h"
#include "corvella/window_fixture.h"
#include "tindrel/companion_fixture.h"
#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/keyboard.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/program_formats.h"
#include "support/result_list.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "support/window_catalogue.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::GnupgHome;
using zk::test::Handle;
using zk::test::Key;
using zk::test::List;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::TempDir;

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";
constexpr char kPassphrase[] = "keyboard-words-8";
const format_entry kSymmetricText[] = {
    {FMT_GPG_SYMMETRIC, "gpg encrypt symmetric(*.gpg)", 56, nullptr, "gpg", 0, 0, 8},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};
const archive_type_entry kTypes[] = {{ARC_GPG, "gpg"}, {ARC_ZIP, "zip"}, {ARC_7Z, "7z"}, {ARC_TAR, "tar"}, {ARC_NONE, ""}};

// What a test of one window has at hand: a home with the own key and a
// correspondent's, the engine over it, a folder for files.
struct KeyedHome {
  KeyedHome() {
    home.import_secret(Key::own);
    home.import_public(Key::correspondent);
  }
  GnupgHome home;
};
struct World : KeyedHome {
  MessageBoxes boxes;
  TempDir files{"zk-keys-"};
  TempDir program{"zk-keys-program-"};
  Handle handle{home};
  List out;
  int is_public = -1;
  std::vector<char> buffer = std::vector<char>(260, '\0');

  // The correspondent's public key in a file of its own.
  std::string key_file() {
    const std::string path = files.file("correspondent.gpg");
    auto r = home.gpg({"--batch", "--yes", "-o", path, "--export", zk::test::FixtureKeys::get().correspondent().fingerprint});
    EXPECT_TRUE(r.ok()) << r.describe();
    return path;
  }
  // A short message encrypted for the window that only shows it.
  std::string console_file() {
    const std::string plain = files.write("message.txt", "秘密の伝言\n");
    const std::string path = files.file("message.gpg");
    auto r = home.gpg({"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", kPassphrase,
                       "--set-filename", "_CONSOLE", "-c", "-o", path, plain});
    EXPECT_TRUE(r.ok()) << r.describe();
    return path;
  }
};

// A window of the table: how it is opened and, when others come first,
// the windows before it; its default button (null: the accept button of
// Qt's file dialog); what Return and Escape lead to.
struct WindowRow {
  const char *what;
  const char *window;  // object name
  std::function<HRESULT(World &)> open;
  const char *default_button;
  std::optional<HRESULT> escaped;       // what the call returns after Escape, when it says
  std::vector<Step> before = {};        // windows shown before this one
  std::vector<Step> after_return = {};  // windows the default button opens
  std::vector<Step> after_escape = {};  // windows that follow the window's end by Escape
  std::function<void(ModalWindow &, World &)> prepare = {};  // before the keys (a name typed, the work done)
};

void PrintTo(const WindowRow &row, std::ostream *out) { *out << row.window; }

Step close_box() {
  return [](ModalWindow &w) { w.close_box(); };
}

const WindowRow kRows[] = {
    {"input box", "dialog112",
     [](World &w) {
       return zelkorw_InputBoxEx(nullptr, "プロンプト", "タイトル", w.buffer.data(), 0, 260, IB_CANCEL | IB_MASK);
     },
     "ok", ZK_E_CANCELLED},
    {"input box with confirmation", "dialog114",
     [](World &w) {
       return zelkorw_InputBoxEx(nullptr, "プロンプト", "タイトル", w.buffer.data(), 0, 260,
                                 IB_CANCEL | IB_MASK | IB_CONFIRM);
     },
     "ok", ZK_E_CANCELLED},
    {"kind of encryption", "dialog134",
     [](World &w) {
       return zelkorw_selectGpgEncType(w.handle.h, nullptr, nullptr, nullptr, w.out.list, &w.is_public);
     },
     "ok", ZK_E_CANCELLED},
    {"file type", "dialog133",
     [](World &) { return static_cast<HRESULT>(choose_archive_type(nullptr, kTypes) == ARC_NONE ? 1 : 0); }, "ok",
     1},
    {"key selection", "dialog111",
     [](World &w) {
       return zelkorw_selectGpgKey(w.handle.h, nullptr, nullptr, nullptr, w.out.list, zk::test::main_key_formats());
     },
     "ok", ZK_E_CANCELLED},
    {"public-key manager", "dialog103",
     [](World &w) { return zelkorw_editGpgKey(w.handle.h, nullptr, nullptr, nullptr, 0, zk::test::main_key_formats()); },
     "ok", 0},
    {"own key", "dialog122",
     [](World &w) {
       return zelkorw_editMyGpgKey(w.handle.h, nullptr, nullptr, nullptr, 0, zk::test::main_key_formats());
     },
     "ok", ZK_E_CANCELLED},
    {"key information", "dialog102",
     [](World &w) { return zelkorw_generateGpgKey(w.handle.h, nullptr, nullptr, nullptr); }, "ok", ZK_E_CANCELLED},
    {"save dialog", "saveFileDialog",
     [](World &w) {
       return zelkorw_save_file_dialog(nullptr, nullptr, zk::test::main_formats(), w.files.path().c_str(), "name",
                                       nullptr, w.buffer.data(), 260, nullptr);
     },
     nullptr, ZK_E_CANCELLED},
    {"public key file", "openFileDialog",
     [](World &w) {
       List keyring;
       return select_pubkey_file(w.handle.h, nullptr, keyring.list, nullptr);
     },
     nullptr, ZK_E_CANCELLED, {}, {}, {},
     [](ModalWindow &w, World &world) {
       w.find<QLineEdit>("fileNameEdit")->setText(QString::fromStdString(world.key_file()));
     }},
    {"character set", "dialog135",
     [](World &w) {
       static const char data[] = "not encrypted";
       char *text = nullptr;
       size_t length = 0;
       EXPECT_EQ(zelkorw_initialize_nkf(w.handle.h, kNkf.c_str()), 0);
       HRESULT hr = zelkorw_zgpdecrypt_textbuff_from_buff(w.handle.h, nullptr, nullptr, data, sizeof data - 1,
                                                          nullptr, 0, "UTF-8", &text, &length);
       zelkorw_free(text);
       return hr;
     },
     "button1", std::nullopt, {}, {close_box()}, {close_box()}},
    {"folder to unpack into", "browseFolderDialog",
     [](World &w) {
       TempDir source("zk-keys-tar-");
       source.write("n.txt", "notes\n");
       const std::string tar = w.files.file("notes.tar");
       auto r = zk::test::run({zk::test::kTar, "-cf", tar, "n.txt"}, {.workdir = source.path()});
       EXPECT_EQ(r.exit_code, 0);
       w.boxes.answer(ZK_IDYES);  // unpack, not only decompress
       return zelkorw_zgpdecrypt(w.handle.h, nullptr, tar.c_str(), nullptr, nullptr, nullptr, 0, 1, kTypes);
     },
     nullptr, std::nullopt, {}, {zk::test::press_ok_when_done()}, {},
     [](ModalWindow &w, World &world) {
       auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
       ASSERT_NE(dialog, nullptr);
       dialog->setDirectory(QString::fromStdString(world.files.path()));
       w.pause(100ms);
     }},
    {"text to keep from files", "dialog113fyeo",
     [](World &w) {
       EXPECT_EQ(zelkorw_initialize_nkf(w.handle.h, kNkf.c_str()), 0);
       return zelkorw_encrypt_fyeo(w.handle.h, nullptr, nullptr, nullptr, nullptr, 0, 0, kSymmetricText);
     },
     "button1", ZK_E_CANCELLED, {}, {close_box()}},
    {"text kept from files", "dialog124",
     [](World &w) {
       return zelkorw_decrypt_fyeo(w.handle.h, nullptr, nullptr, nullptr, kPassphrase, w.console_file().c_str());
     },
     "button1", 0},
    {"about box", "dialog121",
     [](World &w) {
       auto window = zk::test::open_window(zk::test::window_settings(w.program, w.home));
       if (!window) return static_cast<HRESULT>(-1);
       zk::test::click_menu(*window, corvella::kMenuAbout);
       return static_cast<HRESULT>(0);
     },
     "ok", 0},
    {"first start without own key", "dialogFirstKey",
     [](World &w) {
       GnupgHome bare;
       corvella::WindowSettings settings = zk::test::window_settings(w.program, bare);
       settings.offer_key_pair = 1;
       settings.settings_file = w.program.file("Corvella.ini");
       auto window = zk::test::open_window(settings);
       if (!window) return static_cast<HRESULT>(-1);
       window->offer_key_pair();
       return static_cast<HRESULT>(0);
     },
     "create", 0, {}, {close_box()}},
    {"option editor", "dialog101",
     [](World &w) {
       zk::op::OptionDialog dialog(w.program.file("Corvella.ini"), 0);
       dialog.exec();
       return static_cast<HRESULT>(dialog.result_id());
     },
     "button1", zk::op::kIdCancel},
    {"progress window", "dialog113",
     [](World &w) {
       const std::string in = w.files.write("plain.txt", "text\n");
       return zelkorw_encrypt(w.handle.h, nullptr, nullptr, nullptr, in.c_str(), w.files.file("plain.gpg").c_str(),
                              nullptr, kPassphrase, 0, 0);
     },
     "ok", 0, {}, {}, {}, [](ModalWindow &w, World &) { w.wait_for([&] { return w.done(); }); }},
};

// The button of a window Return should press: the named one, or the
// accept button of Qt's file dialog.
QPushButton *expected_default(ModalWindow &w, const WindowRow &row) {
  if (row.default_button) return w.find<QPushButton>(row.default_button);
  auto *box = w.dialog()->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  if (!box) return nullptr;
  for (QAbstractButton *b : box->buttons())
    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton *>(b);
  return nullptr;
}

// The first control in reading order that hands Return on to the window
// (all but push buttons and an editable text of several lines), or the
// default button when there is none.
QWidget *first_passing_return(QWidget *window, QPushButton *fallback) {
  for (QWidget *c : zk::test::reading_order(window)) {
    if (qobject_cast<QPushButton *>(c)) continue;
    if (auto *text = qobject_cast<QPlainTextEdit *>(c); text && !text->isReadOnly()) continue;
    return c;
  }
  return fallback;
}

// Each window in both languages of the interface.
const char *const kLanguages[] = {"ja", "en"};

// The letter after a single "&" of a text, lower case; empty for none.
QString mnemonic_of(const QString &text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text.mid(i + 1, 1).toLower();
  }
  return QString();
}

class Keyboard : public ::testing::TestWithParam<std::tuple<WindowRow, const char *>> {
 protected:
  void SetUp() override { corvella::choose_language(std::get<1>(GetParam())); }
  void TearDown() override { corvella::choose_language(std::string()); }
  const WindowRow &row() const { return std::get<0>(GetParam()); }

  // Opens the row's window and works it with step, then the windows after it.
  HRESULT work(const Step &step, const std::vector<Step> &after) {
    const WindowRow &row = this->row();
    std::vector<Step> steps = row.before;
    steps.push_back([&](ModalWindow &w) {
      ASSERT_EQ(w.name(), row.window) << w.describe();
      if (row.prepare) row.prepare(w, world_);
      step(w);
    });
    steps.insert(steps.end(), after.begin(), after.end());
    return run_modal([&] { return row.open(world_); }, steps).hr;
  }
  World world_;
};

// What holds for every window: Tab walks each control once in the order
// of the layout and back to the start, Shift+Tab the same way back; every
// label of a field has it as its buddy and, under English, a mnemonic of
// its own that Alt goes to the field with; at most one default button, and
// Return on any other button with the focus presses that button.
void check_keys_of(QWidget *window, bool english) {
  const std::vector<QWidget *> order = zk::test::reading_order(window);
  ASSERT_FALSE(order.empty());
  const std::vector<QWidget *> walk = zk::test::tab_walk(window);
  EXPECT_EQ(walk.size(), order.size() + 1) << "a control Tab stays in or never reaches: " << zk::test::names(walk);
  EXPECT_EQ(zk::test::names(zk::test::as_cycle(walk, window)), zk::test::names(order));
  std::vector<QWidget *> back = zk::test::tab_walk(window, true);
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(zk::test::names(zk::test::as_cycle(back, window)), zk::test::names(order));
  std::string keys;
  for (const zk::test::LabelBuddy &b : zk::test::field_labels(window)) {
    const std::string label = b.label->objectName().toStdString() + " \"" + b.label->text().toStdString() + "\"";
    EXPECT_EQ(b.buddy, b.expected) << "label " << label;
    // The input box's prompt is the caller's text: it has no mnemonic.
    if (!english || b.label->objectName() == "static1018") continue;
    const QString key = mnemonic_of(b.label->text());
    EXPECT_FALSE(key.isEmpty()) << "label " << label << " has no mnemonic";
    if (key.isEmpty() || !b.label->buddy()) continue;
    EXPECT_EQ(keys.find(key.toStdString()), std::string::npos) << "mnemonic " << key.toStdString() << " twice";
    keys += key.toStdString();
    if (!b.label->buddy()->isEnabled() || !QApplication::focusWidget()) continue;
    QTest::keyClick(QApplication::focusWidget(), key.at(0).toLatin1(), Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), b.label->buddy()) << "Alt+" << key.toStdString();
  }
  EXPECT_LE(zk::test::default_buttons(window).size(), 1u);
  if (qobject_cast<QDialog *>(window))
    for (QWidget *c : order)
      if (auto *button = qobject_cast<QPushButton *>(c))
        EXPECT_TRUE(button->isDefault() || button->autoDefault()) << button->objectName().toStdString();
}

TEST_P(Keyboard, TabWalksTheLayoutAndEveryLabelNamesItsField) {
  const WindowRow &row = this->row();
  work(
      [&](ModalWindow &w) {
        QDialog *d = w.dialog();
        check_keys_of(d, std::strcmp(std::get<1>(GetParam()), "en") == 0);
        // One default button, the one the window is for.
        QPushButton *expected = expected_default(w, row);
        ASSERT_NE(expected, nullptr);
        const std::vector<QPushButton *> defaults = zk::test::default_buttons(d);
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_EQ(defaults[0], expected);
        w.close_box();
      },
      row.after_escape);
}

TEST_P(Keyboard, ReturnPressesTheDefaultButton) {
  const WindowRow &row = this->row();
  work(
      [&](ModalWindow &w) {
        QPushButton *expected = expected_default(w, row);
        ASSERT_NE(expected, nullptr);
        QWidget *from = first_passing_return(w.dialog(), expected);
        w.dialog()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.dialog()));
        from->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), from);
        QSignalSpy pressed(expected, &QAbstractButton::clicked);
        w.key(Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << "Return in " << from->objectName().toStdString();
        if (w.shown()) w.close_box();
      },
      row.after_return);
}

TEST_P(Keyboard, EscapeCancelsOrCloses) {
  const WindowRow &row = this->row();
  HRESULT hr = work(
      [&](ModalWindow &w) {
        w.key(Qt::Key_Escape);
        EXPECT_FALSE(w.shown()) << w.describe();
      },
      row.after_escape);
  if (row.escaped) EXPECT_EQ(hr, *row.escaped);
}

// Tab from the first control until the focus is on button, then Return:
// the button with the focus is pressed, not the window's default.
Step return_on(const std::string &button) {
  return [button](ModalWindow &w) {
    w.dialog()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.dialog()));
    for (int i = 0; i < 16 && QApplication::focusWidget() != w.find<QWidget>(button); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.find<QWidget>(button)) << "Tab never reaches " << button;
    QSignalSpy ok(w.find<QPushButton>("ok"), &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ok.count(), 0);
    EXPECT_FALSE(w.shown());
  };
}

TEST(KeyboardButtons, ReturnPressesTheButtonThatHasTheFocus) {
  struct Row {
    const char *what;
    std::function<HRESULT(World &)> open;
    const char *button;
    HRESULT expected;
  } rows[] = {
      {"input box, Cancel", kRows[0].open, "cancel", ZK_E_CANCELLED},
      {"key selection, Cancel",
       [](World &w) {
         return zelkorw_selectGpgKey(w.handle.h, nullptr, nullptr, nullptr, w.out.list, zk::test::main_key_formats());
       },
       "cancel", ZK_E_CANCELLED},
      {"file type, Cancel",
       [](World &) { return static_cast<HRESULT>(choose_archive_type(nullptr, kTypes) == ARC_NONE ? 1 : 0); },
       "cancel", 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    World world;
    ModalRun run = run_modal([&] { return row.open(world); }, {return_on(row.button)});
    EXPECT_EQ(run.hr, row.expected);
  }
}

// The radio buttons of the kind of encryption are one stop of Tab; the
// arrow keys move between them, and the passphrase fields they turn on
// follow in the chain.
TEST(KeyboardButtons, ArrowKeysChooseTheKindOfEncryptionAndTabReachesItsFields) {
  World world;
  ModalRun run = run_modal(
      [&] { return zelkorw_selectGpgEncType(world.handle.h, nullptr, nullptr, nullptr, world.out.list, &world.is_public); },
      {[](ModalWindow &w) {
        QDialog *d = w.dialog();
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto *symmetric = w.find<QRadioButton>("radio1005");
        w.find<QWidget>("radio1002")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), symmetric);
        EXPECT_TRUE(symmetric->isChecked());
        EXPECT_TRUE(w.enabled("edit1004"));
        EXPECT_FALSE(w.enabled("list1015"));
        EXPECT_EQ(zk::test::names(zk::test::as_cycle(zk::test::tab_walk(d), d)), "radio1005 edit1004 edit1006 ok cancel");
        // Typed and confirmed by keys alone, Return takes the passphrase.
        for (const char *field : {"edit1004", "edit1006"}) {
          while (QApplication::focusWidget() != w.find<QWidget>(field))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          QTest::keyClicks(QApplication::focusWidget(), kPassphrase);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(w.shown());
      }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(world.is_public, 0);
  EXPECT_EQ(world.out.items(), std::vector<std::string>{kPassphrase});
}

// The text of For Your Eyes Only takes Return as a new line and Ctrl+Tab
// as a tab; Tab alone goes on to OK, and Shift+Tab comes back.
TEST(KeyboardButtons, TheTextToKeepFromFilesLetsTabOutAndTypesTabsWithControl) {
  World world;
  ASSERT_EQ(zelkorw_initialize_nkf(world.handle.h, kNkf.c_str()), 0);
  ModalRun run = run_modal(
      [&] { return zelkorw_encrypt_fyeo(world.handle.h, nullptr, nullptr, nullptr, nullptr, 0, 0, kSymmetricText); },
      {[](ModalWindow &w) {
        QDialog *d = w.dialog();
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        auto *text = w.find<QPlainTextEdit>("edit1000");
        ASSERT_EQ(QApplication::focusWidget(), text);
        QSignalSpy ok(w.find<QPushButton>("button1"), &QAbstractButton::clicked);
        QTest::keyClicks(text, "a");
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(text, "b");
        EXPECT_EQ(text->toPlainText().toStdString(), "a\n\tb");
        EXPECT_EQ(ok.count(), 0);
        QTest::keyClick(text, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w.find<QWidget>("button1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), text);
        EXPECT_EQ(text->toPlainText().toStdString(), "a\n\tb");
        w.key(Qt::Key_Escape);
        EXPECT_FALSE(w.shown());
      }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
}

// The file dialogs show the folder as a list or in detail in one place:
// after a switch by the keyboard the view shown takes its turn in the chain.
TEST(KeyboardButtons, TheFileDialogsViewSwitchedByKeysKeepsItsPlaceInTheChain) {
  World world;
  run_modal(
      [&] {
        return zelkorw_save_file_dialog(nullptr, nullptr, zk::test::main_formats(), world.files.path().c_str(),
                                        "name", nullptr, world.buffer.data(), 260, nullptr);
      },
      {[](ModalWindow &w) {
        QDialog *d = w.dialog();
        for (const char *mode : {"listModeButton", "detailModeButton"}) {
          SCOPED_TRACE(mode);
          d->activateWindow();
          ASSERT_TRUE(QTest::qWaitForWindowActive(d));
          for (int i = 0; i < 32 && QApplication::focusWidget() != w.find<QWidget>(mode); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          ASSERT_EQ(QApplication::focusWidget(), w.find<QWidget>(mode));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
          w.pause(50ms);
          const char *view = std::string(mode) == "listModeButton" ? "listView" : "treeView";
          ASSERT_TRUE(w.find<QWidget>(view)->isVisible());
          const std::string walk = zk::test::names(zk::test::as_cycle(zk::test::tab_walk(d), d));
          EXPECT_NE(walk.find(std::string("sidebar ") + view + " fileNameEdit"), std::string::npos) << walk;
          check_keys_of(d, false);
        }
        w.close_box();
      }});
}

// Pictures for a person to look at (ZK_DIALOGS_SCREENSHOT_DIR names the
// folder; scripts/screenshot-keyboard.sh): the focus moved by Tab onto
// Cancel, which Return then presses, and the English labels with their
// mnemonics, shown while Alt is held.
TEST(KeyboardScreens, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  auto shoot = [dir](const std::string &file, const char *focus, bool alt) {
    return [=](ModalWindow &w) {
      QDialog *d = w.dialog();
      d->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      if (focus)
        while (QApplication::focusWidget() != w.find<QWidget>(focus))
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (alt) QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt);
      w.pause(300ms);
      const QString path = QString::fromUtf8(dir) + u'/' + QString::fromStdString(file);
      EXPECT_TRUE(d->grab().save(path, "PNG")) << path.toStdString();
      std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), d->width(), d->height());
      if (alt) QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
      w.close_box();
    };
  };
  for (const char *language : kLanguages) {
    corvella::choose_language(language);
    const std::string suffix = std::string("-") + language + ".png";
    World world;
    run_modal([&] { return kRows[1].open(world); },
              {shoot("keyboard-input-cancel" + suffix, "cancel", false)});
    run_modal([&] { return zelkorw_generateGpgKey(world.handle.h, nullptr, nullptr, nullptr); },
              {shoot("keyboard-keyinfo" + suffix, "cancel", true)});
    run_modal(
        [&] {
          return zelkorw_editMyGpgKey(world.handle.h, nullptr, nullptr, nullptr, 0, zk::test::main_key_formats());
        },
        {shoot("keyboard-ownkey" + suffix, nullptr, true)});
    run_modal(
        [&] {
          return zelkorw_save_file_dialog(nullptr, nullptr, zk::test::main_formats(), world.files.path().c_str(),
                                          "name", nullptr, world.buffer.data(), 260, nullptr);
        },
        {shoot("keyboard-save" + suffix, "fileNameEdit", true)});
  }
  corvella::choose_language(std::string());
}

// The windows that are no dialogs: the programs' main windows and the help
// window.  Tab walks their controls along the layout; the help window
// closes with Escape.
struct MainRow {
  const char *what;
  // Opens the window (kept in world) and returns it.
  std::function<QWidget *(World &, std::vector<std::unique_ptr<QWidget>> &)> open;
  bool escape_closes;
};

void PrintTo(const MainRow &row, std::ostream *out) { *out << row.what; }

const MainRow kMainRows[] = {
    {"Corvella",
     [](World &w, std::vector<std::unique_ptr<QWidget>> &kept) -> QWidget * {
       kept.push_back(zk::test::open_window(zk::test::window_settings(w.program, w.home)));
       return kept.back().get();
     },
     false},
    {"Tindrel",
     [](World &w, std::vector<std::unique_ptr<QWidget>> &kept) -> QWidget * {
       tindrel::Settings s;
       s.program_folder = w.program.path() + "/";
       s.gpg = w.home.program();
       s.homedir = w.home.path();
       s.tar = zk::test::kTar;
       s.nkf = kNkf;
       kept.push_back(zk::test::open_companion(s));
       return kept.back().get();
     },
     false},
    {"help",
     [](World &w, std::vector<std::unique_ptr<QWidget>> &kept) -> QWidget * {
       kept.push_back(zk::test::open_window(zk::test::window_settings(w.program, w.home)));
       auto *window = static_cast<corvella::MainWindow *>(kept.back().get());
       zk::test::click_menu(*window, corvella::kMenuHelp);
       return window->help_window();
     },
     true},
};

class KeyboardMain : public ::testing::TestWithParam<std::tuple<MainRow, const char *>> {
 protected:
  void SetUp() override { corvella::choose_language(std::get<1>(GetParam())); }
  void TearDown() override { corvella::choose_language(std::string()); }
  World world_;
  std::vector<std::unique_ptr<QWidget>> kept_;
};

TEST_P(KeyboardMain, TabWalksTheLayoutAndEscapeClosesWhatItShould) {
  const MainRow &row = std::get<0>(GetParam());
  // The help window ends itself when it closes.
  QPointer<QWidget> window = row.open(world_, kept_);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  check_keys_of(window, std::strcmp(std::get<1>(GetParam()), "en") == 0);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(window && window->isVisible(), !row.escape_closes);
}

// Every window of the catalogue, in both languages.
class KeyboardCatalogue : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override { zk::test::use_language(GetParam()); }
  void TearDown() override { zk::test::use_language(""); }
};

TEST_P(KeyboardCatalogue, EveryWindowTabsAlongItsLayoutAndItsLabelsNameTheirFields) {
  zk::test::WindowCatalogue catalogue;
  for (const zk::test::CatalogueWindow &entry : catalogue.windows()) {
    SCOPED_TRACE(entry.name + " (" + entry.what + ")");
    bool seen = false;
    entry.open([&](QWidget *window) {
      seen = true;
      check_keys_of(window, std::strcmp(GetParam(), "en") == 0);
    });
    EXPECT_TRUE(seen);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardCatalogue, ::testing::ValuesIn(kLanguages),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Windows, KeyboardMain,
                         ::testing::Combine(::testing::ValuesIn(kMainRows), ::testing::ValuesIn(kLanguages)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Windows, Keyboard, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kLanguages)),
                         [](const auto &info) {
                           std::string name;
                           for (const char *c = std::get<0>(info.param).what; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name + "_" + std::get<1>(info.param);
                         });

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
