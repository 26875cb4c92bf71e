// The option editor: dialog 101 in-process through the modal driver, and
// the program as a real process beside the main program's lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CorvellaOp/editor.h"
#include "CorvellaOp/option_dialog.h"
#include "CorvellaOp/strings.h"
#include "appcommon/message_box.h"
#include "dialogfont/dialog_font.h"
#include "helper/app_process.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using zk::test::AppProcess;
using zk::test::ModalWindow;
using zk::test::TempDir;

// A program folder of its own for each test, and a runtime folder for its locks.
class Editor : public ::testing::Test {
 protected:
  // The locks live under XDG_RUNTIME_DIR, so a folder of the test's own keeps a Corvella running
  // on the same desktop from interfering. The old value is copied, since setenv may invalidate the
  // pointer from getenv.
  void SetUp() override {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    had_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
  }
  void TearDown() override {
    // had_ tells a variable that was unset from one that was set to nothing, so that each is put
    // back as it was.
    if (had_) ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  std::string ini() const { return dir_.file("Corvella.ini"); }
  // Used both as the program path given to run_editor and as the instance name of the editor's own
  // lock, so the two have to stay the same string.
  std::string editor() const { return dir_.file("CorvellaOp"); }
  // Starts a child process that takes the lock named by instance. Waiting for its "taken" line
  // makes sure the lock is held before the test goes on. The caller must keep the returned pointer
  // for as long as the lock is needed.
  std::unique_ptr<AppProcess> hold(const std::string &instance) {
    auto p = std::make_unique<AppProcess>(std::vector<std::string>{ZK_APP_CHILD_PATH, "lock", instance},
                                          std::vector<std::string>{"XDG_RUNTIME_DIR=" + run_.path()});
    EXPECT_EQ(p->line(), "taken") << instance;
    return p;
  }
  // Runs the editor in-process; steps work its windows.
  int run(std::vector<zk::test::Step> steps, std::optional<bool> installed = std::nullopt) {
    // Starts at -1 so that an editor that never ran cannot pass for one that returned 0.
    int rc = -1;
    // No steps means that no dialog is expected, so the editor is called directly. With steps, the
    // dialog blocks inside run_editor and the steps have to be run from its event loop.
    if (steps.empty()) {
      rc = zk::op::run_editor({editor(), installed});
    } else {
      zk::test::run_modal(
          [&] {
            // The editor's result leaves through rc; the 0 returned below it only ends the
            // function for run_modal.
            rc = zk::op::run_editor({editor(), installed});
            return 0;
          },
          std::move(steps));
    }
    return rc;
  }

  TempDir dir_{"zk-op-"};
  TempDir run_{"zk-op-run-"};
  std::string saved_;
  bool had_ = false;
};

// Builds a step that checks the starting state of the box and then ends the dialog. The lambda
// captures by copy because it runs later, when the arguments of this call are gone.
zk::test::Step expect_checked_then_press(bool checked, const std::string &button) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog101");
    EXPECT_EQ(w.find<QCheckBox>("checkBox1000")->isChecked(), checked);
    w.press(button);
  };
}

