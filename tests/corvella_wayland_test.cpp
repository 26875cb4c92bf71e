// Corvella natively under Wayland: a weston of each test's own (headless,
// pixman; its X11 back end on a private Xvfb where a seat is needed) and
// Qt's Wayland platform.  The real program maps its window, takes a verb
// from a second start and comes forward with the second start's
// activation token; in this process, the For Your Eyes Only window takes
// text copied with wl-copy, and encrypted text put on the clipboard is
// read by wl-paste and decrypts with gpg.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Corvella/main_window.h"
#include "corvella/program_run.h"
#include "corvella/window_fixture.h"
#include "support/compositor.h"
#include "support/flow_steps.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/run.h"
#include "support/strings.h"
#include "support/temp_dir.h"

using namespace zk::test;
namespace fs = std::filesystem;

namespace {

// Gives the folder's program a GnuPG home with the own key pair, so that
// it starts without offering to make one.
void give_own_key(const ProgramFolder &folder) {
  const std::string conf = folder.file("conf");
  ASSERT_EQ(::mkdir(conf.c_str(), 0700), 0);
  auto r = run({gpg2_path(), "--homedir", conf, "--batch", "--no-tty", "--import",
                FixtureKeys::get().own().secret_file});
  ASSERT_TRUE(r.ok()) << r.describe();
}

// The entries of env followed by more.
std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string> &more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// The share of the pixels that differ between two pictures of the output
// (1 when their sizes differ or one is missing).
double changed(const QImage &a, const QImage &b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return 1;
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++differ;
  return static_cast<double>(differ) / (static_cast<double>(a.width()) * a.height());
}

// A picture of the output once the shell has drawn its background (no
// longer all black, and the same in two pictures one after the other,
// below the panel with its clock); a null picture after 20 s.
QImage desktop_picture(const Compositor &weston, const std::string &path) {
  QImage last;
  for (int t = 0; t < 20000; t += 200) {
    if (weston.screenshot(path)) {
      QImage picture(QString::fromStdString(path));
      const bool drawn =
          !picture.isNull() && picture.pixel(picture.width() / 2, picture.height() / 2) != qRgb(0, 0, 0);
      if (drawn && !last.isNull() && last.size() == picture.size() &&
          last.copy(0, 40, last.width(), last.height() - 40) == picture.copy(0, 40, picture.width(), picture.height() - 40))
        return picture;
      last = drawn ? picture : QImage();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return {};
}

class WaylandProgram : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ZK_CORVELLA_STARTUP
    GTEST_SKIP() << "start-up without the programs' shared library";
#endif
    if (!weston_.started()) GTEST_SKIP() << "no Wayland compositor: " << weston_.why_not();
  }
  std::vector<std::string> env() const { return weston_.environment(); }

  Compositor weston_;
};

// The window is mapped by the compositor under Qt's Wayland platform, and
// the compositor's output shows it.
TEST_F(WaylandProgram, TheMainWindowIsMappedAndShown) {
  ProgramFolder folder;
  ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
  TempDir shots("cv-shot-");
  const char *keep = std::getenv("ZK_WAYLAND_SHOTS");  // a folder that keeps the pictures
  const QImage before = desktop_picture(weston_, shots.file("before.png"));
  ASSERT_FALSE(before.isNull()) << "the shell drew no background: " << weston_.log();
  Started first(folder, {}, "", {}, env());
  ASSERT_TRUE(log_shows(folder, "exposed\twayland\n")) << folder.log() << weston_.log();
  EXPECT_TRUE(first.running());
  // The window's first frame reaches the output a moment after its
  // expose; the window covers some 6% of the output (the panel's clock
  // changes a few pixels on its own).
  double share = 0;
  for (int t = 0; t < 10000 && share < 0.03; t += 200) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(weston_.screenshot(shots.file("after.png")));
    share = changed(before, QImage(QString::fromStdString(shots.file("after.png"))));
  }
  EXPECT_GE(share, 0.03) << "the output does not show the window";
  if (keep && *keep) {
    // The whole output, and the window cut out of it: the box around the
    // pixels that changed below the shell's panel.
    const QImage after(QString::fromStdString(shots.file("after.png")));
    QRect box;
    for (int y = 40; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) box |= QRect(x, y, 1, 1);
    EXPECT_TRUE(after.save(QString::fromUtf8(keep) + QStringLiteral("/wayland-output.png")));
    EXPECT_TRUE(after.copy(box.adjusted(-8, -8, 8, 8)).save(QString::fromUtf8(keep) + QStringLiteral("/wayland-window.png")));
  }
}

