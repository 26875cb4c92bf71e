/*
 * Builds a private program folder, starts the program there and polls its log. The constructor
 * fills the folder from ZK_DIST_DIR; Started then combines it with an environment naming test.log,
 * the file that log() and log_shows read back. The folder must outlive the program started in it.
 */
#include "corvella/program_run.h"


#include <chrono>
#include <filesystem>
#include <thread>

#include "support/gnupg_fixture.h"
#include "support/run.h"

namespace zk::test {

namespace fs = std::filesystem;

ProgramFolder::ProgramFolder(const std::string &ini) : dir_("cv-run-") {
  for (const char *f : {"Corvella", "libzelkorw.so", "Corvella.html"})
    fs::copy_file(fs::path(ZK_DIST_DIR) / f, fs::path(dir_.path()) / f);
  fs::create_directory(dir_.file("bin"));
  // Recreates each link with the same target text; read_symlink throws if an entry is no link.
  for (const char *t : {"gpg", "bsdtar", "7za", "nkf"})
    fs::create_symlink(fs::read_symlink(fs::path(ZK_DIST_DIR) / "bin" / t), fs::path(dir_.path()) / "bin" / t);
  dir_.write("Corvella.ini", ini);
}

ProgramFolder::~ProgramFolder() {
  // The agent is ended here because dir_ is destroyed only after this body.
  if (fs::exists(dir_.file("conf"))) run({gpgconf_path(), "--homedir", dir_.file("conf"), "--kill", "gpg-agent"});
}

std::string ProgramFolder::log() const { return file_exists(file("test.log")) ? read_file(file("test.log")) : ""; }

namespace {

std::vector<std::string> program_environment(const ProgramFolder &folder, const std::vector<std::string> &extra) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ZK_CORVELLA_TEST_LOG=" + folder.file("test.log"),
                                  "ZK_MESSAGE_BOX_ANSWERS="};
  // The caller's entries come last so that they can override the defaults.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

}  // namespace

Started::Started(const ProgramFolder &folder, const std::vector<std::string> &args, const std::string &workdir,
                 const std::vector<std::string> &lead, const std::vector<std::string> &extra_env)
    : Spawned(command_behind(lead, folder.program(), args), program_environment(folder, extra_env), workdir) {}

bool log_shows(const ProgramFolder &folder, const std::string &text, int limit_ms) {
  // Counts only the sleeps, so slow log reads lengthen the wait.
  for (int t = 0; t < limit_ms; t += 20) {
    if (folder.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace zk::test
