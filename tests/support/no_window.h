// Runs engine calls that must not show a window.
#ifndef ZK_TESTS_SUPPORT_NO_WINDOW_H
#define ZK_TESTS_SUPPORT_NO_WINDOW_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zk::test {

// Calls fn, which must show no window at all: a window that appears is
// closed and fails the test.
template <typename Fn>
auto without_window(Fn fn) {
  bool appeared = false;
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      appeared = true;
      w->close();
    }
  });
  timer.start();
  auto result = fn();
  EXPECT_FALSE(appeared) << "a window appeared";
  return result;
}

}  // namespace zk::test

#endif
