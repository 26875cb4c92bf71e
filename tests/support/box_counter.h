// Counts the engine's error boxes, so a test can tell a traced failure
// from an untraced one, and keeps them off the screen.
#ifndef ZK_TESTS_SUPPORT_BOX_COUNTER_H
#define ZK_TESTS_SUPPORT_BOX_COUNTER_H

#include "zelkorw.h"

namespace zk::test {

// While it lives every box is counted and answered with OK; the trace is
// re-armed at both ends.
struct BoxCounter {
  int boxes = 0;
  BoxCounter() {
    ResetDebugError();
    zelkorw_set_message_box(
        [](void *ctx, const char *, const char *, unsigned) {
          ++static_cast<BoxCounter *>(ctx)->boxes;
          return ZK_IDOK;
        },
        this);
  }
  BoxCounter(const BoxCounter &) = delete;
  BoxCounter &operator=(const BoxCounter &) = delete;
  ~BoxCounter() {
    zelkorw_set_message_box(nullptr, nullptr);
    ResetDebugError();
  }
};

}  // namespace zk::test

#endif
