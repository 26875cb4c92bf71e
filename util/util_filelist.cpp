// The file list `target_filelist`: a base folder and the names, relative
// to it, of the files and folders a command works on.
#include <cstring>

#include "zelkorw/stringlist.h"
#include "zelkorw/util.h"

// Pairs a base folder with a stringlist of names and owns both. target_filelist_create builds the
// record, the folder copy and the list in turn, undoing earlier steps when a later one fails;
// target_filelist_release frees them and clears the caller's pointer. The getters lend inner
// pointers, which last only until that release.
struct target_filelist {
  char *basedir;      // owned copy
  stringlist *files;  // names in the order added
};

extern "C" {

ZK_API HRESULT target_filelist_create(target_filelist **p, const char *basedir) {
  if (!p || *p) return ZK_E_INVALID_FUNCTION;
  if (!basedir) return ZK_E_INVALIDARG;
  auto *tf = static_cast<target_filelist *>(util_malloc(sizeof(target_filelist)));
  if (!tf) return ZK_E_OUTOFMEMORY;
  const size_t len = std::strlen(basedir);
  tf->basedir = static_cast<char *>(util_malloc(len + 1));
  if (!tf->basedir) {
    util_free(tf);
    return ZK_E_OUTOFMEMORY;
  }
  // The terminator is not copied, because the zero-filled block already holds it.
  std::memcpy(tf->basedir, basedir, len);
  HRESULT hr = stringlist_create(&tf->files);
  if (hr != 0) {
    util_free(tf->basedir);
    util_free(tf);
    return hr;
  }
  *p = tf;
  return 0;
}

ZK_API HRESULT target_filelist_release(target_filelist **p) {
  if (!p || !*p) return ZK_E_INVALID_FUNCTION;
  target_filelist *tf = *p;
  util_free(tf->basedir);
  if (tf->files) stringlist_release(&tf->files);
  util_free(tf);
  *p = nullptr;
  return 0;
}

ZK_API HRESULT target_filelist_add_node(target_filelist *tf, const char *name) {
  // A null record is passed on as a null list, so stringlist_add_node decides the result.
  return stringlist_add_node(tf ? tf->files : nullptr, name);
}

ZK_API const char *target_filelist_get_basedir(const target_filelist *tf) { return tf ? tf->basedir : nullptr; }
ZK_API stringlist *target_filelist_get_files(const target_filelist *tf) { return tf ? tf->files : nullptr; }
ZK_API int32_t target_filelist_get_number_of_files(const target_filelist *tf) {
  return tf ? stringlist_get_len(tf->files) : 0;
}
}
