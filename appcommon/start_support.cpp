// The instance, the test log and the raising of the window.
#include "appcommon/start_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "appcommon/program_folder.h"
#include "platform/fd.h"

namespace zk::app {

// The lock is tried before anything is handed over, and only a busy lock leads to hand_over; a
// failed one just ends this start. folder is written only when the result is true.
bool begin_instance(InstanceLock &lock, const std::vector<std::string> &arguments,
                    const std::string &working_folder, std::string &folder) {
  std::optional<std::string> exe = executable_path();
  if (!exe) return false;
  std::optional<std::string> name = instance_name(*exe);
  if (!name) return false;
  switch (lock.take(*name)) {
    case InstanceLock::Result::kBusy:
      hand_over(*name, arguments, working_folder);
      return false;
    case InstanceLock::Result::kFailed: return false;
    case InstanceLock::Result::kTaken: break;
  }
  folder = folder_of(*exe);
  return true;
}

void append_test_log(const char *env_name, const std::string &line) {
  const char *path = std::getenv(env_name);
  if (!path || !*path) return;
  UniqueFd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
  // The newline joins the text first so that both go out in one appending write, and another
  // process's line does not land between them.
  const std::string text = line + "\n";
  ssize_t ignored = ::write(fd.get(), text.data(), text.size());
  (void)ignored;
}

void raise_window(QWidget *window) {
  if (window->isMinimized()) window->showNormal();
  // A modal dialog blocks input to the window behind it, so the dialog is what must get the focus.
  QWidget *front = QApplication::activeModalWidget();
  if (!front) front = window;
  front->raise();
  front->activateWindow();
}

}  // namespace zk::app
