// Descriptors: one owned descriptor, close-on-exec pipes and files,
// writes that never raise SIGPIPE, reads restarted on EINTR, and the
// file-creation mask.  Used by the
// engine and by the programs' shared library alike.
#ifndef ZK_PLATFORM_FD_H
#define ZK_PLATFORM_FD_H

#include <sys/types.h>

#include <cstddef>
#include <utility>

namespace zk {

// Owns one descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
  UniqueFd &operator=(UniqueFd &&o) noexcept {
    reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (errno kept) and holds fd instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A close-on-exec pipe; false with errno set on failure.
bool make_pipe(UniqueFd &read_end, UniqueFd &write_end);
// Opens a file close-on-exec; -1 with errno set on failure.
int open_cloexec(const char *path, int flags, int mode = 0600);
// Writes all of data; never raises SIGPIPE (EPIPE comes back as false).
bool write_all(int fd, const void *data, size_t n);
// One read, restarted on EINTR; -1 with errno on failure.
long read_some(int fd, void *buf, size_t n);
// Moves up to n bytes from the pipe in to out inside the kernel (one
// splice, restarted on EINTR); never raises SIGPIPE.  0 at the end of in;
// -1 with errno on failure (EINVAL: out cannot take a splice).
long splice_some(int in, int out, size_t n);
// Makes sure descriptors 0, 1 and 2 are open (on the null device when not),
// so that no pipe of ours can land on a standard number.
void ensure_std_fds();
// The process's file-creation mask, read without changing it (022 when
// the kernel does not say).
mode_t current_umask();

}  // namespace zk

#endif  // ZK_PLATFORM_FD_H
