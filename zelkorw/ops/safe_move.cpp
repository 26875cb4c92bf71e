// The safe move of extracted entries: the view of the output folder as
// the move leaves it, the test that a link's target stays inside it, and
// the mover that walks the staging folder once.
#include "ops/safe_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "ops/staging.h"
#include "ops/staging_tree.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::staging {

namespace {

// The names of a path, empty ones and "." included, in order.
std::vector<std::string> split_names(const std::string &path) {
  std::vector<std::string> names;
  size_t i = 0;
  while (true) {
    size_t j = path.find('/', i);
    names.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return names;
    i = j + 1;
  }
}

// Device nodes, FIFOs and sockets: never put into the output folder.
bool is_special(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

bool read_link(int fd, const char *name, std::string &target) {
  char buf[4096];
  ssize_t n = ::readlinkat(fd, name, buf, sizeof buf);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return false;
  target.assign(buf, static_cast<size_t>(n));
  return true;
}

bool is_empty_dir(int parent, const char *name) {
  UniqueFd fd(open_dir_at(parent, name));
  Listing entries;
  return fd.valid() && entries.read(fd.get()) && entries.empty();
}

// The output folder as it will be once the move is done, seen through the
// staging folder and the output folder together: folders of both are
// merged; where both hold a name, the staged entry takes the place of the
// existing one exactly where the move will put it there (overwrite on,
// and the existing entry no folder or an empty one).  Staged device
// nodes, FIFOs and sockets and the top level's reserved names are not
// moved and so not seen.
class MergedView {
 public:
  enum class Kind { none, folder, link, other };
  struct Found {
    Kind kind = Kind::none;
    std::string target;  // of a link
  };

  MergedView(int stage, int output, bool overwrite) : stage_(stage), output_(output), overwrite_(overwrite) {}

  // What lies at path (names from the output folder down).  Every name
  // but the last must be a folder in the view; none otherwise.
  Found find(const std::vector<std::string> &path) const {
    Found found;
    if (path.empty()) {
      found.kind = Kind::folder;
      return found;
    }
    UniqueFd s_owned, d_owned;
    int s = stage_, d = output_;
    for (size_t i = 0; i < path.size(); ++i) {
      const char *n = path[i].c_str();
      const bool last = i + 1 == path.size();
      struct stat ss, ds;
      bool in_stage = s >= 0 && !(i == 0 && (is_part_name(path[i]) || is_stage_name(path[i]))) &&
                      ::fstatat(s, n, &ss, AT_SYMLINK_NOFOLLOW) == 0 && !is_special(ss.st_mode);
      bool in_output = d >= 0 && ::fstatat(d, n, &ds, AT_SYMLINK_NOFOLLOW) == 0;
      if (in_stage && in_output && !(S_ISDIR(ss.st_mode) && S_ISDIR(ds.st_mode))) {
        // One of the two stays.
        if (overwrite_ && (!S_ISDIR(ds.st_mode) || is_empty_dir(d, n)))
          in_output = false;
        else
          in_stage = false;
      }
      if (!in_stage && !in_output) return found;
      const struct stat &st = in_stage ? ss : ds;
      const int where = in_stage ? s : d;
      if (!S_ISDIR(st.st_mode)) {
        if (!last) return found;
        if (S_ISLNK(st.st_mode)) {
          found.kind = Kind::link;
          // A link whose target cannot be read counts as one that leads
          // nowhere it may.
          if (!read_link(where, n, found.target)) found.target = "/";
        } else {
          found.kind = Kind::other;
        }
        return found;
      }
      if (last) {
        found.kind = Kind::folder;
        return found;
      }
      UniqueFd next_s(in_stage ? open_staged_dir(s, n) : -1);
      UniqueFd next_d(in_output ? open_dir_at(d, n) : -1);
      if ((in_stage && !next_s.valid()) || (in_output && !next_d.valid())) return found;
      s_owned = std::move(next_s);
      d_owned = std::move(next_d);
      s = s_owned.get();
      d = d_owned.get();
    }
    return found;
  }

 private:
  int stage_;
  int output_;
  bool overwrite_;
};

// How many links one resolution follows at most (the kernel's own limit).
constexpr int kMaxLinks = 40;

// True when target, the target of a link in the folder rel (relative to
// the output folder, "" for the output folder itself), leads to a place
// inside the output folder in the view.  The target is walked name by
// name: links met on the way are followed (at most kMaxLinks), ".."
// goes up from where the walk really is.  Absolute targets, a ".." above
// the output folder and a ".." after a name that leads nowhere (what it
// would reach is not known) all fail.
bool stays_inside(const MergedView &view, const std::string &rel, const std::string &target) {
  if (target.empty() || target[0] == '/') return false;
  std::vector<std::string> at;
  if (!rel.empty()) at = split_names(rel);
  // The names still to walk, the next one last.
  std::vector<std::string> todo = split_names(target);
  std::reverse(todo.begin(), todo.end());
  int followed = 0;
  bool lost = false;  // past a name that is no folder in the view
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (lost || at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(std::move(name));
    if (lost) continue;
    MergedView::Found found = view.find(at);
    if (found.kind == MergedView::Kind::link) {
      if (++followed > kMaxLinks || found.target.empty() || found.target[0] == '/') return false;
      at.pop_back();
      std::vector<std::string> more = split_names(found.target);
      todo.insert(todo.end(), more.rbegin(), more.rend());
    } else if (found.kind != MergedView::Kind::folder) {
      lost = true;
    }
  }
  return true;
}

int rename_noreplace(int from_dir, const char *from, int to_dir, const char *to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without RENAME_NOREPLACE.
  struct stat st;
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from_dir, from, to_dir, to);
}

#ifndef SYS_removexattrat
#if defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
#define SYS_removexattrat 466
#endif
#endif

// Removes a regular file's capabilities (name in the folder fd).  One
// call where the kernel removes an attribute by folder and name
// (removexattrat, Linux 6.13), else through a descriptor of the file.  0
// or the system error; no capabilities there is no error.
int drop_capabilities(int fd, const char *name) {
  static constexpr char kCapability[] = "security.capability";
#ifdef SYS_removexattrat
  static std::atomic<bool> by_name{true};
  if (by_name.load(std::memory_order_relaxed)) {
    if (::syscall(SYS_removexattrat, fd, name, AT_SYMLINK_NOFOLLOW, kCapability) == 0) return 0;
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    // Any other answer is asked again through a descriptor, which also
    // covers a kernel or filter that does not know the call.
    if (errno == ENOSYS) by_name.store(false, std::memory_order_relaxed);
  }
#endif
  UniqueFd file(::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return errno;
  if (::fremovexattr(file.get(), kCapability) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  return 0;
}

// The running user's owner and group, read once for a whole move.
struct Self {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
};

// Gives a staged entry (name in fd, st as it was just seen) the running
// user as its owner and group and takes the set-user-ID, set-group-ID
// and sticky bits and a file's capabilities (which grant privileges as
// set-user-ID does) off it, so that nothing an archive says about owners
// or privileges reaches the output folder (bsdtar run by root restores
// all of them).  Only what differs is changed.  The owner first: a
// change of owner may itself clear the set-ID bits.  0 or the system
// error.
int make_own(const Self &self, int fd, const char *name, const struct stat &st) {
  if ((st.st_uid != self.uid || st.st_gid != self.gid) &&
      ::fchownat(fd, name, self.uid, self.gid, AT_SYMLINK_NOFOLLOW) != 0)
    return errno;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & 07000) != 0 && ::fchmodat(fd, name, st.st_mode & 0777, 0) != 0)
    return errno;
  // Only a privileged extraction can have set them.
  if (S_ISREG(st.st_mode) && self.uid == 0) return drop_capabilities(fd, name);
  return 0;
}

// Device nodes, FIFOs and sockets by readdir's type.
bool is_special_type(unsigned char type) {
  return type == DT_CHR || type == DT_BLK || type == DT_FIFO || type == DT_SOCK;
}

// The entries of the staging folder in one walk: a folder that is not at
// the output yet is checked inside and then moved whole with one rename;
// one that is there already is merged entry by entry.  Each entry is
// looked at with one fstatat (none for what readdir already shows to be
// a device node, FIFO or socket), and changed only where it must be.
struct Mover {
  Mover(bool overwrite_, const std::function<void(const std::string &)> &report_, const MergedView &view_)
      : overwrite(overwrite_), report(report_), view(view_) {}

