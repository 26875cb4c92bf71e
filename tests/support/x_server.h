// An X server of a test's own: Xvfb on a display it picks free itself.
#ifndef ZK_TESTS_SUPPORT_X_SERVER_H
#define ZK_TESTS_SUPPORT_X_SERVER_H

#include <sys/types.h>

#include <string>

namespace zk::test {

// Starts Xvfb with one screen of width x height (24 bits), no TCP, and
// waits up to 20 s for the display number it reports; the destructor
// ends it (SIGTERM, then SIGKILL after two seconds) and reaps it.
class XServer {
 public:
  explicit XServer(int width = 1024, int height = 768);
  ~XServer();
  XServer(const XServer &) = delete;
  XServer &operator=(const XServer &) = delete;
  // ":N", or "" when Xvfb did not start.
  const std::string &name() const { return name_; }
  bool started() const { return !name_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace zk::test

#endif
