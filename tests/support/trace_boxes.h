// Keeps the error trace's message boxes off the terminal while a test
// runs, and records them so the test can see what was reported.
#ifndef ZK_TESTS_SUPPORT_TRACE_BOXES_H
#define ZK_TESTS_SUPPORT_TRACE_BOXES_H

#include <mutex>
#include <string>
#include <vector>

namespace zk::test {

class TraceBoxes {
 public:
  // Installs the recorder and re-arms the trace.
  TraceBoxes();
  // Re-arms the trace and restores the default box.
  ~TraceBoxes();
  TraceBoxes(const TraceBoxes &) = delete;
  TraceBoxes &operator=(const TraceBoxes &) = delete;

  // The texts shown so far, in order.
  std::vector<std::string> texts() const;
  size_t count() const;

 private:
  static int record(void *self, const char *text, const char *caption, unsigned type);
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace zk::test

#endif
