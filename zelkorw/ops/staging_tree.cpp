// Walking the folders a child filled, never through a link.
#include "ops/staging_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace zk::staging {

// Trees are opened, listed and deleted one path component at a time, relative to an open parent
// descriptor. In remove_tree, open_staged_dir opens the folder, Listing::read collects its names,
// and is_dir_entry picks recursion or a plain unlink for each.
int open_dir_at(int parent, const char *name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool Listing::read(int fd) {
  names_.clear();
  entries_.clear();
  // closedir closes the descriptor its stream owns, so the stream gets a duplicate and the
  // caller's fd stays open. Both share one read position, hence the rewind.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return false;
  DIR *d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  // readdir returns null at the end and on an error alike; only errno tells them apart.
  errno = 0;
  while (struct dirent *e = ::readdir(d)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    // Offsets stay valid when names_ reallocates: "a" and "bc" start at 0 and 2.
    entries_.push_back({names_.size(), e->d_type});
    names_.append(n, std::strlen(n) + 1);
  }
  const int err = errno;
  ::closedir(d);
  errno = err;
  return err == 0;
}

bool is_dir_entry(int parent, const char *name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat st;
  return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

void make_writable(int fd, mode_t &mode) {
  if (::geteuid() == 0 || (mode & S_IRWXU) == S_IRWXU) return;
  // Mode 0555 becomes 0755; the caller's copy changes only if fchmod succeeded.
  if (::fchmod(fd, (mode & 07777) | S_IRWXU) == 0) mode |= S_IRWXU;
}

void make_writable(int fd) {
  struct stat st;
  if (::geteuid() != 0 && ::fstat(fd, &st) == 0) make_writable(fd, st.st_mode);
}

int open_staged_dir(int parent, const char *name, mode_t *mode) {
  int fd = open_dir_at(parent, name);
  if (fd >= 0 || errno != EACCES) return fd;
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return -1;
  if (::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0) != 0) return -1;
  if (mode) *mode = st.st_mode | S_IRWXU;
  return open_dir_at(parent, name);
}

void remove_tree(int parent, const char *name) {
  UniqueFd fd(open_staged_dir(parent, name));
  // A plain file or a link fails to open as a folder and is unlinked here.
  if (!fd.valid()) {
    ::unlinkat(parent, name, 0);
    return;
  }
  make_writable(fd.get());
  Listing entries;
  entries.read(fd.get());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (is_dir_entry(fd.get(), entries.name(i), entries.type(i)))
      remove_tree(fd.get(), entries.name(i));
    else
      ::unlinkat(fd.get(), entries.name(i), 0);
  }
  fd.reset();
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace zk::staging
