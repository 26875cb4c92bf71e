// The main() of a test program that drives Qt widgets: the offscreen
// platform unless QT_QPA_PLATFORM names another, GoogleTest's flags, one
// QApplication for the whole run.  The thread sanitizer's rules for Qt
// come with it (qt_main.cpp is linked into every program that calls it).
#ifndef ZK_TESTS_SUPPORT_QT_MAIN_H
#define ZK_TESTS_SUPPORT_QT_MAIN_H

namespace zk::test {

class MessageBoxes;

struct QtMainOptions {
  // A write to a closed pipe fails with EPIPE instead of ending the run.
  bool ignore_sigpipe = false;
  // The engine's message boxes of the whole run are recorded, not shown.
  bool record_boxes = false;
  // With record_boxes, set to the recorder while the tests run.
  MessageBoxes **boxes = nullptr;
};

// Runs every test of the program and returns the exit code of the run.
int qt_test_main(int argc, char **argv, const QtMainOptions &options = {});

}  // namespace zk::test

#endif
