// The encrypt flow's view of its items: the proposed output name, the
// position check and the choice between one file and a tar stream.
#include "flows/encrypt_targets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/text.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::flows {

namespace {

// ERROR_FILENAME_EXCED_RANGE as a result code.
constexpr HRESULT kNameTooLong = ZK_HRESULT_FROM_WIN32(206);

// The name's last component: no trail byte of the code page is a '/'.
const char *last_component(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

}  // namespace

std::string default_output_name(const target_filelist *targets) {
  stringlist_node *first = stringlist_get_head(target_filelist_get_files(targets));
  if (!first) return {};
  const char *name = last_component(stringlist_get_string(first));
  return std::string(name, util_pathfindextension(name));
}

HRESULT output_inside_selected_folder(const char *output, const target_filelist *targets, bool &inside) {
  inside = false;
  int included = 0;
  if (HRESULT hr = util_is_file_included_in_a_folder(output, targets, &included); hr != 0) return ZK_TRACE(hr);
  inside = included != 0;
  return 0;
}

HRESULT gpg_input_of(const target_filelist *targets, GpgInput &kind, std::string &path) {
  kind = GpgInput::tar;
  path.clear();
  stringlist *files = target_filelist_get_files(targets);
  if (stringlist_get_len(files) != 1) return 0;
  const char *base = target_filelist_get_basedir(targets);
  std::string full = base ? base : "";
  if (full.empty() || full.back() != '/') full += '/';
  full += stringlist_get_string(stringlist_get_head(files));
  if (full.size() >= MAX_PATH) return ZK_TRACE(kNameTooLong);
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) return ZK_TRACE(zk::hresult_from_errno(errno));
  bool folder = S_ISDIR(st.st_mode);
  // A link is what it points to; one that points nowhere is a file, which
  // the encryption then cannot open and says so.
  if (S_ISLNK(st.st_mode) && stat(full.c_str(), &st) == 0) folder = S_ISDIR(st.st_mode);
  if (folder) return 0;
  kind = GpgInput::file;
  path = std::move(full);
  return 0;
}

}  // namespace zk::flows
