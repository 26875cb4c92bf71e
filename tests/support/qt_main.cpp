/*
 * Prepares the process before the tests and keeps one QApplication, with an optional message box
 * recorder, alive around the whole run.
 */
#include "support/qt_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "support/message_boxes.h"
#include "support/qt_tsan_rules.h"

namespace zk::test {

int qt_test_main(int argc, char **argv, const QtMainOptions &options) {
  // Must precede the QApplication, which reads the variable when it is built.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (options.ignore_sigpipe) ::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  std::optional<MessageBoxes> boxes;
  if (options.record_boxes) {
    boxes.emplace();
    if (options.boxes) *options.boxes = &*boxes;
  }
  int rc = RUN_ALL_TESTS();
  if (options.boxes) *options.boxes = nullptr;
  return rc;
}

}  // namespace zk::test
