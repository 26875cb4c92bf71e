// The output-is-the-input test by device and inode.
#include "flows/same_file.h"

#include <sys/stat.h>

namespace zk::flows {

bool same_file(const char *a, const char *b) {
  if (!a || !b) return false;
  struct stat sa {}, sb {};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace zk::flows