// A second start under the same compositor hands its verb over and ends;
// the running window carries it out: the decryption opens its save
// dialog in the folder the verb names, and the dialog is a window of the
// main window's (its parent set), so that the compositor keeps it over it.
TEST_F(WaylandProgram, ASecondStartHandsItsVerbOverAndTheRunningWindowOpensItsDialogOverItself) {
  ProgramFolder folder;
  ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
  TempDir work("cv-work-"), into("cv-into-");
  const std::string plain = work.write("note.txt", "handed over under Wayland\n");
  // Signed by the own key, so that the decryption asks nothing first.
  GnupgHome sender;
  sender.import_secret(Key::own);
  const std::string &own = FixtureKeys::get().own().fingerprint;
  auto r = sender.gpg({"--sign", "--local-user", own, "--encrypt", "--recipient", own, "-o", work.file("note.txt.gpg"),
                       plain});
  ASSERT_TRUE(r.ok()) << r.describe();

  const std::vector<std::string> japanese = with(env(), {"LC_MESSAGES=ja_JP.UTF-8", "LC_ALL"});
  Started first(folder, {}, "", {}, japanese);
  ASSERT_TRUE(log_shows(folder, "exposed\twayland\n")) << folder.log();
  Started second(folder, {"-dh", into.path(), "note.txt.gpg"}, work.path(), {}, japanese);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(log_shows(folder, "handed\t" + work.path() + "\t-dh\t" + into.path() + "\tnote.txt.gpg\n"))
      << folder.log();

  // The main window, then the dialog.
  auto find = [this](const std::string &title) -> std::optional<Compositor::Toplevel> {
    for (const Compositor::Toplevel &t : weston_.toplevels())
      if (t.app_id == "org.corvella.Corvella" && t.title == title && !t.destroyed) return t;
    return std::nullopt;
  };
  std::optional<Compositor::Toplevel> dialog;
  for (int t = 0; t < 20000 && !dialog; t += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dialog = find("名前を付けて保存");
  }
  std::optional<Compositor::Toplevel> main = find("Corvella");
  ASSERT_TRUE(main) << weston_.log().substr(0, 4000);
  ASSERT_TRUE(dialog) << "no save dialog appeared; the log of the program: " << folder.log();
  EXPECT_EQ(dialog->client, main->client);
  EXPECT_EQ(dialog->parent, main->id);
  EXPECT_EQ(dialog->parent_title, "Corvella");
  EXPECT_TRUE(first.running());
}

// A message box of a handed-over verb is a window of the main window's
// too, although the program does not have the keyboard (the compositor
// gives none: no window of the program is the active one).
TEST_F(WaylandProgram, AMessageBoxOfAHandedOverVerbHasTheMainWindowForItsParent) {
  ProgramFolder folder;
  ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
  TempDir work("cv-work-");
  work.write("plain.txt", "not encrypted at all\n");
  // The real boxes, not the test answers.
  const std::vector<std::string> boxes = with(env(), {"LC_MESSAGES=ja_JP.UTF-8", "LC_ALL", "ZK_MESSAGE_BOX_ANSWERS"});
  Started first(folder, {}, "", {}, boxes);
  ASSERT_TRUE(log_shows(folder, "exposed\twayland\n")) << folder.log();
  Started second(folder, {"-d", "missing.gpg"}, work.path(), {}, boxes);
  EXPECT_EQ(second.wait(), 0);
  std::vector<Compositor::Toplevel> seen;
  auto others = [&] {
    std::vector<Compositor::Toplevel> found;
    for (const Compositor::Toplevel &t : weston_.toplevels())
      if (t.app_id == "org.corvella.Corvella" && t.title != "Corvella" && !t.destroyed) found.push_back(t);
    return found;
  };
  for (int t = 0; t < 20000 && seen.empty(); t += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = others();
  }
  ASSERT_FALSE(seen.empty()) << "no box appeared: " << folder.log();
  for (const Compositor::Toplevel &t : seen) EXPECT_EQ(t.parent_title, "Corvella") << t.title;
  if (const char *keep = std::getenv("ZK_WAYLAND_SHOTS"); keep && *keep)
    weston_.screenshot(std::string(keep) + "/box.png");
}