  bool overwrite;
  const std::function<void(const std::string &)> &report;
  const MergedView &view;
  const Self self;
  HRESULT first_failure = 0;
  // The path of the entry at work, relative to the output folder; grown
  // and cut back as the walk goes down and up.
  std::string rel;
  // One listing for each depth of the walk, reused.
  std::deque<Listing> levels;
  size_t depth = 0;

  // rel with one more name for as long as it lives.
  class Down {
   public:
    Down(std::string &rel, const char *name) : rel_(rel), size_(rel.size()) {
      if (!rel_.empty()) rel_ += '/';
      rel_ += name;
    }
    ~Down() { rel_.resize(size_); }
    Down(const Down &) = delete;
    Down &operator=(const Down &) = delete;
    // The path of the folder the entry is in.
    std::string folder() const { return rel_.substr(0, size_); }

   private:
    std::string &rel_;
    size_t size_;
  };

  // The listing for the current depth, filled with the folder behind fd.
  Listing *list(int fd) {
    if (depth == levels.size()) levels.emplace_back();
    Listing *l = &levels[depth];
    return l->read(fd) ? l : nullptr;
  }

  void failed(int err) {
    if (first_failure == 0) first_failure = ZK_TRACE(hresult_from_errno(err));
    report("Could not move into the folder: " + (rel.empty() ? std::string(".") : rel) + " (" +
           std::strerror(err) + ")\n");
  }

