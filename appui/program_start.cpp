#include "appui/program_start.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include "appui/pictures.h"
#include "appcommon/message_box.h"
#include "appcommon/profile.h"
#include "appcommon/stock_icons.h"
#include "zelkorw.h"

namespace corvella {

void open_logs(const zk::app::Locations &at, int debug) {
  if (debug != 0) {
    InitDebugError((at.writable + "debug.log").c_str());
    zk::app::set_settings_log(at.writable + "debug.log");
    zelkor_setstatuslog((at.writable + "gpgstatus.log").c_str());
  } else {
    InitDebugError("");
    zk::app::set_settings_log("");
    zelkor_setstatuslog("");
  }
}

bool prepare_application(const char *desktop_id, const std::string &folder) {
  // The window belongs to the installed desktop entry.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(desktop_id));
  QApplication::setWindowIcon(program_icon());
  // Message boxes and file dialogs show icons drawn at the screen's scale.
  zk::app::install_stock_icons();
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
  return zk::app::prepare_environment(folder);
}

}  // namespace corvella
