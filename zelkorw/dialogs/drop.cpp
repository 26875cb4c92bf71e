// The drop object (the paths a drop hands over, asked as DragQueryFile
// asks them) and zelkorw_listupFilesFromDrop, which makes a file list of
// it.
#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/platform.h"
#include "dialogs/file_names.h"
#include "progress/progress_ui.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

struct zelkorw_drop {
  std::vector<std::string> paths;
};

namespace {

constexpr HRESULT kPathTooLong = ZK_HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

struct FileListOwner {
  target_filelist *list = nullptr;
  ~FileListOwner() {
    if (list) target_filelist_release(&list);
  }
};

// path as the kernel would open it (no "//", "./" or trailing "/"; a
// ".." goes to the parent of the real folder reached, never folded as
// text across a link), its bytes unchanged.
bool clean(const std::string &path, std::string &out) {
  out = zk::kernel_path(path);
  return !out.empty();
}

// The bytes of the drop's URI list: as the drop carries it, or made from
// its URLs when it has no list of its own.
QByteArray uri_list(const QMimeData &mime) {
  QByteArray list = mime.data(QStringLiteral("text/uri-list"));
  if (!list.isEmpty()) return list;
  for (const QUrl &url : mime.urls()) list += url.toEncoded() + "\r\n";
  return list;
}

bool has_dot_dot(const std::string &path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_drop_create(zelkorw_drop **p) {
  if (!p || *p) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  *p = new (std::nothrow) zelkorw_drop;
  return *p ? 0 : ZK_TRACE(ZK_E_OUTOFMEMORY);
}

ZK_API HRESULT zelkorw_drop_from_mime(const void *mime_data, zelkorw_drop **p) {
  if (!mime_data || !p || *p) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const auto *mime = static_cast<const QMimeData *>(mime_data);
  zelkorw_drop drop;
  // Local files only (a remote item has no path to archive), each name
  // byte for byte as the URL's escapes give it.
  const QByteArray list = uri_list(*mime);
  drop.paths = zk::file_uri_paths(std::string_view(list.constData(), static_cast<size_t>(list.size())));
  *p = new (std::nothrow) zelkorw_drop(std::move(drop));
  return *p ? 0 : ZK_TRACE(ZK_E_OUTOFMEMORY);
}

ZK_API HRESULT zelkorw_drop_add_path(zelkorw_drop *d, const char *path) {
  if (!d || !path) return ZK_TRACE(ZK_E_INVALIDARG);
  d->paths.emplace_back(path);
  return 0;
}

ZK_API HRESULT zelkorw_drop_release(zelkorw_drop **p) {
  if (!p) return 0;
  delete *p;
  *p = nullptr;
  return 0;
}

ZK_API uint32_t zelkorw_DragQueryFile(const zelkorw_drop *d, uint32_t index, char *buffer, uint32_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  if (!d) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<uint32_t>(d->paths.size());
  if (index >= d->paths.size()) return 0;
  const std::string &path = d->paths[index];
  if (!buffer) return static_cast<uint32_t>(path.size());
  if (path.size() >= size) return 0;  // never cut
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<uint32_t>(path.size());
}

ZK_API HRESULT zelkorw_listupFilesFromDrop(const zelkorw_drop *drop, target_filelist **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  if (*out) target_filelist_release(out);
  uint32_t count = zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  if (count == 0) return ZK_TRACE(ZK_E_INVALID_DATA);
  FileListOwner list;
  std::string base;
  for (uint32_t i = 0; i < count; ++i) {
    char raw[MAX_PATH];
    // A path that does not fit the buffer is refused, never cut.
    if (zelkorw_DragQueryFile(drop, i, nullptr, 0) >= MAX_PATH) return ZK_TRACE(kPathTooLong);
    zelkorw_DragQueryFile(drop, i, raw, sizeof raw);
    std::string path;
    // A path that names no item below a folder cannot be archived by name.
    if (raw[0] != '/' || !clean(raw, path) || path == "/" || has_dot_dot(path)) return ZK_TRACE(ZK_E_INVALID_DATA);
    if (path.size() >= MAX_PATH) return ZK_TRACE(kPathTooLong);
    if (i == 0) {
      // The folder of the first item; "/" for an item directly under it.
      size_t slash = path.rfind('/');
      base = slash == 0 ? std::string("/") : path.substr(0, slash);
      if (HRESULT hr = target_filelist_create(&list.list, base.c_str()); hr != 0) return ZK_TRACE(hr);
    }
    // The item must lie in the base folder: the base, then a "/" right
    // after it ("/a/bc/y" is not in "/a/b").
    size_t skip = base == "/" ? 1 : base.size() + 1;
    if (path.size() <= skip || path.compare(0, base.size(), base) != 0 || path[skip - 1] != '/')
      return ZK_TRACE(ZK_E_INVALID_DATA);
    if (HRESULT hr = target_filelist_add_node(list.list, path.c_str() + skip); hr != 0) return ZK_TRACE(hr);
  }
  *out = list.list;
  list.list = nullptr;
  return 0;
}

}  // extern "C"
