// Small pieces of the programs' start-up: the one running instance, the
// test log a program writes when a test names one, and bringing the
// program's window forward when a second start asks for it.
#ifndef ZK_APPCOMMON_START_SUPPORT_H
#define ZK_APPCOMMON_START_SUPPORT_H

#include <string>
#include <vector>

#include "appcommon/instance.h"

class QWidget;

namespace zk::app {

// The instance of the running program: its own path names the instance
// and gives the program folder (into folder, ending in "/"), and lock is
// taken.  False when this start must end: another instance runs (it is
// handed arguments and working_folder) or no lock can be had.
bool begin_instance(InstanceLock &lock, const std::vector<std::string> &arguments,
                    const std::string &working_folder, std::string &folder);

// Appends line and a newline to the file named by the environment variable
// env_name (created with mode 0600); nothing when the variable is unset or
// empty, or the file cannot be opened.
void append_test_log(const char *env_name, const std::string &line);

// Brings window forward, or the modal dialog open over it; a minimised
// window is shown again first.
void raise_window(QWidget *window);

}  // namespace zk::app

#endif  // ZK_APPCOMMON_START_SUPPORT_H
