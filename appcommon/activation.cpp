// The activation token of a start.
#include "appcommon/activation.h"

#include <cstdlib>

#include "appcommon/instance.h"

namespace zk::app {

std::string start_activation_token() {
  const char *given = std::getenv("XDG_ACTIVATION_TOKEN");
  if (given && valid_activation_token(given)) return given;
  return {};
}

}  // namespace zk::app
