// Bounded copies with the StringCch semantics: never past cap, a cut
// result is terminated and reported.
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/util.h"

namespace {

// Stores at most n characters of src into dst (cap > 0).
HRESULT copy_bounded(char *dst, int32_t cap, const char *src, size_t n) {
  // With n bounding the scan, src needs no terminator; when the caller passes the largest size_t,
  // it does.
  size_t len = strnlen(src, n);
  // Strictly less, so the terminator fits too: cap 4 takes "abc" whole, while "abcd" is stored as
  // "abc" and reported as cut.
  if (len < static_cast<size_t>(cap)) {
    std::memcpy(dst, src, len);
    dst[len] = 0;
    return 0;
  }
  std::memcpy(dst, src, static_cast<size_t>(cap) - 1);
  dst[cap - 1] = 0;
  return ZK_E_INSUFFICIENT_BUFFER;
}

}  // namespace

extern "C" {

// A negative limit means no limit. Otherwise the terminator must lie within limit bytes: "abc"
// gives 3 with limit 4, but -1 with limit 3.
ZK_API int32_t util_strlen(const char *s, int32_t limit) {
  if (limit < 0) {
    size_t n = std::strlen(s);
    return n > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(n);
  }
  size_t n = strnlen(s, static_cast<size_t>(limit));
  return n >= static_cast<size_t>(limit) ? -1 : static_cast<int32_t>(n);
}

ZK_API HRESULT util_strcpy(char *dst, int32_t cap, const char *src) {
  if (cap <= 0) return ZK_E_INVALIDARG;
  return copy_bounded(dst, cap, src, static_cast<size_t>(-1));
}

ZK_API HRESULT util_strncpy(char *dst, int32_t cap, const char *src, int32_t n) {
  if (cap <= 0 || n < 0) return ZK_E_INVALIDARG;
  return copy_bounded(dst, cap, src, static_cast<size_t>(n));
}

ZK_API HRESULT util_strcat(char *dst, int32_t cap, const char *src) {
  if (cap <= 0) return ZK_E_INVALIDARG;
  size_t used = strnlen(dst, static_cast<size_t>(cap));
  // No terminator within cap means there is no end to append at. Past this check at least one byte
  // is left, as copy_bounded requires: "abc" in a cap of 8 leaves 5, four characters and the
  // terminator.
  if (used >= static_cast<size_t>(cap)) return ZK_E_INVALIDARG;
  return copy_bounded(dst + used, cap - static_cast<int32_t>(used), src, static_cast<size_t>(-1));
}

ZK_API char *util_strdup(const char *s) {
  if (!s) return nullptr;
  size_t n = strnlen(s, 65535);
  // Long text is refused, not cut; 65534 characters is the most that is copied.
  if (n >= 65535) return nullptr;
  char *p = static_cast<char *>(util_malloc(n + 1));
  // Only the characters are copied, so the terminator depends on util_malloc returning zeroed
  // memory.
  if (p) std::memcpy(p, s, n);
  return p;
}

ZK_API char *util_strndup(const char *s, int32_t n) {
  if (n < 0) return nullptr;
  char *p = static_cast<char *>(util_malloc(static_cast<size_t>(n) + 2));
  if (p) std::memcpy(p, s, strnlen(s, static_cast<size_t>(n)));
  return p;
}

ZK_API char *util_strchr(const char *s, int c) {
  const int wanted = c & 0xFFFF;
  // The loop stops before the terminator, so searching for 0 gives null.
  for (const char *p = s; *p; ++p)
    if (static_cast<int>(static_cast<signed char>(*p)) == wanted) return const_cast<char *>(p);
  return nullptr;
}
}
