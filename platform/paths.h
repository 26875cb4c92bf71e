// Paths as the kernel sees them: names are bytes, and ".." is the parent
// of the folder the kernel reached, not of the text before it.  Used by the
// engine, the programs' shared library and the context menu's host alike.
//
//   std::string p = zk::kernel_path("/d/link/../t.gpg");   // "/real/t.gpg"
//   for (const std::string &path : zk::file_uri_paths(uri_list_bytes)) use(path);
#ifndef ZK_PLATFORM_PATHS_H
#define ZK_PLATFORM_PATHS_H

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The absolute path the kernel would open for path (which must start with
// "/"): empty and "." components and a trailing "/" are left out, and a
// ".." goes to the parent of what the kernel reaches there: after a
// symbolic link that is the parent of the link's real target (found with
// realpath), never the folder the link's name stands in.  A ".." after a
// link that leads nowhere stays, so the path still fails as it would.  The
// last component is never followed.  "" for a relative path.
std::string kernel_path(std::string_view path);

// The local paths of a text/uri-list, in order, byte for byte: each
// "file:" URL without a host (or with "localhost") gives its path with
// every %XX turned into that byte, whatever the bytes are (not UTF-8, a
// noncharacter, anything but a NUL).  Comment lines ("#"), other schemes,
// other hosts and URLs whose path holds %00 or a bad %-escape are left
// out; a "?" or "#" ends the path (they are escaped in a file's name).
std::vector<std::string> file_uri_paths(std::string_view uri_list);

}  // namespace zk

#endif  // ZK_PLATFORM_PATHS_H
