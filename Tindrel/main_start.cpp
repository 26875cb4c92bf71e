// Tindrel's start-up, in this order: the arguments kept from Qt (and
// never read), the instance name and its lock (a second start only
// brings the running window to the front and ends), the logs, the
// environment, the display labels, the window with the engine, the
// activation server, the message loop.

#include <QApplication>
#include <QDir>
#include <QByteArray>
#include <QList>
#include <memory>
#include <string>

#include "appui/language.h"
#include "appui/program_start.h"
#include "Tindrel/formats.h"
#include "Tindrel/main_window.h"
#include "Tindrel/settings.h"
#include "appcommon/args.h"
#include "appcommon/instance.h"
#include "appcommon/program_folder.h"
#include "appcommon/start_support.h"

namespace {

// Test hook: with ZK_TINDREL_TEST_LOG naming a file, the program appends
// "ready" once its window shows and "activated" with the number of
// arguments it was handed each time a second start brings it forward.
void test_log(const std::string &line) { zk::app::append_test_log("ZK_TINDREL_TEST_LOG", line); }

}  // namespace

int main(int argc, char **argv) {
  // Qt is given the program name alone; the companion's own arguments
  // are never read.
  zk::app::Arguments args(argc, argv);

  // A second start only brings the running companion to the front:
  // nothing is handed over.
  zk::app::InstanceLock lock;
  std::string folder;
  switch (zk::app::begin_instance(lock, {}, "", folder, "org.corvella.Tindrel")) {
    case zk::app::Begin::kRun: break;
    case zk::app::Begin::kHandedOver: return 0;
    case zk::app::Begin::kRefused: return zk::app::refuse_start("Tindrel", args.qt_argc(), args.qt_argv());
  }

  std::optional<zk::app::Locations> at = tindrel::locate(folder);
  if (!at) return zk::app::refuse_user_folder("Tindrel", args.qt_argc(), args.qt_argv());
  corvella::open_logs(*at, tindrel::read_debug(*at));

  QApplication app(args.qt_argc(), args.qt_argv());
  corvella::choose_language(*at, tindrel::kIniName, tindrel::kSection);
  if (!corvella::prepare_application("org.corvella.Tindrel", folder)) return 0;

  // Started from its unpacked folder (a file manager's launcher), the
  // file dialogs would open among the program's own files: they start in
  // the user's home instead.
  QString own = QString::fromLocal8Bit(folder.c_str());
  if (!own.endsWith(u'/')) own += u'/';
  if ((QDir::currentPath() + u'/').startsWith(own)) QDir::setCurrent(QDir::homePath());

  tindrel::load_display_labels();
  int rc = 0;
  {
    tindrel::Settings settings;
    std::unique_ptr<tindrel::MainWindow> window;
    if (tindrel::read_settings(*at, settings) != 0 || tindrel::MainWindow::create(settings, window) != 0) {
      tindrel::free_display_labels();
      return 0;
    }
    zk::app::InstanceServer server;
    if (!server.listen(lock)) {
      tindrel::free_display_labels();
      return 0;
    }
    tindrel::MainWindow *w = window.get();
    QObject::connect(&server, &zk::app::InstanceServer::handed_over, w,
                     [w](const QList<QByteArray> &arguments, const QByteArray &, const QByteArray &token) {
                       test_log("activated\t" + std::to_string(arguments.size()));
                       zk::app::raise_window(w, token);
                     });
    w->show();
    test_log("ready");
    rc = app.exec();
  }
  tindrel::free_display_labels();
  return rc;
}
