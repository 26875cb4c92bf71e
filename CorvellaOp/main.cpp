// CorvellaOp, the option editor: switches the main program's debug logs
// while the main program is closed.  The command line is not read.
#include <QApplication>

#include "CorvellaOp/editor.h"
#include "appcommon/args.h"
#include "appcommon/program_folder.h"
#include "appcommon/stock_icons.h"

int main(int argc, char **argv) {
  zk::app::Arguments args(argc, argv);
  std::optional<std::string> exe = zk::app::executable_path();
  if (!exe) return 0;
  QApplication app(args.qt_argc(), args.qt_argv());
  QApplication::setApplicationName(QStringLiteral("CorvellaOp"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.corvella.CorvellaOp"));
  zk::app::install_stock_icons();
  return zk::op::run_editor({*exe, std::nullopt});
}
