// Corvella as a real process: a copy of the program folder in a temporary
// folder with its own Corvella.ini and conf/, started under the offscreen
// platform.  Start-up, the single instance with its hand-over, two program
// folders side by side, a start after kill -9, a missing tool.  (The
// commands with their dialogs are driven in-process in
// corvella_commands_test.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "corvella/program_run.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"


using namespace zk::test;
namespace fs = std::filesystem;

namespace {

// Without the programs' shared library the program has no single instance
// and no settings file yet.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ZK_CORVELLA_STARTUP
    GTEST_SKIP() << "start-up without the programs' shared library";
#endif
  }
};

TEST_F(ProcessTest, StartsWithItsWindowAndTheDefaults) {
  ProgramFolder folder("");  // no settings: every key takes its default
  Started first(folder, {});
  ASSERT_TRUE(log_shows(folder, "ready")) << folder.log();
  EXPECT_TRUE(fs::is_directory(folder.file("conf")));  // the GnuPG home, made at start-up
  EXPECT_FALSE(file_exists(folder.file("debug.log")));
}

// A settings file nobody can read to its end (a FIFO nobody writes, a
// link to a device) never holds up the start: the program opens its
// window with the defaults.
TEST_F(ProcessTest, ASettingsFileThatIsNoRegularFileGivesTheDefaultsWithoutBlocking) {
  for (const char *what : {"a FIFO", "a link to /dev/zero"}) {
    ProgramFolder folder;
    fs::remove(folder.file("Corvella.ini"));
    if (std::string(what) == "a FIFO") ASSERT_EQ(::mkfifo(folder.file("Corvella.ini").c_str(), 0600), 0);
    else fs::create_symlink("/dev/zero", folder.file("Corvella.ini"));
    Started first(folder, {});
    EXPECT_TRUE(log_shows(folder, "ready", 20000)) << what << ": " << folder.log();
    EXPECT_TRUE(first.running()) << what;
    EXPECT_FALSE(file_exists(folder.file("debug.log"))) << what << ": debug is off by default";
  }
}

