// Small pieces of the programs' start-up: the test log a program writes
// when a test names one, and bringing the program's window forward when a
// second start asks for it.
#ifndef ZK_APPCOMMON_START_SUPPORT_H
#define ZK_APPCOMMON_START_SUPPORT_H

#include <string>

class QWidget;

namespace zk::app {

// Appends line and a newline to the file named by the environment variable
// env_name (created with mode 0600); nothing when the variable is unset or
// empty, or the file cannot be opened.
void append_test_log(const char *env_name, const std::string &line);

// Brings window forward, or the modal dialog open over it; a minimised
// window is shown again first.
void raise_window(QWidget *window);

}  // namespace zk::app

#endif  // ZK_APPCOMMON_START_SUPPORT_H
