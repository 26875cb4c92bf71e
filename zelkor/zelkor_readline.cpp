// Waiting on a status stream for one particular gpg prompt.
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

// The prompt kinds: a line beginning with one of them is gpg asking.
constexpr const char *kPrompts[] = {"[GNUPG:] GET_LINE", "[GNUPG:] GET_HIDDEN", "[GNUPG:] GET_BOOL"};

bool begins_with(const char *line, const char *prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

extern "C" ZK_API HRESULT zelkor_ReadFileLine(ReadFileBuff *reader, char *line, int32_t cap,
                                              const char *expected) {
  if (!reader || !line || cap <= 0 || !expected) return ZK_TRACE(ZK_E_INVALIDARG);
  for (;;) {
    HRESULT hr = ReadFileLine(reader, line, cap);
    if (hr != 0) return ZK_TRACE(hr);
    // The expected prefix is matched first, so that a bare prompt kind
    // accepts every prompt of that kind.
    if (begins_with(line, expected)) return 0;
    if (fEofFileLine(reader)) return ZK_E_INVALID_DATA;
    for (const char *prompt : kPrompts) {
      if (begins_with(line, prompt)) return ZK_E_INVALID_DATA;
    }
  }
}
