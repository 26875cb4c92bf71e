// One owned descriptor of the shared program library, closed when it goes.
#ifndef ZK_APPCOMMON_UNIQUE_FD_H
#define ZK_APPCOMMON_UNIQUE_FD_H

#include <utility>

namespace zk::app {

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

// Writes all of data, restarting on EINTR; false with errno on failure.
bool write_all(int fd, const void *data, unsigned long n);

}  // namespace zk::app

#endif
