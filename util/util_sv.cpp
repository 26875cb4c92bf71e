// Fields of a separated-values line.
#include <cstring>

#include "zelkorw/util.h"

namespace {
// Start of field k, or null when s has fewer than k separators.
const char *field_start(const char *s, char sep, int32_t k) {
  // Skips k separators: in "a,b,c", k = 2 lands on "c". A k of 0 or less gives s itself.
  const char *p = s;
  for (int32_t i = 0; i < k; ++i) {
    p = std::strchr(p, sep);
    // For a zero separator strchr finds the terminator, and stepping past it would leave the text;
    // such a line has field 0 only.
    if (!p || sep == 0) return nullptr;
    ++p;
  }
  return p;
}

size_t field_len(const char *f, char sep) {
  const char *end = std::strchr(f, sep);
  return end && sep ? static_cast<size_t>(end - f) : std::strlen(f);
}
}  // namespace

extern "C" {

ZK_API const char *sv_pos(const char *s, char sep, int32_t k) {
  const char *f = field_start(s, sep, k);
  // A missing field gives the end of s, never null, so it looks the same as an empty last field.
  return f ? f : s + std::strlen(s);
}

ZK_API HRESULT sv_get(const char *s, char sep, int32_t k, char *out, int32_t cap) {
  const char *f = field_start(s, sep, k);
  // A missing field leaves out untouched, unlike a cut one, which is stored and terminated.
  if (!f) return ZK_E_INVALID_DATA;
  if (cap <= 0) return ZK_E_INVALIDARG;
  size_t n = field_len(f, sep);
  if (n < static_cast<size_t>(cap)) {
    std::memcpy(out, f, n);
    out[n] = 0;
    return 0;
  }
  std::memcpy(out, f, static_cast<size_t>(cap) - 1);
  out[cap - 1] = 0;
  return ZK_E_INSUFFICIENT_BUFFER;
}

// Returns 1 for equal and 0 for different or missing, not an order as strcmp does. Comparing
// lengths first keeps "ab" from matching "abc" and memcmp inside both texts.
ZK_API int sv_cmp(const char *s, char sep, int32_t k, const char *text) {
  const char *f = field_start(s, sep, k);
  if (!f) return 0;
  size_t n = field_len(f, sep);
  return n == std::strlen(text) && std::memcmp(f, text, n) == 0 ? 1 : 0;
}
}
