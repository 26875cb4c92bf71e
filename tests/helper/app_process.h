// A program started in the background for the shared program library's
// tests: its standard input is a pipe the test holds (closing it tells
// app_child's "lock" to end), its standard output is read line by line.
// The destructor kills and reaps it.
#ifndef ZK_TESTS_HELPER_APP_PROCESS_H
#define ZK_TESTS_HELPER_APP_PROCESS_H

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run.h"

namespace zk::test {

class AppProcess {
 public:
  // Starts argv with env ("NAME=VALUE" set, "NAME" removed, as
  // merged_environment) on top of ours;
  // standard error goes to the test's.
  AppProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
             const std::string &workdir = "") {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> environment = merged_environment(env);
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~AppProcess() {
    kill(SIGKILL);
    wait();
    close_input();
    if (stdout_ >= 0) ::close(stdout_);
  }
  AppProcess(const AppProcess &) = delete;
  AppProcess &operator=(const AppProcess &) = delete;

  pid_t pid() const { return pid_; }
  // The next line of its output without the line end; "" with a failure
  // when none comes within limit.
  std::string line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{stdout_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "no line from process " << pid_ << " (have \"" << buffer_ << "\")";
    return {};
  }
  // The rest of its output until it closes standard output.
  std::string rest() {
    std::string out = buffer_;
    buffer_.clear();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(stdout_, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  void close_input() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void kill(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
  }
  // True while it runs (not yet ended and reaped).
  bool running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  // The exit code once it has ended (-1 after a signal); waits at most limit.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (pid_ <= 0) return -2;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reaped_) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "process " << pid_ << " did not end";
        return -2;
      }
      ::usleep(5000);
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
  bool reaped_ = false;
  int code_ = -2;
};

}  // namespace zk::test

#endif
