// The progress bar's meters: a child's file offset, a child's read count,
// and the sizes of a selection.
#include "zelkorw/ops/meters.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>

#include "zelkorw/progress/progress_dialog.h"

namespace zk::ops {

namespace {

// A number after "name: " in the text of a /proc file; -1 when absent.
int64_t field_of(const char *text, const char *name) {
  const char *at = std::strstr(text, name);
  if (!at) return -1;
  return std::strtoll(at + std::strlen(name), nullptr, 10);
}

// The pid behind a pidfd, from this process's own description of it.
int pid_of(HANDLE process) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", process);
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  char text[1024];
  const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return -1;
  text[n] = '\0';
  const int64_t pid = field_of(text, "\nPid:");
  return pid > 0 ? static_cast<int>(pid) : -1;
}

}  // namespace

void watch_input(void *window, HANDLE input) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  if (!window || !ProgressDialog::bars_shown() || input == INVALID_HANDLE_VALUE) return;
  struct stat st;
  if (::fstat(input, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  auto own = std::make_shared<UniqueFd>(::fcntl(input, F_DUPFD_CLOEXEC, 3));
  if (!own->valid()) return;
  dialog->watch(st.st_size, [own]() -> int64_t {
    const off_t at = ::lseek(own->get(), 0, SEEK_CUR);
    return at < 0 ? 0 : at;
  });
}

void watch_reads(void *window, HANDLE process, int64_t total) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  if (!window || !ProgressDialog::bars_shown() || total <= 0 || process == INVALID_HANDLE_VALUE) return;
  const int pid = pid_of(process);
  if (pid <= 0) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", pid);
  // Opened while the child is certainly this one (it has not been waited
  // for): the open file keeps naming it, whatever the pid names later.
  auto own = std::make_shared<UniqueFd>(::open(path, O_RDONLY | O_CLOEXEC));
  if (!own->valid()) return;
  auto last = std::make_shared<int64_t>(0);
  dialog->watch(total, [own, last]() -> int64_t {
    char text[512];
    const ssize_t n = ::pread(own->get(), text, sizeof text - 1, 0);
    if (n > 0) {
      text[n] = '\0';
      const int64_t read = field_of(text, "rchar:");
      if (read >= 0) *last = read;
    }
    return *last;
  });
}

namespace {

using Largest = std::priority_queue<std::pair<int64_t, std::string>, std::vector<std::pair<int64_t, std::string>>,
                                    std::greater<>>;

struct Walk {
  size_t keep;
  int64_t total = 0;
  Largest largest;

  void file(int64_t size, const std::function<std::string()> &path) {
    total += size;
    if (keep == 0) return;
    if (largest.size() < keep) {
      largest.emplace(size, path());
    } else if (size > largest.top().first) {
      largest.pop();
      largest.emplace(size, path());
    }
  }

  // The entries of the folder open at dir (owned), its path rel.
  void folder(int dir, const std::string &rel) {
    DIR *d = ::fdopendir(dir);
    if (!d) {
      ::close(dir);
      return;
    }
    std::unique_ptr<DIR, int (*)(DIR *)> closer(d, ::closedir);
    while (dirent *e = ::readdir(d)) {
      const char *name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      entry(::dirfd(d), name, rel, e->d_type);
    }
  }

  void entry(int at, const char *name, const std::string &rel, unsigned char type) {
    if (type == DT_LNK || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK) return;
    auto path = [&] { return rel.empty() ? std::string(name) : rel + "/" + name; };
    if (type == DT_DIR) {
      const int sub = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) folder(sub, path());
      return;
    }
    struct stat st;
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(st.st_mode)) {
      file(st.st_size, path);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) folder(sub, path());
    }
  }
};

}  // namespace

SelectionSizes selection_sizes(const char *basedir, const stringlist *names, size_t keep_largest) {
  SelectionSizes out;
  if (!basedir || !names) return out;
  UniqueFd base(::open(basedir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base.valid()) return out;
  Walk walk{keep_largest};
  for (stringlist_node *n = stringlist_get_head(names); n; n = stringlist_get_next(n)) {
    const char *name = stringlist_get_string(n);
    // A selected link is not followed either: bsdtar stores the link.
    walk.entry(base.get(), name, "", DT_UNKNOWN);
  }
  out.total = walk.total;
  while (!walk.largest.empty()) {
    out.largest.push_back(walk.largest.top());
    walk.largest.pop();
  }
  std::reverse(out.largest.begin(), out.largest.end());
  return out;
}

}  // namespace zk::ops
