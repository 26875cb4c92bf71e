// Text helpers: the "--" prefix of long options, LF to CR LF for display,
// and the conversions between the ANSI code page and UTF-8.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "util/util";

namespace {

char *new_text(const char *data, size_t n) {
  char *block = static_cast<char *>(util_malloc(n + 1));
  if (block) std::memcpy(block, data, n);
  return block;
}

// Converts text between two character sets into a new block in *out.
// Nothing is ever refused: what cannot be converted is replaced.
HRESULT convert_text(const char *text, const std::string &from, const std::string &to, char **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (!text) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string converted;
  if (!zk::convert(from.c_str(), to.c_str(), text, converted)) return ZK_TRACE(zk::hresult_from_errno(errno));
  char *block = new_text(converted.data(), converted.size());
  if (!block) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  *out = block;
  return 0;
}

}  // namespace

extern "C" {

ZK_API char *push_dh(const char *text) {
  if (!text) return nullptr;
  const size_t len = strnlen(text, 65533);
  if (len >= 65533) return nullptr;
  char *block = static_cast<char *>(util_malloc(len + 3));
  if (!block) return nullptr;
  block[0] = '-';
  block[1] = '-';
  std::memcpy(block + 2, text, len);
  return block;
}

ZK_API HRESULT util_lftocrlf(const char *text, char **out) {
  if (!out) return ZK_E_INVALIDARG;
  *out = nullptr;
  if (!text) return ZK_E_INVALIDARG;
  size_t len = 0, added = 0;
  for (; text[len]; ++len)
    if (text[len] == '\n' && (len == 0 || text[len - 1] != '\r')) ++added;
  char *block = static_cast<char *>(util_malloc(len + added + 1));
  if (!block) return ZK_E_OUTOFMEMORY;
  char *w = block;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) *w++ = '\r';
    *w++ = text[i];
  }
  *out = block;
  return 0;
}

ZK_API HRESULT util_sjistoutf8(const char *text, char **out) {
  return convert_text(text, zk::codepage(), "UTF-8", out);
}

ZK_API HRESULT util_utf8tosjis(const char *text, char **out) {
  return convert_text(text, "UTF-8", zk::codepage(), out);
}
}
