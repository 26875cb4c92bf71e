// Corvella's start-up: the settings, the window and the message loop.
#include <QApplication>
#include <memory>
#include <string>
#include <unistd.h>

#include "Corvella/formats.h"
#include "Corvella/main_window.h"

// Derives the tool and home paths from the folder of the running executable: /opt/c/Corvella gives
// the folder /opt/c/ and gpg at /opt/c/bin/gpg.
int main(int argc, char **argv) {
  char self[4096];
  // readlink writes no terminator, so the string is built from the returned length n.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 0;
  std::string exe(self, static_cast<size_t>(n));
  std::string folder = exe.substr(0, exe.rfind('/') + 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Qt is told of one argument only, so it does not interpret the verbs already copied to args.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  corvella::load_display_labels();
  corvella::WindowSettings s;
  s.program_folder = folder;
  s.gpg = folder + "bin/gpg";
  s.homedir = folder + "conf";
  s.tar = folder + "bin/bsdtar";
  s.sevenzip = folder + "bin/7za";
  s.nkf = folder + "bin/nkf";
  s.companion_conf = folder + "Tindrel/conf";
  std::unique_ptr<corvella::MainWindow> window;
  if (corvella::MainWindow::create(s, window) != 0) return 0;
  QObject::connect(window.get(), &corvella::MainWindow::quit_requested, &app, &QApplication::quit);
  window->show();
  char cwd[4096];
  if (!args.empty()) window->post_verbs(args, ::getcwd(cwd, sizeof cwd) ? cwd : "", true);
  int rc = app.exec();
  // The window goes first, because widgets must not outlive the QApplication.
  window.reset();
  corvella::free_display_labels();
  return rc;
}
