// The checks an operation makes before any child starts: an input that is
// not a regular file, an output that would destroy an input or follow a
// link the system would not follow, a name too long for the system, a
// secret that cannot be handed over.  Each check returns the line the
// progress window shows when the operation must not start ("...\n",
// English, naming the path as given), or an empty string when it may
// start; nothing is created, opened for writing or changed.  Inside the
// library (include/zelkorw/zelkorw_checks.h has the C form); failures of
// open_regular_input are traced with source path zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_CHECKS_H
#define ZK_ZELKORW_OPS_CHECKS_H

#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkorw/stringlist.h"

namespace zk::ops::checks {

// Where a regular file is to be read: refuses a missing or unreadable
// file, a folder, a FIFO, a device, a socket, a name too long for the
// system.
std::string input_file(const char *path);

// Where a file is to be written, beside the paths the operation reads
// (inputs; a folder among them stands for everything below it).  Refuses
// an output that is the same file as an input (same device and inode:
// hard links, links to it and other spellings of its path count), that
// lies below an input folder once links are resolved, that is a folder,
// a FIFO, a device or a socket, that is a link pointing nowhere or a link
// the system's rule for links in shared folders (sticky, world-writable)
// would not let this user follow, whose folder does not exist, and a name
// or path too long for the system.  The output itself may not exist yet.
std::string output_file(const char *output, const std::vector<std::string> &inputs);

// The folder an extraction writes into.  Refuses a destination that is
// not a folder, a link pointing nowhere or one the shared-folder rule
// forbids, and a name too long for the system.  A destination that does
// not exist yet passes (the operation decides).  inputs are not consulted:
// entries are extracted into a private folder first and moved into place
// only after every child has ended, so an archive extracted beside itself,
// or over itself, has been read completely before anything is moved.
std::string output_folder(const char *outdir, const std::vector<std::string> &inputs);

// A passphrase or password holding CR or LF cannot be given: gpg reads a
// passphrase only up to the line feed, 7-Zip's prompt likewise.  Null
// passes.  The line never shows the secret.
std::string secret(const char *passphrase);

// An archive is made of at least one selected item: refuses a missing or
// empty list.
std::string some_items(const stringlist *files);

// The selected items as paths: the base folder joined with each name.
std::vector<std::string> selection(const char *basedir, const stringlist *files);

// Opens a regular file for a child to read, without ever blocking: the
// path is looked at first (a FIFO or device is never opened), then opened
// with O_NONBLOCK and O_CLOEXEC and looked at again through the
// descriptor, and O_NONBLOCK is cleared.  A file that is not regular gives
// HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION), a failed call its error.
// Traced.
HRESULT open_regular_input(const char *path, UniqueFd &fd);

}  // namespace zk::ops::checks

#endif
