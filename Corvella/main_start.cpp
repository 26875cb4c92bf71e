// Corvella's start-up, in this order: the arguments kept from Qt, the
// instance name and its lock (a second start hands its arguments over and
// ends), the logs, the environment, the display labels, the window with
// the engine, the hand-over server, the own verbs, the message loop.

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <memory>
#include <string>
#include <vector>

#include "Corvella/formats.h"
#include "Corvella/main_window.h"
#include "Corvella/pictures.h"
#include "Corvella/settings.h"
#include "appcommon/args.h"
#include "appcommon/instance.h"
#include "appcommon/message_box.h"
#include "appcommon/program_folder.h"
#include "appcommon/start_support.h"
#include "zelkorw.h"

namespace {

// Test hook: with ZK_CORVELLA_TEST_LOG naming a file, the program appends
// "ready" once its window shows and one line per hand-over it receives
// ("handed", the working folder and each argument, separated by tabs).
void test_log(const std::string &line) { zk::app::append_test_log("ZK_CORVELLA_TEST_LOG", line); }

}  // namespace

int main(int argc, char **argv) {
  zk::app::Arguments args(argc, argv);

  std::optional<std::string> exe = zk::app::executable_path();
  if (!exe) return 0;
  std::optional<std::string> name = zk::app::instance_name(*exe);
  if (!name) return 0;
  const std::string folder = zk::app::folder_of(*exe);

  zk::app::InstanceLock lock;
  switch (lock.take(*name)) {
    case zk::app::InstanceLock::Result::kBusy:
      // Another instance runs: it takes the arguments (none: it only comes to the front).
      zk::app::hand_over(*name, args.list(), zk::app::current_folder());
      return 0;
    case zk::app::InstanceLock::Result::kFailed: return 0;
    case zk::app::InstanceLock::Result::kTaken: break;
  }

  std::optional<zk::app::Locations> at = zk::app::locate(folder);
  if (!at) return 0;
  if (corvella::read_debug(*at) != 0) {
    InitDebugError((at->writable + "debug.log").c_str());
    zelkor_setstatuslog((at->writable + "gpgstatus.log").c_str());
  } else {
    InitDebugError("");
    zelkor_setstatuslog("");
  }

  QApplication app(args.qt_argc(), args.qt_argv());
  // The window belongs to the installed desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.corvella.Corvella"));
  app.setWindowIcon(corvella::program_icon());
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  if (!zk::app::prepare_environment(folder)) return 0;

  corvella::load_display_labels();
  int rc = 0;
  {
    corvella::WindowSettings settings;
    std::unique_ptr<corvella::MainWindow> window;
    if (corvella::read_window_settings(*at, settings) != 0 ||
        corvella::MainWindow::create(settings, window) != 0) {
      corvella::free_display_labels();
      return 0;
    }
    zk::app::InstanceServer server;
    if (!server.listen(lock)) {
      corvella::free_display_labels();
      return 0;
    }
    corvella::MainWindow *w = window.get();
    QObject::connect(&server, &zk::app::InstanceServer::handed_over, w,
                     [w](const QList<QByteArray> &arguments, const QByteArray &working_folder) {
                       std::vector<std::string> list;
                       std::string line = "handed\t" + working_folder.toStdString();
                       for (const QByteArray &a : arguments) {
                         list.push_back(a.toStdString());
                         line += "\t" + list.back();
                       }
                       test_log(line);
                       zk::app::raise_window(w);
                       if (!list.empty()) w->post_verbs(std::move(list), working_folder.toStdString(), false);
                     });
    QObject::connect(w, &corvella::MainWindow::quit_requested, &app, &QApplication::quit);
    w->show();
    test_log("ready");
    if (!args.list().empty()) w->post_verbs(args.list(), zk::app::current_folder(), true);
    rc = app.exec();
  }
  corvella::free_display_labels();
  return rc;
}
