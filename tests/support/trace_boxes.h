// Keeps the error trace's message boxes off the terminal while a test
// runs, and records them so the test can see what was reported: the
// message-box recorder under the name the module tests use.
#ifndef ZK_TESTS_SUPPORT_TRACE_BOXES_H
#define ZK_TESTS_SUPPORT_TRACE_BOXES_H

#include "support/message_boxes.h"

namespace zk::test {

using TraceBoxes = MessageBoxes;

}  // namespace zk::test

#endif
