// Path helpers: creating a folder path, the extension of a name, and the
// test whether a path lies inside one of the folders of a file list.
// Every scan steps over whole multibyte characters of the code page, so a
// Shift_JIS trail byte is never taken for a separator or a dot.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "util/util";

namespace {

bool is_separator(char c) { return c == '/'; }

// Makes the folder path exist: an existing folder is fine, an existing
// non-folder is ZK_E_INVALID_DATA, a missing one is created.
HRESULT make_exist(const char *path) {
  struct stat st;
  if (stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ZK_E_INVALID_DATA;
  if (mkdir(path, 0777) == 0) return 0;
  const int err = errno;
  // Another process may have made it meanwhile.
  if (err == EEXIST && stat(path, &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ZK_E_INVALID_DATA;
  return zk::hresult_from_errno(err);
}

}  // namespace

extern "C" {

ZK_API HRESULT util_createfolder(const char *path) {
  if (!path) return ZK_E_INVALIDARG;
  if (util_strlen(path, MAX_PATH + 1) < 0) return ZK_E_INVALID_DATA;
  char buf[MAX_PATH];
  HRESULT hr = util_strcpy(buf, MAX_PATH, path);
  if (hr != 0) return hr;
  for (size_t i = 0; buf[i];) {
    const unsigned char c = static_cast<unsigned char>(buf[i]);
    if (zk::is_lead_byte(c)) {
      if (!buf[i + 1]) return ZK_E_INVALID_DATA;  // the path ends inside a character
      const int n = zk::char_len(buf + i);
      i += n > 1 ? static_cast<size_t>(n) : 1;
      continue;
    }
    // The empty prefix before a leading "/" is the root, which exists.
    if (is_separator(buf[i]) && i > 0) {
      buf[i] = 0;
      hr = make_exist(buf);
      buf[i] = '/';
      if (hr != 0) return hr;
    }
    ++i;
  }
  return make_exist(buf);
}

ZK_API HRESULT util_createprivatefolder(const char *path) {
  if (!path) return ZK_E_INVALIDARG;
  if (util_strlen(path, MAX_PATH + 1) < 0) return ZK_E_INVALID_DATA;
  std::string last(path);
  while (last.size() > 1 && is_separator(last.back())) last.pop_back();
  struct stat st;
  if (lstat(last.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return zk::hresult_from_errno(errno);
    // The levels above are ordinary folders; only the last one is private.
    const size_t cut = last.rfind('/');
    if (cut != std::string::npos && cut > 0) {
      HRESULT hr = util_createfolder(last.substr(0, cut).c_str());
      if (hr != 0) return hr;
    }
    if (mkdir(last.c_str(), 0700) == 0) return 0;
    if (errno != EEXIST) return zk::hresult_from_errno(errno);
    if (lstat(last.c_str(), &st) != 0) return zk::hresult_from_errno(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder is the user's choice of home: used as it is.
    return stat(last.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ZK_E_INVALID_DATA;
  }
  if (!S_ISDIR(st.st_mode)) return ZK_E_INVALID_DATA;
  if (st.st_uid != geteuid() || (st.st_mode & 077) == 0) return 0;
  const mode_t tightened = st.st_mode & 0700;
  if (chmod(last.c_str(), tightened) != 0) return zk::hresult_from_errno(errno);
  char modes[40];
  std::snprintf(modes, sizeof modes, " had mode %04o, now %04o", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(tightened));
  util_trace_note(("Private folder " + last + modes).c_str());
  return 0;
}

ZK_API const char *util_pathfindextension(const char *path) {
  const char *dot = nullptr;
  const char *p = path;
  while (*p) {
    if (*p == '.' && p != path) dot = p;
    const int n = zk::char_len(p);
    p += n > 0 ? n : 1;
  }
  return dot ? dot : p;
}

ZK_API HRESULT util_is_file_included_in_a_folder(const char *path, const target_filelist *filelist,
                                                 int *included) {
  if (!included) return ZK_TRACE(ZK_E_INVALIDARG);
  *included = 0;
  if (!path || !filelist) return ZK_TRACE(ZK_E_INVALIDARG);
  char base[MAX_PATH];
  util_strcpy(base, MAX_PATH, target_filelist_get_basedir(filelist));  // cut to 259 characters
  const size_t base_len = std::strlen(base);
  const bool add_separator = base_len == 0 || !is_separator(base[base_len - 1]);
  for (stringlist_node *node = stringlist_get_head(target_filelist_get_files(filelist)); node;
       node = stringlist_get_next(node)) {
    const char *name = stringlist_get_string(node);
    std::string candidate(base, base_len);
    if (add_separator) candidate += '/';
    candidate += name;
    if (candidate.size() >= MAX_PATH) return ZK_TRACE(ZK_E_INVALID_DATA);
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0) return ZK_TRACE(zk::hresult_from_errno(errno));
    if (!S_ISDIR(st.st_mode)) continue;
    candidate += '/';
    if (util_strncmp(candidate.c_str(), path, static_cast<int32_t>(candidate.size())) == 0) {
      *included = 1;
      return 0;
    }
  }
  return 0;
}
}
