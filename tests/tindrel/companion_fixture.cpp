/*
 * Builds a companion folder in a temporary directory and runs the companion over it, either as a
 * window inside the test process or as a separate program. Both ways start from the same folder:
 * the in-process path locates it, reads its settings and creates the window from them, while the
 * process path starts the program copied there. The folder's test log is how a test follows the
 * separate program, by polling the file until a text turns up.
 */
#include "tindrel/companion_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Tindrel/settings.h"
#include "support/run.h"


namespace fs = std::filesystem;

namespace zk::test {

// root_ is built from dir_, so dir_ must stay declared ahead of it in the class.
CompanionFolder::CompanionFolder(Fill fill, const std::string &inner)
    : dir_("td-run-"), root_(inner.empty() ? dir_.path() : dir_.path() + "/" + inner) {
  if (fill == Fill::empty) return;
  const fs::path from = fs::path(ZK_DIST_DIR) / "Tindrel";
  for (const char *f : {"Tindrel", "Tindrel.html", "Tindrel.en.html", "Tindrel.ini", "Readme.txt"})
    fs::copy_file(from / f, fs::path(path()) / f);
  fs::copy_file(fs::path(ZK_DIST_DIR) / "libzelkorw.so", fs::path(path()) / "libzelkorw.so");
  fs::create_directory(file("bin"));
  for (const char *t : {"gpg", "bsdtar", "nkf"}) fs::copy_file(from / "bin" / t, fs::path(path()) / "bin" / t);
}

CompanionFolder::~CompanionFolder() {
  // This body runs before dir_ is destroyed, so the agent is told to end while its home still
  // exists.
  if (fs::exists(file("conf"))) end_agent(file("conf"));
}

void CompanionFolder::write_ini(const std::string &text) const { write_file(file("Tindrel.ini"), text); }

void CompanionFolder::remove_ini() const { fs::remove(file("Tindrel.ini")); }

void CompanionFolder::add_keyring(const GnupgHome &from, const std::vector<std::string> &fingerprints) const {
  std::vector<std::string> args = {"--export"};
  // With no fingerprints gpg gets a bare --export, which exports every public key in the keyring.
  args.insert(args.end(), fingerprints.begin(), fingerprints.end());
  RunResult r = from.gpg(args);
  ASSERT_TRUE(r.ok()) << r.describe();
  ASSERT_FALSE(r.out.empty());
  fs::create_directories(file("conf"));
  fs::permissions(file("conf"), fs::perms::owner_all);
  write_file(file("conf/pubring.gpg"), r.out);
}

std::string CompanionFolder::log() const { return file_exists(log_file()) ? read_file(log_file()) : ""; }

bool CompanionFolder::log_shows(const std::string &text, int limit_ms) const {
  // Only the sleeps count towards the limit: 30000 ms means up to 1500 looks, and a limit of 0
  // returns false without looking.
  for (int t = 0; t < limit_ms; t += 20) {
    if (log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

tindrel::Settings companion_settings(const std::string &folder) {
  tindrel::Settings s;
  std::optional<zk::app::Locations> at = tindrel::locate(folder);
  // ASSERT_ macros need a void function, so a failure is recorded here and default settings are
  // still returned.
  EXPECT_TRUE(at.has_value());
  if (at) {
    EXPECT_EQ(tindrel::read_settings(*at, s), 0);
  }
  return s;
}

tindrel::Settings companion_settings(const CompanionFolder &folder) { return companion_settings(folder.path()); }

std::unique_ptr<tindrel::MainWindow> open_companion(const tindrel::Settings &settings) {
  std::unique_ptr<tindrel::MainWindow> window;
  HRESULT hr = tindrel::MainWindow::create(settings, window);
  EXPECT_EQ(hr, 0);
  if (window) window->show();
  return window;
}

std::unique_ptr<tindrel::MainWindow> open_companion(const CompanionFolder &folder) {
  return open_companion(companion_settings(folder));
}

void end_agent(const std::string &home) { run({gpgconf_path(), "--homedir", home, "--kill", "gpg-agent"}); }

namespace {

std::vector<std::string> companion_environment(const CompanionFolder &folder, const std::vector<std::string> &extra) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ZK_TINDREL_TEST_LOG=" + folder.log_file(),
                                  "ZK_MESSAGE_BOX_ANSWERS="};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

// Declare the folder before the process, so that the program is ended before its folder is
// removed.
CompanionProcess::CompanionProcess(const CompanionFolder &folder, const std::vector<std::string> &args,
                                   const std::vector<std::string> &lead, const std::vector<std::string> &extra_env)
    : Spawned(command_behind(lead, folder.program(), args), companion_environment(folder, extra_env)) {}

}  // namespace zk::test