  void skipped_special() { report("Skipped a device, FIFO or socket: " + rel + "\n"); }

  // False (and a line in the window) for a link leading outside the
  // output folder.
  bool link_admitted(int fd, const char *name, const Down &at) {
    std::string target;
    if (read_link(fd, name, target) && stays_inside(view, at.folder(), target)) return true;
    report("Skipped a link that points outside the folder: " + rel + "\n");
    return false;
  }

  // Makes the folder fd (mode its mode as last seen) fit to be moved
  // whole: within it, removes every device node, FIFO and socket and
  // every link that leads outside the output folder, gives the rest the
  // running user as owner without set-ID and sticky bits, and opens its
  // folders to the owner.  0, or the system error that keeps the folder
  // from being checked (then it must not be moved).
  int clean(int fd, mode_t &mode) {
    Listing *entries = list(fd);
    if (!entries) return errno != 0 ? errno : EIO;
    ++depth;
    for (size_t i = 0; i < entries->size(); ++i) {
      const char *n = entries->name(i);
      Down at(rel, n);
      const unsigned char type = entries->type(i);
      struct stat st;
      int err = 0;
      if (is_special_type(type)) {
        skipped_special();
        make_writable(fd, mode);
        ::unlinkat(fd, n, 0);
        continue;
      }
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        err = errno;
      } else if (is_special(st.st_mode) || (S_ISLNK(st.st_mode) && !link_admitted(fd, n, at))) {
        if (is_special(st.st_mode)) skipped_special();
        make_writable(fd, mode);
        ::unlinkat(fd, n, 0);
        continue;
      } else if (S_ISDIR(st.st_mode)) {
        UniqueFd sub(open_staged_dir(fd, n, &st.st_mode));
        err = sub.valid() ? clean(sub.get(), st.st_mode) : errno;
      }
      if (err == 0) err = make_own(self, fd, n, st);
      if (err != 0) {
        // Not moved with the rest.
        make_writable(fd, mode);
        remove_tree(fd, n);
        failed(err);
      }
    }
    --depth;
    return 0;
  }

  // Moves the entries of the staged folder src (at rel, mode its mode as
  // last seen) into dst.
  void merge(int src, int dst, mode_t mode) {
    make_writable(src, mode);
    Listing *entries = list(src);
    if (!entries) return failed(errno);
    ++depth;
    for (size_t i = 0; i < entries->size(); ++i) move_entry(src, dst, entries->name(i), entries->type(i));
    --depth;
  }

  void move_entry(int src, int dst, const char *n, unsigned char type) {
    const bool top = rel.empty();
    Down at(rel, n);
    if (top && (is_part_name(n) || is_stage_name(n))) {
      report("Skipped an entry with a reserved name: " + rel + "\n");
      return;
    }
    if (is_special_type(type)) return skipped_special();  // removed with the staging folder
    struct stat s;
    if (::fstatat(src, n, &s, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    if (is_special(s.st_mode)) return skipped_special();
    if (S_ISLNK(s.st_mode) && !link_admitted(src, n, at)) return;
    struct stat d;
    bool exists = ::fstatat(dst, n, &d, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return failed(errno);
    if (exists && S_ISDIR(s.st_mode) && S_ISDIR(d.st_mode)) {
      UniqueFd from(open_staged_dir(src, n, &s.st_mode));
      UniqueFd to(open_dir_at(dst, n));
      if (!from.valid() || !to.valid()) return failed(errno);
      return merge(from.get(), to.get(), s.st_mode);
    }
    if (exists && !overwrite) return;  // the existing entry is kept
    if (S_ISDIR(s.st_mode)) {
      UniqueFd from(open_staged_dir(src, n, &s.st_mode));
      if (!from.valid()) return failed(errno);
      if (int err = clean(from.get(), s.st_mode); err != 0) return failed(err);
    }
    if (int err = make_own(self, src, n, s); err != 0) return failed(err);
    if (exists) {
      if (S_ISDIR(d.st_mode) || S_ISDIR(s.st_mode)) {
        // A folder is replaced only when empty; a file in the way of a
        // folder is removed first.
        if (::unlinkat(dst, n, S_ISDIR(d.st_mode) ? AT_REMOVEDIR : 0) != 0) return failed(errno);
      } else {
        if (::renameat(src, n, dst, n) != 0) return failed(errno);
        return;
      }
    }
    if (rename_noreplace(src, n, dst, n) != 0) return failed(errno);
  }
};

}  // namespace

HRESULT move_entries(int stage, int outdir, bool overwrite, const std::function<void(const std::string &)> &report) {
  const MergedView view(stage, outdir, overwrite);
  Mover mover(overwrite, report, view);
  struct stat st;
  // The archive may have given the staging folder itself a mode.
  mover.merge(stage, outdir, ::fstat(stage, &st) == 0 ? st.st_mode : S_IRWXU);
  return mover.first_failure;
}

}  // namespace zk::staging
