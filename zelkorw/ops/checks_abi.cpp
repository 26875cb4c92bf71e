// The C form of the checks made before any child starts.
#include <cstring>
#include <string>
#include <vector>

#include "zelkor/zelkor_owners.h"
#include "ops/checks.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkorw_checks.h"

// Puts a C interface over the C++ checks. A list argument is copied into a vector of strings, the
// check runs on it, and its refusal text goes back through give as a util_malloc copy. A return of
// 0 with the line still null means the operation may start; 0 with a line set means it was
// refused, so a caller must look at both.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

std::vector<std::string> paths_of(const stringlist *list) {
  std::vector<std::string> paths;
  for (stringlist_node *n = list ? stringlist_get_head(list) : nullptr; n; n = stringlist_get_next(n))
    if (const char *s = stringlist_get_string(n)) paths.emplace_back(s);
  return paths;
}

// Hands a refusal line (or none) to the caller.
HRESULT give(const std::string &text, char **line) {
  if (text.empty()) return 0;
  // The extra byte is for the terminating NUL: a line of 20 characters takes 21 bytes.
  char *copy = static_cast<char *>(util_malloc(text.size() + 1));
  if (!copy) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *line = copy;
  return 0;
}

}  // namespace

namespace checks = zk::ops::checks;

extern "C" {

ZK_API HRESULT zelkorw_check_input_file(const char *path, char **line) {
  // The slot must arrive holding null, since a line already in it would be overwritten and its
  // memory lost.
  if (!line || *line) return ZK_TRACE(ZK_E_INVALIDARG);
  return give(checks::input_file(path), line);
}

ZK_API HRESULT zelkorw_check_output_file(const char *output, const stringlist *inputs, char **line) {
  if (!line || *line) return ZK_TRACE(ZK_E_INVALIDARG);
  return give(checks::output_file(output, paths_of(inputs)), line);
}

ZK_API HRESULT zelkorw_check_output_folder(const char *outdir, const stringlist *inputs, char **line) {
  if (!line || *line) return ZK_TRACE(ZK_E_INVALIDARG);
  return give(checks::output_folder(outdir, paths_of(inputs)), line);
}

ZK_API HRESULT zelkorw_check_secret(const char *secret, char **line) {
  if (!line || *line) return ZK_TRACE(ZK_E_INVALIDARG);
  return give(checks::secret(secret), line);
}

ZK_API HRESULT zelkorw_selection_paths(const char *basedir, const stringlist *files, stringlist **paths) {
  if (!paths || *paths) return ZK_TRACE(ZK_E_INVALIDARG);
  stringlist *raw = nullptr;
  HRESULT hr = stringlist_create(&raw);
  if (hr < 0) return ZK_TRACE(hr);
  zk::StringListPtr list(raw);
  // The caller gets the list only once every path is in it; when an add fails, *paths stays null.
  for (const std::string &path : checks::selection(basedir, files)) {
    hr = stringlist_add_node(list.get(), path.c_str());
    if (hr < 0) return ZK_TRACE(hr);
  }
  *paths = list.release();
  return 0;
}

ZK_API HRESULT zelkorw_open_regular_input(const char *path, HANDLE *h) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  *h = INVALID_HANDLE_VALUE;
  zk::UniqueFd fd;
  HRESULT hr = checks::open_regular_input(path, fd);
  if (hr < 0) return ZK_TRACE(hr);
  *h = fd.release();
  return 0;
}

}  // extern "C"
