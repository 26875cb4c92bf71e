// A small program for the shared program library's tests, started as a real
// process.  Commands:
//   folder                 prints the program folder, then the instance name
//   args ARG...            copies the arguments, makes a QApplication from
//                          the program name alone, prints each argument as
//                          hex on a line, then "qt:" and Qt's view of them
//   qtargs ARG...          the same with the whole argv given to QApplication
//   lock NAME              takes the lock of NAME; prints "taken", "busy" or
//                          "failed"; when taken, waits until standard input ends
//   serve NAME [COUNT]     takes the lock, listens, prints "listening" and
//                          for each hand-over "got" and its arguments,
//                          "folder" and "token" (its activation token) as
//                          hex, one a line, then "end"; quits after
//                          COUNT hand-overs (default 1); with
//                          ZK_SERVE_SUMMARY set, "got N BYTES" (the number
//                          of arguments and their bytes) instead of them
//   handover NAME ARG...   hands ARG..., the working folder and the start's
//                          activation token to NAME;
//                          exit code 0 when taken, 1 when not; prints the
//                          milliseconds it took
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "appcommon/args.h"
#include "appcommon/activation.h"
#include "appcommon/instance.h"
#include "appcommon/program_folder.h"

namespace {

std::string hex(const char *data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void line(const std::string &text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

int wait_for_stdin_end() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  std::string command = argv[1];
  if (command == "folder") {
    auto folder = zk::app::program_folder();
    auto exe = zk::app::executable_path();
    auto name = exe ? zk::app::instance_name(*exe) : std::nullopt;
    line(folder ? *folder : "-");
    line(name ? *name : "-");
    return 0;
  }
  if (command == "args") {
    zk::app::Arguments args(argc, argv);
    QApplication app(args.qt_argc(), args.qt_argv());
    for (const std::string &a : args.list()) line(hex(a.data(), a.size()));
    line("qt:" + QCoreApplication::arguments().join(QChar(' ')).toStdString());
    line(std::string("rtl:") + (QApplication::layoutDirection() == Qt::RightToLeft ? "1" : "0"));
    return 0;
  }
  if (command == "qtargs") {
    // What Qt leaves of an argv it is given whole.
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) line(hex(argv[i], std::strlen(argv[i])));
    line(std::string("rtl:") + (QApplication::layoutDirection() == Qt::RightToLeft ? "1" : "0"));
    return 0;
  }
  if (argc < 3) return 2;
  std::string name = argv[2];
  if (command == "lock") {
    zk::app::InstanceLock lock;
    auto r = lock.take(name);
    line(r == zk::app::InstanceLock::Result::kTaken ? "taken" : r == zk::app::InstanceLock::Result::kBusy ? "busy" : "failed");
    return r == zk::app::InstanceLock::Result::kTaken ? wait_for_stdin_end() : 0;
  }
  if (command == "serve") {
    int count = argc > 3 ? std::atoi(argv[3]) : 1;
    zk::app::InstanceLock lock;
    if (lock.take(name) != zk::app::InstanceLock::Result::kTaken) {
      line("not taken");
      return 1;
    }
    line("taken");
    // A late start of the server: hand-overs sent meanwhile must wait.
    if (const char *delay = std::getenv("ZK_SERVE_DELAY_MS")) ::usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
    int argc_qt = 1;
    QCoreApplication app(argc_qt, argv);
    zk::app::InstanceServer server;
    if (!server.listen(lock)) {
      line("cannot listen");
      return 1;
    }
    line("listening");
    int seen = 0;
    const bool summary = std::getenv("ZK_SERVE_SUMMARY") != nullptr;
    QObject::connect(&server, &zk::app::InstanceServer::handed_over,
                     [&](const QList<QByteArray> &arguments, const QByteArray &folder, const QByteArray &token) {
                       if (summary) {
                         qsizetype bytes = 0;
                         for (const QByteArray &a : arguments) bytes += a.size();
                         line("got " + std::to_string(arguments.size()) + " " + std::to_string(bytes));
                       } else {
                         line("got " + std::to_string(arguments.size()));
                         for (const QByteArray &a : arguments)
                           line(hex(a.constData(), static_cast<std::size_t>(a.size())));
                       }
                       line("folder " + hex(folder.constData(), static_cast<std::size_t>(folder.size())));
                       line("token " + hex(token.constData(), static_cast<std::size_t>(token.size())));
                       if (++seen == count) QTimer::singleShot(0, &app, &QCoreApplication::quit);
                     });
    int rc = app.exec();
    line("end");
    return rc;
  }
  if (command == "handover") {
    std::vector<std::string> arguments(argv + 3, argv + argc);
    auto start = std::chrono::steady_clock::now();
    bool ok = zk::app::hand_over(name, arguments, zk::app::current_folder(), zk::app::start_activation_token());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    line("ms " + std::to_string(ms));
    return ok ? 0 : 1;
  }
  return 2;
}
