// Descriptors: ownership, close-on-exec pipes and files, SIGPIPE-free
// writes, the file-creation mask.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/fd.h"

namespace zk {

// Wraps the descriptor system calls so that callers see plain results: EINTR is retried around
// open, read, write and splice, and errno survives the cleanup. Pipes go straight into UniqueFd
// owners, while open_cloexec hands back a bare number that its caller must own. write_all and
// splice_some each hold a SigpipeGuard for the whole call and report EPIPE to it, so that it knows
// a signal is waiting to be consumed.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) {
    int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool make_pipe(UniqueFd &read_end, UniqueFd &write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

int open_cloexec(const char *path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {
// Blocks SIGPIPE on this thread for the lifetime of the guard; a SIGPIPE
// raised meanwhile is consumed before the old mask comes back, so a write
// to a pipe without reader only fails with EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the guard belongs to someone else; remembering it keeps the
    // destructor from swallowing it.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~SigpipeGuard() {
    int saved = errno;
    if (raised_ && !was_pending_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      timespec zero{0, 0};
      // The zero timeout makes this a poll: it takes the pending signal or fails at once, and only
      // EINTR repeats it. It must run before the old mask returns, or the signal could be
      // delivered then.
      while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  void raised() { raised_ = true; }

 private:
  sigset_t old_;
  bool was_pending_ = false;
  bool raised_ = false;
};
}  // namespace

bool write_all(int fd, const void *data, size_t n) {
  SigpipeGuard guard;
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      if (saved == EPIPE) guard.raised();
      errno = saved;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

long splice_some(int in, int out, size_t n) {
  SigpipeGuard guard;
  ssize_t r;
  do {
    r = ::splice(in, nullptr, out, nullptr, n, SPLICE_F_MOVE);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && errno == EPIPE) {
    guard.raised();
    errno = EPIPE;
  }
  return static_cast<long>(r);
}

long read_some(int fd, void *buf, size_t n) {
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

void ensure_std_fds() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int nul = ::open("/dev/null", O_RDWR);
    // open takes the lowest free number, so with 0 and 1 open and 2 closed it returns 2 itself,
    // and nothing needs duplicating or closing.
    if (nul >= 0 && nul != fd) {
      ::dup2(nul, fd);
      ::close(nul);
    }
  }
}

mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The value after "Umask:" is read in base 8, so "0022" gives 022; strtoul skips the blank
  // before it.
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

}  // namespace zk