TEST_F(Editor, TheDialogIsTemplate101) {
  zk::op::OptionDialog dialog(ini(), 0);
  dialog.show();
  EXPECT_EQ(dialog.objectName(), "dialog101");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Corvella \xE3\x82\xAA\xE3\x83\x97\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3"
                                                "\xE3\x82\xA8\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xBF");  // オプションエディタ
  auto *check = dialog.findChild<QCheckBox *>("checkBox1000");
  auto *ok = dialog.findChild<QPushButton *>("button1");
  auto *cancel = dialog.findChild<QPushButton *>("button2");
  ASSERT_TRUE(check && ok && cancel);
  EXPECT_EQ(check->text(), QStringLiteral("デバッグ用ログを作成"));
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_EQ(cancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
  // The default button is the one Return presses, which the "return" case further down depends on.
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(cancel->isDefault());
  // The focus starts on the check box, so Space toggles it at once.
  dialog.activateWindow();
  // Qt reports a focus widget only for an active window, so without this wait the next check could
  // find none.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(QApplication::focusWidget(), check);
  QFont font = zk::ui::dialog_font();
  EXPECT_EQ(dialog.font().pointSize(), 9);
  // Dialog units grow with the font, so the expected sizes are converted with the same font
  // instead of being given in pixels.
  EXPECT_EQ(dialog.size(), zk::ui::dialog_units(font, 187, 93));
  EXPECT_EQ(ok->geometry(), zk::ui::dialog_rect(font, 130, 7, 50, 14));
  EXPECT_EQ(cancel->geometry(), zk::ui::dialog_rect(font, 130, 24, 50, 14));
  EXPECT_EQ(check->geometry(), zk::ui::dialog_rect(font, 5, 10, 100, 15));
  Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

// Asks for both the English fallback and the text in use, so a string missing from either one is
// noticed.
TEST_F(Editor, EveryStringHasAnEnglishFallback) {
  for (zk::op::StringId id : {zk::op::kStrTitle, zk::op::kStrDebugLog, zk::op::kStrOk, zk::op::kStrCancel,
                              zk::op::kStrCloseCorvella, zk::op::kStrErrorCaption}) {
    EXPECT_FALSE(zk::op::fallback(id).isEmpty()) << id;
    EXPECT_FALSE(zk::op::text(id).isEmpty()) << id;
  }
  // An id outside the set gives an empty string.
  EXPECT_EQ(zk::op::text(static_cast<zk::op::StringId>(999)), QString());
}

// One run of the dialog: the file before it, what the user does, and the file after it.
struct OkCase {
  const char *what;
  std::optional<std::string> before;  // nullopt: no Corvella.ini
  bool starts_checked;
  std::optional<bool> set;            // the box set to this before the button; nullopt: left
  // Either the object name of a button or one of the words "close", "escape" and "return", which
  // the test turns into the close box or a key press.
  const char *button;
  std::optional<std::string> after;   // nullopt: still no file
};

class EditorCases : public Editor, public ::testing::WithParamInterface<OkCase> {};

// The file is compared as a whole, so a lost comment, a changed line end or a reordered key fails
// the case just like a wrong debug value.
TEST_P(EditorCases, WritesDebugOnOkOnlyAndKeepsEveryOtherByte) {
  const OkCase &c = GetParam();
  if (c.before) zk::test::write_file(ini(), *c.before);
  // A second settings file with a debug key of its own lies beside the first. It must come out
  // unchanged whatever the dialog does.
  std::string tindrel = dir_.write("Tindrel.ini", "[Tindrel]\r\ndebug=0\r\n");
  int rc = run({[&](ModalWindow &w) {
    EXPECT_EQ(w.find<QCheckBox>("checkBox1000")->isChecked(), c.starts_checked);
    if (c.set) w.check("checkBox1000", *c.set);
    if (std::string(c.button) == "close") w.close_box();
    else if (std::string(c.button) == "escape") w.key(Qt::Key_Escape);
    else if (std::string(c.button) == "return") w.key(Qt::Key_Return);
    else w.press(c.button);
  }});
  EXPECT_EQ(rc, 0);
  if (c.after) EXPECT_EQ(zk::test::read_file(ini()), *c.after) << c.what;
  else EXPECT_FALSE(zk::test::file_exists(ini())) << c.what;
  EXPECT_EQ(zk::test::read_file(tindrel), "[Tindrel]\r\ndebug=0\r\n");
}

// Holds what a careless rewrite would lose: a comment, CRLF line ends, another key and a percent
// sign. The value 5 shows that a number other than -1 also counts as checked.
const std::string kIni = "; Corvella\r\n[Corvella]\r\nhomedir=%APPDATA%\\gnupg\r\ndebug=5\r\n";

// OK writes -1 or 0 and nothing else, so an untouched box still turns debug=5 into debug=-1. A key
// added to a CRLF file gets a CRLF line, while a new file uses plain line feeds. Each way of
// leaving without OK keeps the file, or its absence, as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorCases,
    ::testing::Values(
        OkCase{"no file, OK creates it with 0", std::nullopt, false, std::nullopt, "button1", "[Corvella]\ndebug=0\n"},
        OkCase{"no file, checked, Return presses OK", std::nullopt, false, true, "return", "[Corvella]\ndebug=-1\n"},
        OkCase{"missing key starts unchecked, OK writes 0", "[Corvella]\r\ngpgexe=/g\r\n", false, std::nullopt,
               "button1", "[Corvella]\r\ngpgexe=/g\r\ndebug=0\r\n"},
        OkCase{"5 starts checked, OK writes -1", kIni, true, std::nullopt, "button1",
               "; Corvella\r\n[Corvella]\r\nhomedir=%APPDATA%\\gnupg\r\ndebug=-1\r\n"},
        OkCase{"unchecked then OK writes 0", kIni, true, false, "button1",
               "; Corvella\r\n[Corvella]\r\nhomedir=%APPDATA%\\gnupg\r\ndebug=0\r\n"},
        OkCase{"Cancel writes nothing", kIni, true, false, "button2", kIni},
        OkCase{"the close box writes nothing", kIni, true, false, "close", kIni},
        OkCase{"Escape writes nothing", kIni, true, false, "escape", kIni},
        OkCase{"Cancel without a file creates none", std::nullopt, false, true, "button2", std::nullopt},
        OkCase{"the close box without a file creates none", std::nullopt, false, true, "close", std::nullopt}));

