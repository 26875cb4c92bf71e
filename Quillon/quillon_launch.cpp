// The runner of the context menu: the command line split by the Windows
// rules into argv, argv[0] executed directly (never a shell), detached.
//
// A middle child forks the program and ends at once; we reap it, and the
// program, orphaned, is reaped by the system when it ends.  A failed exec
// is reported through a close-on-exec pipe as the errno value.  Between
// fork and exec only async-signal-safe calls are made: the host may run
// threads.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "Quillon/quillon_internal.h"
#include "util/argv.h"

extern char **environ;

namespace quillon {
namespace {

// Owns one descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// Blocks every signal for the fork, so that no handler of the host runs
// in a child; the mask comes back when the scope ends.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

 private:
  sigset_t old_;
};

void report_and_exit(int fd, int err) {
  ssize_t ignored = ::write(fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Every descriptor from 3 on is closed except keep, which is close-on-exec
// and reports a failed exec.
void close_others(int keep, int limit) {
  if (keep > 3 && ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) != 0)
    for (int fd = 3; fd < keep; ++fd) ::close(fd);
  if (::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) != 0)
    for (int fd = keep + 1; fd < limit; ++fd) ::close(fd);
}

[[noreturn]] void exec_program(char *const *argv, int report_fd, int fd_limit) {
  ::setsid();
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The report pipe may sit below 3 when the host runs without standard
  // handles; close-on-exec keeps it from the program either way.
  close_others(report_fd < 3 ? 2 : report_fd, fd_limit);
  ::execve(argv[0], argv, environ);
  report_and_exit(report_fd, errno);
  _exit(127);
}

}  // namespace

HRESULT hresult_from_errno(int err) {
  uint32_t e;
  switch (err) {
    case 0: return S_OK;
    case ENOENT: e = 2; break;
    case ENOTDIR: e = 3; break;
    case EACCES:
    case EPERM: e = 5; break;
    case ENOMEM:
    case EAGAIN: e = 14; break;
    case EINVAL: e = 87; break;
    case ENOEXEC: e = 193; break;  // ERROR_BAD_EXE_FORMAT
    case ENAMETOOLONG:
    case E2BIG: e = 206; break;
    case ETXTBSY: e = 32; break;
    case ELOOP: e = 1921; break;
    default: e = 31; break;
  }
  return hresult_from_win32(e);
}

HRESULT launch_detached(const std::string &line) {
  std::vector<std::string> args = zk::split_windows(line);
  if (args.empty() || args[0].empty()) return E_INVALIDARG;
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  struct rlimit lim{};
  int fd_limit = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
                         lim.rlim_cur < 65536
                     ? static_cast<int>(lim.rlim_cur)
                     : 65536;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return hresult_from_errno(errno);
  Fd reader(ends[0]), writer(ends[1]);

  pid_t middle;
  int fork_err = 0;
  {
    SignalsBlocked blocked;
    middle = ::fork();
    if (middle == 0) {
      pid_t program = ::fork();
      if (program < 0) report_and_exit(writer.get(), errno);
      if (program == 0) exec_program(argv.data(), writer.get(), fd_limit);
      _exit(0);
    }
    if (middle < 0) fork_err = errno;
  }
  writer.reset();
  if (middle < 0) return hresult_from_errno(fork_err);
  // The middle child ends at once.  A host that ignores SIGCHLD, or reaps
  // every child itself, makes this ECHILD: the pipe still tells.
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  int child_err = 0;
  size_t got = 0;
  while (got < sizeof child_err) {
    ssize_t n = ::read(reader.get(), reinterpret_cast<char *>(&child_err) + got, sizeof child_err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) return S_OK;  // the pipe closed on exec: the program runs
  if (got < sizeof child_err) return hresult_from_win32(31);
  return hresult_from_errno(child_err);
}

}  // namespace quillon
