// The C entries over the Windows command-line rules of util_winargv.cpp:
// enclose_dq quotes one text, cmdez_split_cmdline splits a whole line.
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/argv.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"

extern "C" {

// Both entries let the C++ rules do the work, then copy the result into util_malloc blocks that
// pass to the caller. Those blocks arrive zero-filled, so each copy moves only the text and the
// spare last byte ends it.
ZK_API char *enclose_dq(const char *text) {
  if (!text || util_strlen(text, 65533) < 0) return nullptr;
  std::string q = zk::quote_windows(text);
  char *p = static_cast<char *>(util_malloc(q.size() + 1));
  if (p) std::memcpy(p, q.data(), q.size());
  return p;
}

ZK_API char **cmdez_split_cmdline(const char *cmdline, int *argc) {
  std::vector<std::string> args = zk::split_windows(cmdline ? cmdline : "");
  // The extra slot stays null from the zero fill, so the array ends itself even when argc is null.
  char **out = static_cast<char **>(util_malloc((args.size() + 1) * sizeof(char *)));
  if (!out) return nullptr;
  for (size_t k = 0; k < args.size(); ++k) {
    out[k] = static_cast<char *>(util_malloc(args[k].size() + 1));
    if (!out[k]) {
      for (size_t j = 0; j < k; ++j) util_free(out[j]);
      util_free(out);
      return nullptr;
    }
    std::memcpy(out[k], args[k].data(), args[k].size());
  }
  if (argc) *argc = static_cast<int>(args.size());
  return out;
}
}
