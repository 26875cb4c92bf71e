// The part file and the staging folder of verified decryption: creation
// under a new private name, leftover removal, the rename onto the output
// and the move of extracted entries into the output folder.
#include "zelkorw/ops/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <vector>

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::staging {

namespace {

constexpr std::string_view kPartMark = ".corvella-part-";
constexpr std::string_view kStagePrefix = ".corvella-stage-";
constexpr size_t kRandomChars = 6;
constexpr size_t kNameMax = 255;
constexpr int kTries = 100;

bool is_random_tail(std::string_view tail) {
  if (tail.size() != kRandomChars) return false;
  for (char c : tail)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string random_tail() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tail;
  for (size_t i = 0; i < kRandomChars; ++i) tail += kChars[rng() % (sizeof kChars - 1)];
  return tail;
}

// The process's file-creation mask, read without changing it.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// Splits path into its folder ("." when none) and its last name.
void split_path(const std::string &path, std::string &folder, std::string &name) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

int open_dir_at(int parent, const char *name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in a folder (not "." and ".."), with their types as readdir
// gives them (DT_UNKNOWN where the file system does not say), read
// before any of them is moved or removed.  The names lie one after the
// other in one buffer, so that a listing read again into the same object
// costs no allocation once it has grown.
class Listing {
 public:
  // Replaces the content with the names of the folder behind fd.
  bool read(int fd) {
    names_.clear();
    entries_.clear();
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    DIR *d = ::fdopendir(copy);
    if (!d) {
      ::close(copy);
      return false;
    }
    ::rewinddir(d);
    errno = 0;
    while (struct dirent *e = ::readdir(d)) {
      const char *n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      entries_.push_back({names_.size(), e->d_type});
      names_.append(n, std::strlen(n) + 1);
    }
    const int err = errno;
    ::closedir(d);
    errno = err;
    return err == 0;
  }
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

bool is_dir_entry(int parent, const char *name, unsigned char type) {
  if (type != DT_UNKNOWN) return type == DT_DIR;
  struct stat st;
  return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Lets the owner enter and change a folder an archive made read-only, so
// that its entries can be moved out or removed; mode is the folder's
// mode as last seen and follows the change.  Root needs no such
// permission, and the folder keeps the archive's mode then.
void make_writable(int fd, mode_t &mode) {
  if (::geteuid() == 0 || (mode & S_IRWXU) == S_IRWXU) return;
  if (::fchmod(fd, (mode & 07777) | S_IRWXU) == 0) mode |= S_IRWXU;
}

// The same for a folder whose mode is not known.
void make_writable(int fd) {
  struct stat st;
  if (::geteuid() != 0 && ::fstat(fd, &st) == 0) make_writable(fd, st.st_mode);
}

// Opens a staged folder; one an archive left closed to its owner (no
// read or search permission) is opened to the owner first, so that what
// it holds is seen before it is moved.  mode, when given, is the
// folder's mode as last seen and follows the change.  -1 and errno when
// it cannot be.
int open_staged_dir(int parent, const char *name, mode_t *mode = nullptr) {
  int fd = open_dir_at(parent, name);
  if (fd >= 0 || errno != EACCES) return fd;
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return -1;
  if (::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0) != 0) return -1;
  if (mode) *mode = st.st_mode | S_IRWXU;
  return open_dir_at(parent, name);
}

// Removes name in parent and, for a folder, everything in it; links are
// removed, never followed.
void remove_tree(int parent, const char *name) {
  UniqueFd fd(open_staged_dir(parent, name));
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

// True when nobody holds the lock of the entry (a leftover).
bool unlocked(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ::flock(fd, LOCK_UN);
  return true;
}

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

bool is_part_name(std::string_view name) {
  if (name.size() < 1 + kPartMark.size() + kRandomChars || name[0] != '.') return false;
  std::string_view tail = name.substr(name.size() - kRandomChars);
  std::string_view mark = name.substr(name.size() - kRandomChars - kPartMark.size(), kPartMark.size());
  return mark == kPartMark && is_random_tail(tail);
}

bool is_stage_name(std::string_view name) {
  return name.size() == kStagePrefix.size() + kRandomChars && name.substr(0, kStagePrefix.size()) == kStagePrefix &&
         is_random_tail(name.substr(kStagePrefix.size()));
}

void remove_leftovers(int dirfd, bool parts) {
  Listing entries;
  if (!entries.read(dirfd)) return;
  const uid_t me = ::geteuid();
  for (size_t i = 0; i < entries.size(); ++i) {
    const char *n = entries.name(i);
    if (parts ? !is_part_name(n) : !is_stage_name(n)) continue;
    UniqueFd fd(parts ? ::openat(dirfd, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : open_dir_at(dirfd, n));
    if (!fd.valid()) continue;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != me) continue;
    if (parts ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) continue;
    if (!unlocked(fd.get())) continue;  // a run in progress
    fd.reset();
    if (parts)
      ::unlinkat(dirfd, n, 0);
    else
      remove_tree(dirfd, n);
  }
}

// ---- part file ------------------------------------------------------------

PartFile::~PartFile() { discard(); }

HRESULT PartFile::create(const char *output) {
  if (!output || !*output) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string path = output;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Writing to a link writes to its target: so does the rename.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  std::string folder, name;
  split_path(path, folder, name);
  if (name.empty()) return ZK_TRACE(hresult_from_errno(EISDIR));
  dir_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_.valid()) return ZK_TRACE(hresult_from_errno(errno));
  target_ = name;
  folder_ = folder;
  if (folder_[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return ZK_TRACE(hresult_from_errno(errno));
    folder_ = std::string(cwd) + "/" + folder_;
  }

  existed_ = ::fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed_) {
    if (S_ISDIR(st.st_mode)) return ZK_TRACE(hresult_from_errno(EISDIR));
    if (::faccessat(dir_.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return ZK_TRACE(hresult_from_errno(errno));
    old_.mode = st.st_mode & 07777;
    old_.uid = st.st_uid;
    old_.gid = st.st_gid;
  }
  remove_leftovers(dir_.get(), true);

  const size_t room = kNameMax - 1 - kPartMark.size() - kRandomChars;
  const std::string stem = "." + name.substr(0, room) + std::string(kPartMark);
  for (int i = 0; i < kTries; ++i) {
    std::string candidate = stem + random_tail();
    int fd = ::openat(dir_.get(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ZK_TRACE(hresult_from_errno(errno));
    }
    file_.reset(fd);
    name_ = candidate;
    ::flock(fd, LOCK_EX);
    return 0;
  }
  return ZK_TRACE(hresult_from_errno(EEXIST));
}

std::string PartFile::path() const {
  if (name_.empty()) return {};
  return (folder_.back() == '/' ? folder_ : folder_ + "/") + name_;
}

HRESULT PartFile::adopt() {
  if (name_.empty() || !dir_.valid()) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  UniqueFd fd(::openat(dir_.get(), name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return ZK_TRACE(hresult_from_errno(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return ZK_TRACE(hresult_from_errno(errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return ZK_TRACE(hresult_from_errno(EPERM));
  ::flock(fd.get(), LOCK_EX);
  file_ = std::move(fd);
  return 0;
}

HRESULT PartFile::commit() {
  if (!file_.valid()) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (existed_) {
    // As if the existing file had been emptied and written.
    if (old_.uid != ::geteuid() || old_.gid != ::getegid()) (void)::fchown(file_.get(), old_.uid, old_.gid);
    ::fchmod(file_.get(), old_.mode);
  } else {
    ::fchmod(file_.get(), 0666 & ~current_umask());
  }
  if (::renameat(dir_.get(), name_.c_str(), dir_.get(), target_.c_str()) != 0) {
    HRESULT hr = hresult_from_errno(errno);
    discard();
    return ZK_TRACE(hr);
  }
  name_.clear();
  file_.reset();
  return 0;
}

void PartFile::discard() {
  if (!name_.empty() && dir_.valid()) ::unlinkat(dir_.get(), name_.c_str(), 0);
  name_.clear();
  file_.reset();
}

// ---- staging folder -------------------------------------------------------

StagingDir::~StagingDir() { discard(); }

HRESULT StagingDir::create(const char *outdir) {
  HRESULT hr = make(outdir);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT StagingDir::create_quietly(const char *outdir) { return make(outdir); }

HRESULT StagingDir::make(const char *outdir) {
  if (!outdir || !*outdir) return ZK_E_INVALIDARG;
  parent_.reset(::open(outdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_.valid()) return hresult_from_errno(errno);
  remove_leftovers(parent_.get(), false);
  for (int i = 0; i < kTries; ++i) {
    std::string candidate = std::string(kStagePrefix) + random_tail();
    if (::mkdirat(parent_.get(), candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return hresult_from_errno(errno);
    }
    name_ = candidate;
    dir_.reset(open_dir_at(parent_.get(), candidate.c_str()));
    if (!dir_.valid()) {
      HRESULT hr = hresult_from_errno(errno);
      ::unlinkat(parent_.get(), candidate.c_str(), AT_REMOVEDIR);
      name_.clear();
      return hr;
    }
    ::fchmod(dir_.get(), 0700);
    ::flock(dir_.get(), LOCK_EX);
    // An absolute path: the extracting child runs inside the folder and
    // takes the path from there.
    std::string base = outdir;
    if (base[0] != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd)) base = std::string(cwd) + "/" + base;
    }
    if (base.back() != '/') base += '/';
    path_ = base + candidate;
    return 0;
  }
  return hresult_from_errno(EEXIST);
}

HRESULT StagingDir::commit(bool overwrite, const std::function<void(const std::string &)> &report) {
  HRESULT hr = commit_into(parent_.get(), overwrite, report);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT StagingDir::commit_into(int outdir, bool overwrite, const std::function<void(const std::string &)> &report) {
  if (!dir_.valid() || outdir < 0) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const MergedView view(dir_.get(), outdir, overwrite);
  Mover mover(overwrite, report, view);
  struct stat st;
  // The archive may have given the staging folder itself a mode.
  mover.merge(dir_.get(), outdir, ::fstat(dir_.get(), &st) == 0 ? st.st_mode : S_IRWXU);
  discard();
  if (mover.first_failure < 0) return ZK_TRACE(mover.first_failure);
  return 0;
}

void StagingDir::discard() {
  if (name_.empty() || !parent_.valid()) return;
  dir_.reset();
  remove_tree(parent_.get(), name_.c_str());
  name_.clear();
  path_.clear();
}

}  // namespace zk::staging
