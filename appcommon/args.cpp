/*
 * Copies the arguments into owned strings and gives Qt a separate, writable copy of the name.
 */
#include "appcommon/args.h"

namespace zk::app {

Arguments::Arguments(int argc, char **argv) {
  if (argc > 0 && argv && argv[0]) program_ = argv[0];
  for (int i = 1; i < argc && argv && argv[i]; ++i) list_.emplace_back(argv[i]);
  qt_name_ = program_.empty() ? std::string("Corvella") : program_;
  qt_argv_[0] = qt_name_.data();
}

}  // namespace zk::app
