/*
 * Closes owned descriptors without disturbing errno, and repeats short writes until the whole
 * buffer is out.
 */
#include "appcommon/unique_fd.h"

#include <cerrno>
#include <unistd.h>

namespace zk::app {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) {
    // close may overwrite an errno the caller has yet to report.
    int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool write_all(int fd, const void *data, unsigned long n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<unsigned long>(w);
  }
  return true;
}

}  // namespace zk::app
