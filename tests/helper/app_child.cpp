// A small program for the shared program library's tests, started as a real
// process.  Commands:
//   folder                 prints the program folder, then the instance name
//   args ARG...            copies the arguments, makes a QApplication from
//                          the program name alone, prints each argument as
//                          hex on a line, then "qt:" and Qt's view of them
//   qtargs ARG...          the same with the whole argv given to QApplication
#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "appcommon/args.h"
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
  return 2;
}
