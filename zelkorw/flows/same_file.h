// Whether a chosen output is the input itself.  Inside the library only.
#ifndef ZK_ZELKORW_FLOWS_SAME_FILE_H
#define ZK_ZELKORW_FLOWS_SAME_FILE_H

namespace zk::flows {

// True when both paths exist and name one file: the same device and
// inode once links are followed (a hard link, a symbolic link to it or
// another spelling of its path).  Names alone never decide: "X.GPG"
// beside "x.gpg" are two files.
bool same_file(const char *a, const char *b);

}  // namespace zk::flows

#endif