TEST_F(Editor, KeepsTheModeOfTheSettingsFile) {
  zk::test::write_file(ini(), "[Corvella]\ndebug=0\n");
  // A mode that a newly made file would hardly get by itself, so saving through a replacement file
  // that drops the old mode would show up.
  ASSERT_EQ(::chmod(ini().c_str(), 0640), 0);
  run({expect_checked_then_press(false, "button1")});
  struct stat st {};
  ASSERT_EQ(::stat(ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(zk::test::read_file(ini()), "[Corvella]\ndebug=0\n");
}

TEST_F(Editor, ASecondEditorEndsSilently) {
  auto first = hold(editor());
  zk::app::MessageBoxScript boxes;
  // The steps are empty, so nothing would close a dialog if one opened. The call has to return by
  // itself.
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(boxes.boxes().empty());
  // Hidden windows are in this list too, so it also shows that no dialog was made and left behind.
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

// The refusal comes as one message box and still ends with 0, so the exit code does not tell a
// caller that the editor declined to start.
TEST_F(Editor, WithTheMainProgramRunningItSaysPleaseCloseAndWritesNothing) {
  zk::test::write_file(ini(), kIni);
  // The variable is not read again, but its process holds the main program's lock until the test
  // ends.
  auto corvella = hold(dir_.file("Corvella"));
  zk::app::MessageBoxScript boxes;
  EXPECT_EQ(run({}), 0);
  std::vector<zk::app::MessageBoxScript::Box> shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Please close Corvella.");
  EXPECT_EQ(shown[0].caption, "ERROR");
  EXPECT_EQ(shown[0].type, zk::app::kMbOk);
  EXPECT_EQ(zk::test::read_file(ini()), kIni);
}

TEST_F(Editor, AMainProgramOfAnotherFolderDoesNotStopIt) {
  TempDir other("zk-op-other-");
  // The lock's name contains the folder, so the Corvella in other and the one in dir_ are two
  // separate instances.
  auto corvella = hold(other.file("Corvella"));
  run({expect_checked_then_press(false, "button1")});
  EXPECT_EQ(zk::test::read_file(ini()), "[Corvella]\ndebug=0\n");
}

TEST_F(Editor, WhileTheDialogIsOpenTheMainProgramsLockIsTaken) {
  run({[&](ModalWindow &w) {
    // Runs while the dialog is open. A child asks for the lock the main program would take and
    // must be told "busy", which shows that the editor holds that lock itself and does not merely
    // look at it once.
    auto probe = std::make_unique<AppProcess>(
        std::vector<std::string>{ZK_APP_CHILD_PATH, "lock", dir_.file("Corvella")},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + run_.path()});
    EXPECT_EQ(probe->line(), "busy");
    w.press("button2");
  }});
  // Once the editor has ended the main program can start.
  auto after = hold(dir_.file("Corvella"));
}

// Two runs show the order of reading. At first only the file beside the program exists, so the box
// starts checked from its -1. Then the user's own file says 0 while the other still says -1, and
// the unchecked box proves that the own file wins.
TEST_F(Editor, InstalledModeReadsThePerUserFileFirstAndWritesOnlyThere) {
  TempDir data("zk-op-data-");
  // The per-user file lies under XDG_DATA_HOME, so that is redirected to keep the test out of the
  // real user's settings.
  const char *old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  zk::test::write_file(ini(), "[Corvella]\r\ndebug=-1\r\n");
  run({expect_checked_then_press(true, "button1")}, true);
  std::string own = data.path() + "/Corvella/Corvella.ini";
  // The own file is new and so has plain line feeds; the CRLF file beside the program was read but
  // not rewritten.
  EXPECT_EQ(zk::test::read_file(own), "[Corvella]\ndebug=-1\n");
  EXPECT_EQ(zk::test::read_file(ini()), "[Corvella]\r\ndebug=-1\r\n");
  zk::test::write_file(own, "[Corvella]\ndebug=0\n");
  run({expect_checked_then_press(false, "button2")}, true);
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(Editor, Screenshot) {
  const char *out = std::getenv("ZK_OP_SCREENSHOT_DIR");
  // Here an empty value counts as not set, so the picture cannot end up in the root folder.
  if (!out || !*out) GTEST_SKIP() << "set ZK_OP_SCREENSHOT_DIR to a folder";
  zk::test::write_file(ini(), "[Corvella]\ndebug=-1\n");
  run({[&](ModalWindow &w) {
    w.pause(std::chrono::milliseconds(300));  // let the window paint
    std::string path = std::string(out) + "/dialog101.png";
    EXPECT_TRUE(w.dialog()->grab().save(QString::fromStdString(path), "PNG")) << path;
    std::printf("saved %s (%dx%d) \"%s\"\n", path.c_str(), w.dialog()->width(), w.dialog()->height(),
                w.title().c_str());
    w.press("button2");
  }});
}

// ---- the program itself ----------------------------------------------------------

// A copy of the program in a folder of its own (it needs no library beside it).
class EditorProgram : public Editor {
 protected:
  void SetUp() override {
    // The base class prepares the runtime folder first; the copied program and the lock holders
    // both depend on it.
    Editor::SetUp();
    auto r = zk::test::run({"cp", std::string(ZK_DIST_DIR) + "/CorvellaOp", editor()});
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test tries to start a program
    // that was not copied.
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  // Names the same runtime folder as hold(), so the real program and the lock holders compete for
  // the same locks. Qt's offscreen platform lets it run without a display.
  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR=" + run_.path(), "QT_QPA_PLATFORM=offscreen", "ZK_MESSAGE_BOX_ANSWERS="};
  }
};

TEST_F(EditorProgram, BesideARunningMainProgramItSaysPleaseCloseAndEnds) {
  zk::test::write_file(ini(), kIni);
  auto corvella = hold(dir_.file("Corvella"));
  auto r = zk::test::run({editor()}, {.env = env(), .timeout_ms = 30000});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  // In this environment the message box arrives as a line on the error output, with the caption in
  // brackets before the text.
  EXPECT_EQ(r.err, "[ERROR] Please close Corvella.\n");
  EXPECT_EQ(zk::test::read_file(ini()), kIni);
}

TEST_F(EditorProgram, ASecondEditorEndsSilentlyAndTheMainProgramCannotStartBesideTheFirst) {
  // The first editor shows its dialog and holds both locks.  The probe
  // takes the main program's lock for a moment: an editor that looks at
  // that lock in the same moment rightly ends, and is started again.
  std::unique_ptr<AppProcess> first;
  bool busy = false;
  for (int start = 0; start < 5 && !busy; ++start) {
    // Each pass starts a new editor in place of one that has ended. The loops stop as soon as a
    // probe finds the lock busy.
    first = std::make_unique<AppProcess>(std::vector<std::string>{editor()}, env());
    // At most 400 probes with 25 ms between them, so about 10 seconds of waiting per start plus
    // the time the probes take. If the editor ends early, the outer loop starts it again at once.
    for (int i = 0; i < 400 && !busy && first->running(); ++i) {
      auto probe = zk::test::run({ZK_APP_CHILD_PATH, "lock", dir_.file("Corvella")}, {.env = env()});
      busy = probe.out == "busy\n";
      if (!busy) ::usleep(25000);
    }
  }
  ASSERT_TRUE(busy) << "the editor never took the main program's lock";
  // Started only once the lock is known to be busy, so the first editor is already past its start
  // and this one must meet its lock.
  auto second = zk::test::run({editor()}, {.env = env(), .timeout_ms = 30000});
  EXPECT_EQ(second.exit_code, 0) << second.describe();
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(first->running()) << "the first editor must still run";
  // No step can press a button in another process, so the editor is ended by a signal. wait() then
  // collects it before the file is checked.
  first->kill(SIGKILL);
  first->wait();
  // Neither editor had OK pressed, so no settings file may have appeared.
  EXPECT_FALSE(zk::test::file_exists(ini()));
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
