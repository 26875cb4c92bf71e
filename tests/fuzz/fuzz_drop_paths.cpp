// Dropped URI lists and the kernel's view of a path under arbitrary
// bytes: every local path comes back absolute with no NUL, and every
// path made the kernel's has no empty, "." or (without links) ".."
// component and no trailing "/".
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace {

bool clean(const std::string &p) {
  if (p.empty() || p.front() != '/') return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  std::size_t i = 1;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view part(p.data() + i, j - i);
    // The fuzzer's paths name nothing on disk (a first component made
    // for it), so no link stands between a ".." and its folder.
    if (part.empty() || part == "." || part == "..") return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  for (const std::string &path : zk::file_uri_paths(text)) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) __builtin_trap();
  }
  std::string lone(text);
  for (char &c : lone)
    if (c == '\0') c = 'x';
  const std::string made = zk::kernel_path("/zk-fuzz-nowhere/" + lone);
  if (!clean(made)) __builtin_trap();
  if (!zk::kernel_path(lone).empty() && (lone.empty() || lone.front() != '/')) __builtin_trap();
  return 0;
}
