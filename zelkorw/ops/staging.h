// Where decrypted data waits until it has been verified: a private file
// beside a chosen output (zelkorw/ops/part_file.h), or a private folder
// inside a chosen output folder (here).  Both lie on the output's own
// file system, so putting the result in place is a rename, never a copy.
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

// The mark of a part file's name, before its random tail.
inline constexpr std::string_view kPartMark = ".corvella-part-";
// The start of a staging folder's name, before its random tail.
inline constexpr std::string_view kStagePrefix = ".corvella-stage-";
// The length of the random tail.
inline constexpr size_t kRandomChars = 6;
// How many random names a creation tries before it gives up.
inline constexpr int kTries = 100;

// True for the names this module gives its files and folders.
bool is_part_name(std::string_view name);
bool is_stage_name(std::string_view name);

// A new random tail of kRandomChars letters and digits.
std::string random_tail();

// Removes the unlocked part files (parts) or staging folders (!parts)
// found in the folder behind dirfd.
void remove_leftovers(int dirfd, bool parts);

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

  // Moves the extracted entries into the output folder (move_entries of
  // zelkorw/ops/safe_move.h) and removes the folder with what is left in
  // it.  0, or the first failure (traced); the rest is still moved.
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
