// The safe move of extracted entries: what an archive put into the
// staging folder goes into the output folder, merging folders, without
// anything the archive says reaching further than that folder.
// Inside the library only; failures traced with source path
// zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_SAFE_MOVE_H
#define ZK_ZELKORW_OPS_SAFE_MOVE_H

#include <functional>
#include <string>

#include "zelkorw/base.h"

namespace zk::staging {

// Moves the entries of the staging folder behind stage into the output
// folder behind outdir (on the same file system), merging folders.
// overwrite: an existing entry is replaced (a folder only when it is
// empty); otherwise every existing entry is kept and the new one
// skipped.  A symbolic link is moved as a link only when its target,
// walked name by name from the link's place through the output folder
// as the move leaves it (the links met on the way followed, staged ones
// and the folder's own), stays inside the output folder; absolute
// targets never do.  Device nodes, FIFOs, sockets and entries named
// like the staging module's own are not moved.  What is moved gets the
// running user as owner and group, and no set-user-ID, set-group-ID or
// sticky bit and no file capabilities.  Whatever is not moved is told
// through report (one line each) and left in the staging folder.  0, or
// the first failure (traced); the rest is still moved.
HRESULT move_entries(int stage, int outdir, bool overwrite, const std::function<void(const std::string &)> &report);

}  // namespace zk::staging

#endif
