// Locale-ordered comparison.
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/util.h"

namespace {
// Hands string pairs to zk::collate, whose last argument is true for the two i forms. The counted
// forms first cut both sides to at most n bytes; a negative n keeps the whole string.
std::string_view prefix(const char *s, int32_t n) {
  return std::string_view(s, n < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(n)));
}
}  // namespace

extern "C" {

ZK_API int util_strcmp(const char *a, const char *b) { return zk::collate(a, b, false); }
ZK_API int util_stricmp(const char *a, const char *b) { return zk::collate(a, b, true); }

ZK_API int util_strncmp(const char *a, const char *b, int32_t n) {
  return zk::collate(prefix(a, n), prefix(b, n), false);
}

ZK_API int util_strnicmp(const char *a, const char *b, int32_t n) {
  return zk::collate(prefix(a, n), prefix(b, n), true);
}

// With p "abc" the count is 3, so only the first three bytes of s take part.
ZK_API int util_strncmpl(const char *p, const char *s) {
  return util_strncmp(p, s, static_cast<int32_t>(std::strlen(p)));
}
}