TEST_F(ProcessTest, SecondStartHandsItsArgumentsAndFolderOverExactlyAndEnds) {
  ProgramFolder folder;
  Started first(folder, {});
  ASSERT_TRUE(log_shows(folder, "ready")) << folder.log();
  TempDir work("cv-work-");
  const std::vector<std::string> args = {"-d", "a file with blanks.gpg", "\"quoted\"", "-reverse", "-style", "x"};
  Started second(folder, args, work.path());
  EXPECT_EQ(second.wait(), 0);
  std::string expected = "handed\t" + work.path();
  for (const auto &a : args) expected += "\t" + a;
  EXPECT_TRUE(log_shows(folder, expected + "\n")) << folder.log();
  // The wrong argument count of the handed-over "-d" is traced; the first stays.
  for (int t = 0; t < 5000 && !file_exists(folder.file("debug.log")); t += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(file_exists(folder.file("debug.log")));
  EXPECT_NE(read_file(folder.file("debug.log")).find("Corvella/Corvella"), std::string::npos);
  EXPECT_TRUE(first.running());
}

TEST_F(ProcessTest, TwoProgramFoldersRunSideBySide) {
  ProgramFolder one, two;
  Started a(one, {}), b(two, {});
  EXPECT_TRUE(log_shows(one, "ready")) << one.log();
  EXPECT_TRUE(log_shows(two, "ready")) << two.log();
  EXPECT_TRUE(a.running());
  EXPECT_TRUE(b.running());
}

TEST_F(ProcessTest, StartAfterKillNineOpensItsWindow) {
  ProgramFolder folder;
  {
    Started first(folder, {});
    ASSERT_TRUE(log_shows(folder, "ready"));
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    first.wait();
  }
  fs::remove(folder.file("test.log"));
  Started again(folder, {});
  EXPECT_TRUE(log_shows(folder, "ready")) << folder.log();
}

TEST_F(ProcessTest, MissingToolStopsStartUpWithFileNotFoundAndNoWindow) {
  for (const char *tool : {"gpg", "bsdtar", "7za", "nkf"}) {
    ProgramFolder folder;
    fs::remove(folder.file(std::string("bin/") + tool));
    Started start(folder, {});
    EXPECT_EQ(start.wait(), 0) << tool;
    EXPECT_EQ(folder.log().find("ready"), std::string::npos) << tool;
    ASSERT_TRUE(file_exists(folder.file("debug.log"))) << tool;
    std::string log = read_file(folder.file("debug.log"));
    EXPECT_NE(log.find("Corvella/Corvella"), std::string::npos) << log;
    EXPECT_NE(log.find("The file or program could not be found."), std::string::npos) << log;
  }
}

// The folder's entries, sorted.
std::vector<std::string> entries_of(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A program folder mounted read-only (an installation under /usr) keeps
// every file it writes under the per-user data folder.  The read-only
// bind mount lives in a mount namespace of the program's own, so that it
// holds for root as well; the test log is a link out of the folder.
TEST_F(ProcessTest, ReadOnlyProgramFolderOpensItsWindowAndWritesOnlyUnderThePerUserFolder) {
  if (!run({"unshare", "-m", "true"}).ok()) GTEST_SKIP() << "no mount namespace for a read-only program folder";
  ProgramFolder folder;
  write_file(folder.file(".corvella-installed"), "installed\n");  // as the install step leaves it
  TempDir outside("cv-outside-"), data("cv-xdg-data-"), config("cv-xdg-config-");
  fs::create_symlink(outside.write("test.log", ""), folder.file("test.log"));
  const std::vector<std::string> before = entries_of(folder.path());
  const std::string user = data.file("Corvella");
  {
    // A wrong argument count of the own "-d" is traced into debug.log; the window stays.
    Started start(folder, {"-d", "a.gpg", "b.gpg"}, "",
                  {find_program("unshare"), "-m", "sh", "-c", "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                   folder.path()},
                  {"XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(), "APPDATA"});
    EXPECT_TRUE(log_shows(folder, "ready")) << folder.log();
    for (int t = 0; t < 5000 && !file_exists(user + "/debug.log"); t += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(start.running());
  }
  EXPECT_EQ(entries_of(folder.path()), before);
  EXPECT_TRUE(fs::is_directory(user + "/conf"));  // the GnuPG home
  ASSERT_TRUE(file_exists(user + "/debug.log"));
  EXPECT_NE(read_file(user + "/debug.log").find("Corvella/Corvella"), std::string::npos);
  run({gpgconf_path(), "--homedir", user + "/conf", "--kill", "gpg-agent"});
}

// The installed mode follows the install step's marker, not whether the
// folder can be written: an installed folder that its user may write (root
// running the package's program) is never written, and a folder of its
// own without the marker keeps everything beside the program.
TEST_F(ProcessTest, TheInstallMarkerAloneDecidesTheInstalledMode) {
  for (bool marked : {true, false}) {
    ProgramFolder folder;
    if (marked) write_file(folder.file(".corvella-installed"), "installed\n");
    TempDir data("cv-xdg-data-"), config("cv-xdg-config-");
    const std::string user = data.file("Corvella");
    {
      Started start(folder, {}, "", {}, {"XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(), "APPDATA"});
      EXPECT_TRUE(log_shows(folder, "ready")) << marked << folder.log();
    }
    EXPECT_EQ(fs::is_directory(user + "/conf"), marked) << "the GnuPG home per user";
    EXPECT_EQ(fs::exists(folder.file("conf")), !marked) << "the GnuPG home beside the program";
    const std::string home = marked ? user + "/conf" : folder.file("conf");
    if (fs::exists(home)) run({gpgconf_path(), "--homedir", home, "--kill", "gpg-agent"});
  }
}

TEST_F(ProcessTest, DebugZeroWritesNoLog) {
  ProgramFolder folder("[Corvella]\ndebug=0\ngpgexe=%APPBIN%/bin/none\n");
  Started start(folder, {});
  EXPECT_EQ(start.wait(), 0);
  EXPECT_FALSE(file_exists(folder.file("debug.log")));
}

}  // namespace