// A second start's activation token reaches the running instance, which
// gives it to the Wayland platform to come forward; a value that is no
// token stays behind, and without Wayland (under X11, or on the
// offscreen platform) the token plays no part.
TEST_F(WaylandProgram, TheSecondStartsActivationTokenBringsTheWindowForwardOnWaylandOnly) {
  enum Platform { kWayland, kX11, kOffscreen };
  struct Row {
    const char *what;
    Platform platform;
    std::string token;
    bool forward;
  };
  const std::vector<Row> rows = {
      {"a token under Wayland", kWayland, "zk-token_01:Ab.9", true},
      {"no token", kWayland, "", false},
      {"a value with a control character", kWayland, "zk\x1b]0;x", false},
      {"a token under X11", kX11, "zk-token_02", false},
      {"a token on the offscreen platform", kOffscreen, "zk-token_03", false},
  };
  // The X server of a weston with a seat serves the X11 row.
  Compositor on_x(Compositor::Kind::with_seat);
  for (const Row &row : rows) {
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
    std::vector<std::string> platform = env();
    if (row.platform == kX11) {
      ASSERT_TRUE(on_x.started()) << on_x.why_not();
      platform = with(env(), {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY", "DISPLAY=" + on_x.x_display()});
    } else if (row.platform == kOffscreen) {
      platform = with(env(), {"QT_QPA_PLATFORM=offscreen", "WAYLAND_DISPLAY"});
    }
    const char *shown = row.platform == kWayland ? "exposed\twayland\n"
                        : row.platform == kX11   ? "exposed\txcb\n"
                                                 : "exposed\toffscreen\n";
    Started first(folder, {}, "", {}, platform);
    ASSERT_TRUE(log_shows(folder, shown)) << row.what << ": " << folder.log();
    const std::string given = row.token.empty() ? "XDG_ACTIVATION_TOKEN" : "XDG_ACTIVATION_TOKEN=" + row.token;
    Started second(folder, {}, "", {}, with(platform, {given}));
    EXPECT_EQ(second.wait(), 0) << row.what;
    ASSERT_TRUE(log_shows(folder, "handed\t")) << row.what << ": " << folder.log();
    // The line of the token, when there is one, follows that of the hand-over at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = folder.log();
    EXPECT_EQ(log.find("forward\t" + row.token + "\n") != std::string::npos, row.forward) << row.what << ": " << log;
    if (!row.forward) EXPECT_EQ(log.find("forward"), std::string::npos) << row.what << ": " << log;
    EXPECT_TRUE(first.running()) << row.what;
  }
}

// ---- every dialog belongs to the main window ------------------------------------

// Every window a menu command opens has the main window above it: its
// native window's parent (the transient parent, which the Wayland platform
// hands the compositor as the toplevel's parent), or that of the window
// it is opened over, is the main window's.  Each window is closed with its
// close box as it comes, which ends the command.  (In this process, on
// the offscreen platform: the parents are the program's own choice.)
TEST(DialogParents, EveryWindowOfTheMenuHasTheMainWindowAboveIt) {
  GnupgHome home;
  home.import_secret(Key::own);
  home.import_public(Key::correspondent);
  TempDir program("cv-prog-");
  std::unique_ptr<corvella::MainWindow> window = open_window(window_settings(program, home));
  ASSERT_TRUE(window);
  QGuiApplication::clipboard()->setText(QStringLiteral("text on the clipboard"));
  const std::vector<std::pair<const char *, int>> commands = {
      {"Encrypt", corvella::kMenuEncrypt},
      {"Decrypt", corvella::kMenuDecrypt},
      {"Decrypt only", corvella::kMenuDecryptOnly},
      {"Public keys", corvella::kMenuPublicKeys},
      {"My key", corvella::kMenuMyKey},
      {"For Your Eyes Only", corvella::kMenuFyeo},
      {"Encrypt the clipboard", corvella::kMenuEncryptClipboard},
      {"Decrypt the clipboard", corvella::kMenuDecryptClipboard},
      {"Sign", corvella::kMenuSign},
      {"Verify", corvella::kMenuVerify},
      {"Armor", corvella::kMenuArmor},
      {"Remove armor", corvella::kMenuDearmor},
      {"About", corvella::kMenuAbout},
  };
  for (const auto &[what, id] : commands) {
    std::vector<std::string> windows;
    run_modal_each(
        [&, id = id] {
          click_menu(*window, id);
          return 0;
        },
        [&](ModalWindow &w) {
          QWindow *native = w.dialog()->windowHandle();
          QWindow *above = native ? native->transientParent() : nullptr;
          while (above && above->transientParent()) above = above->transientParent();
          windows.push_back(w.name() + " \"" + w.title() + "\"");
          EXPECT_EQ(above, window->windowHandle()) << what << ": " << w.name() << " \"" << w.title() << "\" "
                                                   << (above ? "belongs to another window" : "has no parent");
          w.close_box();
        });
    EXPECT_FALSE(windows.empty()) << what << " opened no window";
    std::cout << what << ":";
    for (const std::string &name : windows) std::cout << " " << name;
    std::cout << "\n";
  }
  window.reset();
  home.kill_agent();
}

// ---- coming forward under a compositor that hands out tokens ------------------

// Waits until the compositor gives the keyboard to the window of app_id.
bool focus_reaches(const Compositor &sway, const std::string &app_id, int limit_ms = 10000) {
  for (int t = 0; t < limit_ms; t += 100) {
    if (sway.focused_app_id() == app_id) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Under sway, which hands out activation tokens and honours them: another
// program's window has taken the keyboard from Corvella's; a second start
// without a token of its own asks the compositor for one and hands it
// over, and the running window takes the keyboard again.  A token the
// compositor never gave leaves it behind: it is the token that brings the
// window forward.
TEST(WaylandActivation, ASecondStartBringsTheRunningWindowForwardWithATokenOfTheCompositor) {
#ifndef ZK_CORVELLA_STARTUP
  GTEST_SKIP() << "start-up without the programs' shared library";
#endif
  struct Row {
    const char *what;
    std::string env;       // the second start's XDG_ACTIVATION_TOKEN entry
    std::string in_front;  // the window with the keyboard afterwards
  };
  const std::string other = "org.freedesktop.weston.flower";
  const std::vector<Row> rows = {
      {"no token of its own: one asked of the compositor", "XDG_ACTIVATION_TOKEN", "org.corvella.Corvella"},
      {"a token the compositor never gave", "XDG_ACTIVATION_TOKEN=zk-never-given-1", other},
  };
  const std::string flower = find_program("weston-flower");
  if (flower.empty()) GTEST_SKIP() << "weston-flower (package weston) is missing";
  for (const Row &row : rows) {
    Compositor sway(Compositor::Kind::sway);
    if (!sway.started()) GTEST_SKIP() << "no compositor with activation: " << sway.why_not();
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
    Started first(folder, {}, "", {}, sway.environment());
    ASSERT_TRUE(log_shows(folder, "exposed\twayland\n")) << row.what << ": " << folder.log();
    ASSERT_TRUE(focus_reaches(sway, "org.corvella.Corvella")) << row.what << ": " << sway.focused_app_id();
    pid_t pushed_back = spawn({flower}, sway.environment());
    ASSERT_GT(pushed_back, 0);
    EXPECT_TRUE(focus_reaches(sway, other)) << row.what << ": " << sway.focused_app_id();
    Started second(folder, {}, "", {}, with(sway.environment(), {row.env}));
    EXPECT_EQ(second.wait(), 0) << row.what;
    EXPECT_TRUE(log_shows(folder, "forward\t")) << row.what << ": " << folder.log();
    if (row.in_front == other) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(focus_reaches(sway, row.in_front)) << row.what << ": " << sway.focused_app_id();
    ::kill(pushed_back, SIGTERM);
    ::waitpid(pushed_back, nullptr, 0);
  }
}

// ---- the clipboard, in this process on Wayland ---------------------------------

// Set in the process that runs a clipboard test on the compositor: the X
// server the compositor runs on.
constexpr char kOnWayland[] = "ZK_TEST_ON_WAYLAND";

// The clipboard tests run in a process of their own on a weston with a
// seat (the clipboard belongs to the seat), with Qt's Wayland platform,
// the real main window and real gpg.
class WaylandClipboard : public ::testing::Test {
 protected:
  // In the test's first process: starts the compositor, runs this test
  // again on it and checks that it passed; true there (the test is done).
  // In the process on the compositor: false, and the test goes on.
  bool ran_on_compositor() {
    if (std::getenv(kOnWayland)) return false;
    if (find_program("wl-copy").empty() || find_program("wl-paste").empty()) {
      ADD_FAILURE() << "wl-copy and wl-paste are missing (scripts/setup.sh installs wl-clipboard)";
      return true;
    }
    Compositor weston(Compositor::Kind::with_seat);
    if (!weston.started()) {
      ADD_FAILURE() << "no Wayland compositor with a seat: " << weston.why_not();
      return true;
    }
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Under the leak checker: Qt's Wayland platform plugin keeps its
    // display's blocks (and the clipboard's last data with them) until the
    // end and is unloaded before the checker looks, so that they cannot be
    // told from ours; the leaks of the same flows are checked on the
    // offscreen platform (corvella_tools_test, zelkorw_flow_fyeo_test).
    // Under the thread checker: wl-copy and wl-paste are started from a
    // process whose Qt threads already run.
    auto joined = [](const char *name, const std::string &more) {
      const char *old = std::getenv(name);
      return std::string(name) + "=" + (old && *old ? std::string(old) + ":" : "") + more;
    };
    std::vector<std::string> environment =
        with(weston.environment(), {std::string(kOnWayland) + "=" + weston.x_display(),
                                    joined("ASAN_OPTIONS", "detect_leaks=0"), joined("TSAN_OPTIONS", "die_after_fork=0")});
    auto r = run({self, "--gtest_filter=" + name}, {.env = environment, .timeout_ms = 180000});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return true;
  }

  // The main window over a home with the own key, shown and given the
  // keyboard by the compositor (which is when the clipboard reaches it).
  void open() {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    home_ = std::make_unique<GnupgHome>();
    home_->import_secret(Key::own);
    window_ = open_window(window_settings(folder_, *home_));
    ASSERT_TRUE(window_);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window_->windowHandle(); }, 20000))
        << "the compositor never gave the window the keyboard";
  }

  void TearDown() override {
    // The clipboard lets go of what the program put there.
    if (std::getenv(kOnWayland)) QGuiApplication::clipboard()->clear();
    if (copier_ > 0) {
      ::kill(copier_, SIGTERM);
      ::waitpid(copier_, nullptr, 0);
    }
    window_.reset();
    if (home_) home_->kill_agent();
  }

  // Puts text on the clipboard with wl-copy, and waits until the window
  // sees it there.
  void copy_with_wl_copy(const std::string &text) {
    copier_ = spawn({find_program("wl-copy"), "--foreground", "--type", "text/plain;charset=utf-8", text}, {});
    ASSERT_GT(copier_, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text().toStdString() == text; }, 20000))
        << "the clipboard never showed wl-copy's text: " << QGuiApplication::clipboard()->text().toStdString();
  }

  // A key pressed by the user, as the compositor hands it to the window:
  // a program may set the clipboard only in answer to input (the
  // compositor checks the input's serial), as the click on the menu is.
  void press_a_key() {
    // The press counts once the window has had it (a busy machine may take
    // longer than any fixed wait).
    struct KeySeen : QObject {
      bool seen = false;
      bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) seen = true;
        return false;
      }
    } filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    const bool pressed = Compositor::press_key_on(std::getenv(kOnWayland), "shift");
    const bool seen = pressed && QTest::qWaitFor([&] { return filter.seen; }, 20000);
    QCoreApplication::instance()->removeEventFilter(&filter);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(seen) << "the compositor never handed the key to the window";
    QTest::qWait(200);
  }

  // What wl-paste reads from the clipboard; the window serves it meanwhile.
  std::string paste_with_wl_paste() {
    QProcess paste;
    paste.start(QString::fromStdString(find_program("wl-paste")), {QStringLiteral("--no-newline")});
    EXPECT_TRUE(paste.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 20000)) << "wl-paste hung";
    if (paste.state() != QProcess::NotRunning) {
      paste.kill();
      paste.waitForFinished(2000);
    }
    return paste.readAllStandardOutput().toStdString();
  }

  ModalRun menu(int id, std::vector<Step> steps) {
    return run_menu(*window_, id, std::move(steps));
  }

  TempDir folder_{"cv-prog-"};
  std::unique_ptr<GnupgHome> home_;
  std::unique_ptr<corvella::MainWindow> window_;
  pid_t copier_ = -1;
};

