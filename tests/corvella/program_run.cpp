#include "corvella/program_run.h"

#include <signal.h>
#include <sys/wait.h>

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
  for (const char *t : {"gpg", "bsdtar", "7za", "nkf"})
    fs::create_symlink(fs::read_symlink(fs::path(ZK_DIST_DIR) / "bin" / t), fs::path(dir_.path()) / "bin" / t);
  dir_.write("Corvella.ini", ini);
}

ProgramFolder::~ProgramFolder() {
  if (fs::exists(dir_.file("conf"))) run({gpgconf_path(), "--homedir", dir_.file("conf"), "--kill", "gpg-agent"});
}

std::string ProgramFolder::log() const { return file_exists(file("test.log")) ? read_file(file("test.log")) : ""; }

Started::Started(const ProgramFolder &folder, const std::vector<std::string> &args, const std::string &workdir,
                 const std::vector<std::string> &lead, const std::vector<std::string> &extra_env) {
  std::vector<std::string> argv = lead;
  argv.push_back(folder.program());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "ZK_CORVELLA_TEST_LOG=" + folder.file("test.log"),
                                  "ZK_MESSAGE_BOX_ANSWERS="};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  pid_ = spawn(argv, env, workdir);
}

Started::~Started() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    wait(5000);
  }
}

int Started::wait(int limit_ms) {
  for (int t = 0; t < limit_ms; t += 20) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool Started::running() {
  int status = 0;
  return !exited_ && ::waitpid(pid_, &status, WNOHANG) == 0;
}

bool log_shows(const ProgramFolder &folder, const std::string &text, int limit_ms) {
  for (int t = 0; t < limit_ms; t += 20) {
    if (folder.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace zk::test
