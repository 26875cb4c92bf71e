// Where decrypted data waits until it has been verified: a private file
// beside a chosen output, or a private folder inside a chosen output
// folder.  Both lie on the output's own file system, so putting the
// result in place is a rename, never a copy.
//
// Names: ".NAME.corvella-part-XXXXXX" (a file) and
// ".corvella-stage-XXXXXX" (a folder), XXXXXX six letters or digits.  A
// run holds an exclusive flock on its file or folder; one found unlocked
// is the leftover of a run that died, and the next run in that folder
// removes it.  Nothing here ever follows a symbolic link: files and
// folders are reached through their parent's descriptor with O_NOFOLLOW
// and AT_SYMLINK_NOFOLLOW.  Inside the library only; failures traced with
// source path zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_STAGING_H
#define ZK_ZELKORW_OPS_STAGING_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "zelkorw/base.h"

namespace zk::staging {

// True for the names this module gives its files and folders.
bool is_part_name(std::string_view name);
bool is_stage_name(std::string_view name);

// Removes the unlocked part files (parts) or staging folders (!parts)
// found in the folder behind dirfd.
void remove_leftovers(int dirfd, bool parts);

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
  // Deletes the file; nothing of the output changes.
  void discard();

 private:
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

// The folder an archive is extracted into before its entries are moved
// into the output folder.
class StagingDir {
 public:
  StagingDir() = default;
  StagingDir(const StagingDir &) = delete;
  StagingDir &operator=(const StagingDir &) = delete;
  // Removes the folder and everything left in it.
  ~StagingDir();

  // Creates ".corvella-stage-XXXXXX" (mode 0700) in outdir, after
  // removing the leftovers there.  Traced.
  HRESULT create(const char *outdir);
  // The same without a trace.
  HRESULT create_quietly(const char *outdir);
  // The folder's absolute path, for the extracting child.
  const std::string &path() const { return path_; }
  // The folder's descriptor (-1 when there is none), for what is made in it.
  int fd() const { return dir_.get(); }

  // Moves the extracted entries into the output folder, merging folders.
  // overwrite: an existing entry is replaced (a folder only when it is
  // empty); otherwise every existing entry is kept and the new one
  // skipped.  A symbolic link is moved as a link only when its target,
  // walked name by name from the link's place through the output folder
  // as the move leaves it (the links met on the way followed, staged ones
  // and the folder's own), stays inside the output folder; absolute
  // targets never do.  Device nodes, FIFOs, sockets and entries named
  // like this module's own are not moved.  What is moved gets the running
  // user as owner and group, and no set-user-ID, set-group-ID or sticky
  // bit and no file capabilities.  Whatever is not moved is told through report (one line each)
  // and removed with the folder.  0, or the first failure (traced); the
  // rest is still moved.
  HRESULT commit(bool overwrite, const std::function<void(const std::string &)> &report);
  // The same into the folder behind outdir (on this folder's file system)
  // instead of the one the folder was made in.
  HRESULT commit_into(int outdir, bool overwrite, const std::function<void(const std::string &)> &report);
  // Removes the folder with everything in it.
  void discard();

 private:
  HRESULT make(const char *outdir);

  UniqueFd parent_;  // the output folder
  UniqueFd dir_;     // the staging folder, locked
  std::string name_;
  std::string path_;
};

}  // namespace zk::staging

#endif
