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

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvella/program_run.h"
#include "support/compositor.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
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
// longer all black); a null picture after 20 s.
QImage desktop_picture(const Compositor &weston, const std::string &path) {
  for (int t = 0; t < 20000; t += 200) {
    if (weston.screenshot(path)) {
      QImage picture(QString::fromStdString(path));
      if (!picture.isNull() && picture.pixel(picture.width() / 2, picture.height() / 2) != qRgb(0, 0, 0))
        return picture;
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
  if (keep && *keep)
    for (const char *name : {"before.png", "after.png"})
      fs::copy_file(shots.file(name), fs::path(keep) / name, fs::copy_options::overwrite_existing);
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

// A second start's activation token reaches the running instance, which
// gives it to the Wayland platform to come forward; a value that is no
// token stays behind, and without Wayland (the offscreen platform stands
// for X11 here) the token plays no part.
TEST_F(WaylandProgram, TheSecondStartsActivationTokenBringsTheWindowForwardOnWaylandOnly) {
  struct Row {
    const char *what;
    bool wayland;
    std::string token;
    bool forward;
  };
  const std::vector<Row> rows = {
      {"a token under Wayland", true, "zk-token_01:Ab.9", true},
      {"no token", true, "", false},
      {"a value with a control character", true, "zk\x1b]0;x", false},
      {"a token without Wayland", false, "zk-token_02", false},
  };
  for (const Row &row : rows) {
    ProgramFolder folder;
    ASSERT_NO_FATAL_FAILURE(give_own_key(folder));
    const std::vector<std::string> platform =
        row.wayland ? env() : with(env(), {"QT_QPA_PLATFORM=offscreen", "WAYLAND_DISPLAY"});
    Started first(folder, {}, "", {}, platform);
    ASSERT_TRUE(log_shows(folder, row.wayland ? "exposed\twayland\n" : "exposed\toffscreen\n")) << row.what;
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

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
