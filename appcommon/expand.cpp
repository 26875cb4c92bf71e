// "%NAME%" expansion.
#include "appcommon/expand.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "appcommon/profile.h"

// Copies the text from left to right and replaces each closed pair of percent signs whose inner
// name variable() finds; other pairs are copied unchanged. Substituted values go straight to the
// output and are not scanned again, so percent signs inside a value stay as they are.
extern char **environ;

namespace zk::app {
namespace {

// The value of the variable name, or null when none is set.
const char *variable(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  std::string exact(name);
  if (const char *value = std::getenv(exact.c_str())) return value;
  // getenv compares the exact case, so this walk runs only after it misses; the first entry that
  // matches wins.
  for (char **entry = environ; entry && *entry; ++entry) {
    const char *eq = std::strchr(*entry, '=');
    if (eq && static_cast<std::size_t>(eq - *entry) == name.size() &&
        strncasecmp(*entry, name.data(), name.size()) == 0)
      return eq + 1;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> expand(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('%', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    if (const char *value = variable(text.substr(open + 1, close - open - 1)))
      out.append(value);
    else
      out.append(text.substr(open, close - open + 1));
    // The closing sign cannot open another pair: with x unset, "%x%HOME%" leaves "HOME%" as plain
    // text.
    pos = close + 1;
    if (out.size() >= kMaxPath) return std::nullopt;
  }
  if (out.size() >= kMaxPath) return std::nullopt;
  return out;
}

}  // namespace zk::app
