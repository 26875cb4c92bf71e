#include "CorvellaOp/editor.h"

#include <QTimer>

#include "CorvellaOp/option_dialog.h"
#include "CorvellaOp/strings.h"
#include "appcommon/instance.h"
#include "appcommon/message_box.h"
#include "appcommon/profile.h"
#include "appcommon/program_folder.h"
#include "appcommon/start_support.h"

namespace zk::op {

int run_editor(const EditorStart &start) {
  using zk::app::InstanceLock;
  std::optional<std::string> own = zk::app::instance_name(start.executable);
  if (!own) return 0;
  std::string folder = zk::app::folder_of(start.executable);
  std::optional<std::string> main_program = zk::app::instance_name(folder + "Corvella");
  if (!main_program) return 0;

  // No private folder for the locks: say so and end with 1.
  auto refuse = [] {
    int argc = 0;
    return zk::app::refuse_start("CorvellaOp", argc, nullptr);
  };
  // Another editor runs: end without a word and without raising it.
  InstanceLock own_lock;
  switch (own_lock.take(*own)) {
    case InstanceLock::Result::kTaken: break;
    case InstanceLock::Result::kBusy: return 0;
    case InstanceLock::Result::kFailed: return refuse();
  }
  // The main program runs: the setting must not change under it.  The lock
  // taken here keeps a main program started meanwhile from running.
  InstanceLock main_lock;
  switch (main_lock.take(*main_program)) {
    case InstanceLock::Result::kTaken: break;
    case InstanceLock::Result::kBusy:
      zk::app::message_box(text(kStrCloseCorvella), text(kStrErrorCaption), zk::app::kMbOk);
      return 0;
    case InstanceLock::Result::kFailed: return refuse();
  }

  std::optional<zk::app::Locations> at =
      start.installed ? zk::app::locate(folder, *start.installed) : zk::app::locate(folder);
  if (!at) {
    int argc = 0;
    return zk::app::refuse_user_folder("CorvellaOp", argc, nullptr);
  }
  // The main program's Language setting chooses the editor's language too.
  std::optional<std::string> language = at->read_string("Corvella.ini", "Corvella", "Language", "");
  choose_language(language ? language->c_str() : "");
  int debug = at->read_int("Corvella.ini", "Corvella", "debug", 0);
  OptionDialog dialog(at->writable + "Corvella.ini", debug);
  // Test hook: with ZK_CORVELLAOP_TEST_LOG naming a file, the editor
  // appends "ready", the dialog's title and its check box's text (tabs
  // between) once the dialog shows.
  QTimer::singleShot(0, &dialog, [&dialog] {
    zk::app::append_test_log("ZK_CORVELLAOP_TEST_LOG",
                             "ready\t" + dialog.windowTitle().toStdString() + "\t" + dialog.debug_log_text());
  });
  dialog.exec();
  return 0;
}

}  // namespace zk::op
