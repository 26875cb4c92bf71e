// The thread sanitizer's rules for a test program that runs Qt.  Included
// by qt_main.cpp alone, which every Qt test program links through
// qt_test_main: the sanitizer looks the function up in the program itself.
//
// Qt (and GLib, whose event loop and allocator Qt's threads use) is not
// built with the thread sanitizer: its own pooled threads (which
// paint parts of the window's image) hand memory to the main thread
// through futex-based locks the sanitizer cannot see, so their
// allocations look like races.  Allocations and locks called from Qt's
// libraries are left out; every access of our own code stays checked, and
// our code hands data between threads only through std::mutex.
#ifndef ZK_TESTS_SUPPORT_QT_TSAN_RULES_H
#define ZK_TESTS_SUPPORT_QT_TSAN_RULES_H

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
#endif

#endif
