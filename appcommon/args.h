// The program's own arguments, kept away from Qt.  Qt's application
// object removes the options it knows ("-reverse", "-style X", "-platform
// X", ...) from argv and acts on them, which would change the verbs of a
// command line; so the arguments are copied before it exists and Qt is
// given the program name alone.
//
//   int main(int argc, char **argv) {
//     zk::app::Arguments args(argc, argv);
//     QApplication app(args.qt_argc(), args.qt_argv());
//     ... args.list() ...
#ifndef ZK_APPCOMMON_ARGS_H
#define ZK_APPCOMMON_ARGS_H

#include <string>
#include <vector>

namespace zk::app {

class Arguments {
 public:
  // Copies argv[0] and the arguments after it, exactly as given.
  Arguments(int argc, char **argv);
  Arguments(const Arguments &) = delete;
  Arguments &operator=(const Arguments &) = delete;

  // The program name as started (argv[0]; "" when there was none).
  const std::string &program() const { return program_; }
  // The arguments after the program name.
  const std::vector<std::string> &list() const { return list_; }
  // The argc and argv to give QApplication: the program name alone.  Both
  // live as long as this object, as QApplication requires.
  int &qt_argc() { return qt_argc_; }
  char **qt_argv() { return qt_argv_; }

 private:
  std::string program_;
  std::vector<std::string> list_;
  std::string qt_name_;
  int qt_argc_ = 1;
  char *qt_argv_[2] = {nullptr, nullptr};
};

}  // namespace zk::app

#endif
