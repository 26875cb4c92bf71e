// The folders a child filled, walked without following a link: their
// listing, a folder an archive closed to its owner opened again, and the
// removal of a whole tree.  For the staging folder, its leftovers and the
// safe move.  Inside the library only.
#ifndef ZK_ZELKORW_OPS_STAGING_TREE_H
#define ZK_ZELKORW_OPS_STAGING_TREE_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zk::staging {

// The folder name in parent, never through a link; -1 and errno.
int open_dir_at(int parent, const char *name);

// The names in a folder (not "." and ".."), with their types as readdir
// gives them (DT_UNKNOWN where the file system does not say), read
// before any of them is moved or removed.  The names lie one after the
// other in one buffer, so that a listing read again into the same object
// costs no allocation once it has grown.
class Listing {
 public:
  // Replaces the content with the names of the folder behind fd.
  bool read(int fd);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const char *name(size_t i) const { return names_.data() + entries_[i].offset; }
  unsigned char type(size_t i) const { return entries_[i].type; }

 private:
  struct At {
    size_t offset;
    unsigned char type;
  };
  std::string names_;  // each name with its NUL
  std::vector<At> entries_;
};

// True when name in parent is a folder (type as readdir gave it).
bool is_dir_entry(int parent, const char *name, unsigned char type);

// Lets the owner enter and change a folder an archive made read-only, so
// that its entries can be moved out or removed; mode is the folder's
// mode as last seen and follows the change.  Root needs no such
// permission, and the folder keeps the archive's mode then.
void make_writable(int fd, mode_t &mode);

// The same for a folder whose mode is not known.
void make_writable(int fd);

// Opens a staged folder; one an archive left closed to its owner (no
// read or search permission) is opened to the owner first, so that what
// it holds is seen before it is moved.  mode, when given, is the
// folder's mode as last seen and follows the change.  -1 and errno when
// it cannot be.
int open_staged_dir(int parent, const char *name, mode_t *mode = nullptr);

// Removes name in parent and, for a folder, everything in it; links are
// removed, never followed.
void remove_tree(int parent, const char *name);

}  // namespace zk::staging

#endif
