// Small pieces of the programs' start-up: the one running instance, the
// test log a program writes when a test names one, and bringing the
// program's window forward when a second start asks for it.
#ifndef ZK_APPCOMMON_START_SUPPORT_H
#define ZK_APPCOMMON_START_SUPPORT_H

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "appcommon/instance.h"

class QWidget;

namespace zk::app {

// What a start does after begin_instance.
enum class Begin {
  kRun,         // the lock is held: this start runs
  kHandedOver,  // another instance runs and was handed the arguments: end with 0
  kRefused,     // no safe lock can be had: say so (refuse_start) and end with 1
};

// The instance of the running program: its own path names the instance
// and gives the program folder (into folder, ending in "/"), and lock is
// taken.  Another instance running is handed arguments, working_folder and
// this start's activation token (start_activation_token for app_id, the
// program's desktop entry name), so that its window may come forward.
Begin begin_instance(InstanceLock &lock, const std::vector<std::string> &arguments,
                     const std::string &working_folder, std::string &folder, const char *app_id = nullptr);

// Tells the user that program cannot start because no private folder for
// its lock exists (a message box; an application object is made for it
// when none exists yet) and returns the exit code 1.
int refuse_start(const char *program, int &argc, char **argv);

// Tells the user that program cannot start because the per-user folder
// of the installed mode cannot be made (a message box naming it; an
// application object is made for it when none exists yet) and returns the
// exit code 1.
int refuse_user_folder(const char *program, int &argc, char **argv);

// Appends line and a newline to the file named by the environment variable
// env_name (created with mode 0600); nothing when the variable is unset or
// empty, or the file cannot be opened.
void append_test_log(const char *env_name, const std::string &line);

// Brings window forward, or the modal dialog open over it; a minimised
// window is shown again first.  Under Wayland a valid activation_token
// (handed over by a second start) is the compositor's permission for it:
// it is given to the platform for this one activation and taken out of
// the environment again, so that no child process inherits it.  Under
// X11 the token plays no part.
// true when the token was given to the platform.
bool raise_window(QWidget *window, const QByteArray &activation_token = {});

// Calls then once, when window's native window is first exposed (under
// Wayland: once the compositor has configured it and it can be drawn);
// window has been shown.
void on_first_expose(QWidget *window, std::function<void()> then);

}  // namespace zk::app

#endif  // ZK_APPCOMMON_START_SUPPORT_H
