// The key display form of the list views: the own-key mark and the
// fingerprint in groups of four, and the way back to the bare fingerprint.
#include <cstring>

#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"

extern "C" {

ZK_API HRESULT format_fpr_for_list(char *out, int32_t size, const char *fpr, const char *my_fpr) {
  if (!out || !fpr) return ZK_E_INVALID_DATA;
  const size_t n = std::strlen(fpr);
  if (size <= 0 || static_cast<size_t>(size) < (n + 3) / 4 * 5 + 2) return ZK_E_INVALID_DATA;
  char *p = out;
  *p++ = my_fpr && util_strcmp(fpr, my_fpr) == 0 ? '*' : ' ';
  for (size_t i = 0; i < n; ++i) {
    if (i % 4 == 0) *p++ = ' ';
    *p++ = fpr[i];
  }
  *p = 0;
  return 0;
}

ZK_API HRESULT parse_fpr_from_list(char *out, int32_t size, const char *display) {
  if (!out || !display) return ZK_E_INVALID_DATA;
  const size_t n = std::strlen(display);
  const char *digits = n >= 2 ? display + 2 : display + n;
  size_t keep = 0;
  for (const char *p = digits; *p; ++p)
    if (*p != ' ') ++keep;
  // Room for every character kept and the terminator (for a well-formed
  // display form also at least (4 * n - 8) / 5 + 1 bytes).
  if (size <= 0 || static_cast<size_t>(size) < keep + 1) return ZK_E_INVALID_DATA;
  if (n >= 2 && static_cast<int64_t>(size) < (4 * static_cast<int64_t>(n) - 8) / 5 + 1)
    return ZK_E_INVALID_DATA;
  char *q = out;
  for (const char *p = digits; *p; ++p)
    if (*p != ' ') *q++ = *p;
  *q = 0;
  return 0;
}

}  // extern "C"
