// The part file: the file a child writes an output into, beside the
// output, under a new private name (".NAME.corvella-part-XXXXXX", mode
// 0600, locked while the run lasts), renamed onto the output only once
// the output is proved good.  Inside the library only; failures traced
// with source path zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_PART_FILE_H
#define ZK_ZELKORW_OPS_PART_FILE_H

#include <sys/types.h>

#include <string>

#include "platform/platform.h"
#include "zelkorw/base.h"

namespace zk::staging {

// The file a child writes an output into, until the output is proved good.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile &) = delete;
  PartFile &operator=(const PartFile &) = delete;
  // Deletes the file unless it was committed.
  ~PartFile();

  // Creates ".NAME.corvella-part-XXXXXX" (mode 0600, a new name) beside
  // output, after removing the leftovers of that folder.  A symbolic link
  // at output is followed once, as opening it would: the file goes beside
  // the link's target.  An output that is a folder or cannot be written
  // fails as opening it would.  Traced.
  HRESULT create(const char *output);
  // The descriptor the child writes (kept open for the lock).
  int fd() const { return file_.get(); }
  // The file's absolute path, for a child that writes its output by path
  // and removes or replaces the file at it as it needs (7-Zip).
  std::string path() const;
  // Takes the file such a child left at the path (a regular file, never a
  // link) as the part file in place of the one reserved.  Traced.
  HRESULT adopt();
  // Gives the file the mode (and, where allowed, owner) the output had,
  // or a new file's usual mode, and renames it onto the output.  Traced.
  HRESULT commit();
  // Renames the file onto the output keeping its private mode 0600 (a
  // copy of a secret).  Traced.
  HRESULT commit_private();
  // Deletes the file; nothing of the output changes.
  void discard();

 private:
  // Renames the file onto the output; on failure it is deleted.  Traced.
  HRESULT rename_into_place();

  UniqueFd dir_;
  UniqueFd file_;
  std::string folder_;  // dir_'s absolute path
  std::string name_;    // the part file's name in dir_
  std::string target_;  // the output's name in dir_
  bool existed_ = false;
  struct stat_info {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
  } old_{};
};

}  // namespace zk::staging

#endif
