// The host's own folder and the selected paths made absolute.
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Quillon/host/host.h"
#include "platform/paths.h"

namespace quillon::host {

std::string own_folder() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminator and does not report truncation, so a result that fills the whole
  // buffer counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  size_t cut = buf.rfind('/');
  if (cut == std::string::npos) return {};
  // For a program directly under the root the only slash is at 0; the folder is then "/", since an
  // empty string means unknown.
  return cut == 0 ? std::string("/") : buf.substr(0, cut);
}

std::string absolute_clean(const std::string &path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return {};
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    full = cwd + "/" + path;
  }
  return zk::kernel_path(full);
}

}  // namespace quillon::host
