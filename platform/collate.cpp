// Locale collation with byte order breaking ties.
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zk {
namespace {

// Folds single-byte ASCII letters; bytes of multibyte characters (a
// Shift_JIS trail byte may look like a letter) stay as they are.
std::string fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    int n = char_len(out.c_str() + i);
    if (n <= 0) n = 1;
    if (n == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += static_cast<size_t>(n);
  }
  return out;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int collate(std::string_view a, std::string_view b, bool ignore_case) {
  std::string x = ignore_case ? fold(a) : std::string(a);
  std::string y = ignore_case ? fold(b) : std::string(b);
  int c = sign(std::strcoll(x.c_str(), y.c_str()));
  if (c != 0) return c;
  return sign(x.compare(y));
}

}  // namespace zk
