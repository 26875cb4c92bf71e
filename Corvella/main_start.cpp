// Corvella's start-up, in this order: the arguments kept from Qt, the
// instance name and its lock (a second start hands its arguments over and
// ends), the logs, the environment, the display labels, the window with
// the engine, the hand-over server, the own verbs, the message loop.

#include <QApplication>
#include <QTimer>
#include <QByteArray>
#include <QList>
#include <memory>
#include <string>
#include <vector>

#include "Corvella/formats.h"
#include "Corvella/main_window.h"
#include "appui/language.h"
#include "appui/program_start.h"
#include "Corvella/settings.h"
#include "appcommon/args.h"
#include "appcommon/instance.h"
#include "appcommon/program_folder.h"
#include "appcommon/start_support.h"

namespace {

// Test hook: with ZK_CORVELLA_TEST_LOG naming a file, the program appends
// "ready" once its window shows, "exposed" and the platform's name once
// the window is first exposed (mapped by the compositor), and one line
// per hand-over it receives ("handed", the working folder and each
// argument, separated by tabs), followed by "forward" and the activation
// token when a handed-over token was given to the platform.
void test_log(const std::string &line) { zk::app::append_test_log("ZK_CORVELLA_TEST_LOG", line); }

}  // namespace

int main(int argc, char **argv) {
  zk::app::Arguments args(argc, argv);

  // A second start hands its arguments to the running instance (none: it
  // only comes to the front).
  zk::app::InstanceLock lock;
  std::string folder;
  switch (zk::app::begin_instance(lock, args.list(), zk::app::current_folder(), folder,
                                 "org.corvella.Corvella")) {
    case zk::app::Begin::kRun: break;
    case zk::app::Begin::kHandedOver: return 0;
    case zk::app::Begin::kRefused: return zk::app::refuse_start("Corvella", args.qt_argc(), args.qt_argv());
  }

  std::optional<zk::app::Locations> at = zk::app::locate(folder);
  if (!at) return zk::app::refuse_user_folder("Corvella", args.qt_argc(), args.qt_argv());
  corvella::open_logs(*at, corvella::read_debug(*at));

  QApplication app(args.qt_argc(), args.qt_argv());
  corvella::choose_language(*at, corvella::kIniName, corvella::kSection);
  if (!corvella::prepare_application("org.corvella.Corvella", folder)) return 0;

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
                     [w](const QList<QByteArray> &arguments, const QByteArray &working_folder,
                         const QByteArray &token) {
                       std::vector<std::string> list;
                       std::string line = "handed\t" + working_folder.toStdString();
                       for (const QByteArray &a : arguments) {
                         list.push_back(a.toStdString());
                         line += "\t" + list.back();
                       }
                       test_log(line);
                       if (zk::app::raise_window(w, token)) test_log("forward\t" + token.toStdString());
                       if (!list.empty()) w->post_verbs(std::move(list), working_folder.toStdString(), false);
                     });
    QObject::connect(w, &corvella::MainWindow::quit_requested, &app, &QApplication::quit);
    w->show();
    test_log("ready");
    zk::app::on_first_expose(w, [] { test_log("exposed\t" + QGuiApplication::platformName().toStdString()); });
    if (!args.list().empty())
      w->post_verbs(args.list(), zk::app::current_folder(), true);
    else
      QTimer::singleShot(0, w, [w] {
        w->offer_thunar_menu();
        w->offer_key_pair();
        w->remind_expiry();
      });
    rc = app.exec();
  }
  corvella::free_display_labels();
  return rc;
}
