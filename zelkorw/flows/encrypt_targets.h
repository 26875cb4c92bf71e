// What the encrypt flow learns from the items it is given: the name it
// proposes for the output, whether a chosen output lies inside a selected
// folder, and whether gpg encrypts one file or a tar stream.
#ifndef ZK_ZELKORW_FLOWS_ENCRYPT_TARGETS_H
#define ZK_ZELKORW_FLOWS_ENCRYPT_TARGETS_H

#include <string>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

namespace zk::flows {

// The name proposed for the output of targets: the last component of the
// first item without its extension (from its last '.' after the first
// byte; a name without one stays whole).  "" for a list without items.
std::string default_output_name(const target_filelist *targets);

// inside is true when output lies below one of the selected folders (the
// folder's path and a "/" begin it; items that are files do not count).
// A selected item that cannot be looked up fails (traced).
HRESULT output_inside_selected_folder(const char *output, const target_filelist *targets, bool &inside);

// How gpg is given the items: one file read as it is, or a tar stream.
enum class GpgInput { file, tar };

// One item that is not a folder (nor a link to one) is a file, whose full
// path goes into path; a folder or several items are a tar stream.  The
// item is looked up without being followed first, so a link that points
// nowhere is still found.  A path of MAX_PATH bytes or more gives
// 0x800700CE and an item that is not there its system error, traced;
// neither is ever cut or guessed.
HRESULT gpg_input_of(const target_filelist *targets, GpgInput &kind, std::string &path);

}  // namespace zk::flows

#endif
