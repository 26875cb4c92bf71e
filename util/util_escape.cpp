// Decoders of the escapes the tools write: gpg's %XX in status lines and
// bsdtar's backslash escapes in its verbose output.
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"

namespace {

// bsdtar's note for every entry on a file system without permissions; the
// progress window drops it.
constexpr char kNoPermissions[] = ": Can't set permissions: Function not implemented";
static_assert(sizeof kNoPermissions - 1 == 49);

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte a backslash escape of one letter stands for.  Letters without
// a meaning of their own stand for themselves.
char escaped_letter(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
  }
}

// Decodes in place; the write position never passes the read position.
void decode_backslashes(char *text) {
  const char *r = text;
  char *w = text;
  while (*r) {
    if (*r != '\\') {
      // A whole character: a Shift_JIS trail byte 0x5C is no backslash.
      int n = zk::char_len(r);
      if (n < 1) n = 1;
      while (n-- > 0) *w++ = *r++;
      continue;
    }
    const char c = r[1];
    if (!c) break;  // a backslash at the very end
    if (c >= '0' && c <= '9') {
      if (!r[2] || !r[3]) break;  // the text ends inside the escape
      const int value = (c - '0') * 64 + (r[2] - '0') * 8 + (r[3] - '0');
      *w++ = static_cast<char>(value & 0xFF);
      r += 4;
      continue;
    }
    *w++ = escaped_letter(c);
    r += 2;
  }
  *w = 0;
}

}  // namespace

extern "C" {

ZK_API void unescapePercent(const char *src, char *dst) {
  const char *r = src;
  char *w = dst;
  while (*r) {
    if (*r != '%') {
      *w++ = *r++;
      continue;
    }
    const int hi = hex_value(r[1]);
    const int lo = hi < 0 ? -1 : hex_value(r[2]);
    if (lo < 0) break;  // a bad escape ends the output
    *w++ = static_cast<char>(hi * 16 + lo);
    r += 3;
  }
  *w = 0;
}

ZK_API void unescapeTarMessage(char *text) {
  decode_backslashes(text);
  for (char *p = text; *p; ++p) {
    if (*p == ':' && util_strncmp(p, kNoPermissions, 49) == 0) {
      *p = 0;
      break;
    }
  }
  size_t len = std::strlen(text);
  while (len >= 3 && text[len - 1] == '\n' && text[len - 2] == '\n') text[--len] = 0;
}
}