// Japanese text over several lines, with half-width katakana and markup
// that must stay text.
const std::string kCopied = "ウェイランドから貼り付け\n二行目 ｶﾀｶﾅ <b>x</b>\n三行目";

// Text copied with wl-copy reaches the For Your Eyes Only window as
// pasted text (Ctrl+V in its text field), byte for byte.
TEST_F(WaylandClipboard, TextCopiedWithWlCopyIsPastedIntoTheEyesOnlyWindow) {
  if (ran_on_compositor()) return;
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(copy_with_wl_copy(kCopied));
  std::string pasted = "(never pasted)";
  ModalRun run = menu(corvella::kMenuFyeo, {[&](ModalWindow &w) {
                        ASSERT_EQ(w.name(), "dialog113fyeo") << w.describe();
                        auto *edit = w.find<QPlainTextEdit>("edit1000");
                        ASSERT_NE(edit, nullptr);
                        edit->setFocus();
                        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                        pasted = edit->toPlainText().toStdString();
                        w.press("button2");
                      }});
  EXPECT_EQ(pasted, kCopied);
}

// The clipboard's text (copied with wl-copy) encrypted from the menu to
// the own key: what wl-paste then reads from the clipboard is armoured
// text that gpg decrypts to the text copied, with the own key's good
// signature.
TEST_F(WaylandClipboard, EncryptedClipboardTextIsReadByWlPasteAndDecryptsWithGpg) {
  if (ran_on_compositor()) return;
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(copy_with_wl_copy(kCopied));
  ASSERT_NO_FATAL_FAILURE(press_a_key());
  const std::string own = FixtureKeys::get().own().fingerprint;
  ModalRun run = menu(corvella::kMenuEncryptClipboard, {encrypt_to_key_step(own)});
  const std::string armoured = paste_with_wl_paste();
  ASSERT_EQ(armoured.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << armoured;
  RunResult outside = home_->gpg({"--status-fd", "2", "--decrypt"}, {.input = armoured});
  ASSERT_TRUE(outside.ok()) << outside.describe();
  EXPECT_EQ(outside.out, crlf(kCopied));
  EXPECT_NE(outside.err.find("[GNUPG:] GOODSIG " + FixtureKeys::get().own().key_id), std::string::npos)
      << outside.err;
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
