// The part file and the staging folder of verified decryption: creation
// under a new private name, leftover removal, the rename onto the output
// and the move of extracted entries into the output folder.
#include "zelkorw/ops/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The names in the folder behind fd (not "." and ".."), with their types
// as readdir gives them (DT_UNKNOWN where the file system does not say).
struct Entry {
  std::string name;
  unsigned char type;
};
bool list_dir(int fd, std::vector<Entry> &out) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return false;
  DIR *d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  while (struct dirent *e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.push_back({e->d_name, e->d_type});
  }
  ::closedir(d);
  return true;
}

bool is_dir_entry(int parent, const Entry &e) {
  if (e.type != DT_UNKNOWN) return e.type == DT_DIR;
  struct stat st;
  return ::fstatat(parent, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Lets the owner enter and change a folder an archive made read-only, so
// that its entries can be moved out or removed.  Root needs no such
// permission, and the folder keeps the archive's mode then.
void make_writable(int fd) {
  if (::geteuid() == 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
}

// Opens a staged folder; one an archive left closed to its owner (no
// read or search permission) is opened to the owner first, so that what
// it holds is seen before it is moved.  -1 and errno when it cannot be.
int open_staged_dir(int parent, const char *name) {
  int fd = open_dir_at(parent, name);
  if (fd >= 0 || errno != EACCES) return fd;
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return -1;
  if (::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0) != 0) return -1;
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
  std::vector<Entry> entries;
  list_dir(fd.get(), entries);
  for (const Entry &e : entries) {
    if (is_dir_entry(fd.get(), e))
      remove_tree(fd.get(), e.name.c_str());
    else
      ::unlinkat(fd.get(), e.name.c_str(), 0);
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

std::string join(const std::string &rel, const std::string &name) { return rel.empty() ? name : rel + "/" + name; }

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
  std::vector<Entry> entries;
  return fd.valid() && list_dir(fd.get(), entries) && entries.empty();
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

// Gives a staged entry the running user as its owner and group and takes
// the set-user-ID, set-group-ID and sticky bits and a file's capabilities
// (which grant privileges as set-user-ID does) off it, so that nothing an
// archive says about owners or privileges reaches the output folder
// (bsdtar run by root restores all of them).  The owner first: a change
// of owner may itself clear the set-ID bits.  0 or the system error.
int make_own(int fd, const char *name) {
  struct stat st;
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if ((st.st_uid != uid || st.st_gid != gid) && ::fchownat(fd, name, uid, gid, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISLNK(st.st_mode) && (st.st_mode & 07000) != 0 && ::fchmodat(fd, name, st.st_mode & 0777, 0) != 0)
    return errno;
  if (S_ISREG(st.st_mode) && uid == 0) {
    // Only a privileged extraction can have set them.
    UniqueFd file(::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return errno;
    if (::fremovexattr(file.get(), "security.capability") != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  }
  return 0;
}

struct Mover {
  bool overwrite;
  const std::function<void(const std::string &)> &report;
  const MergedView &view;
  HRESULT first_failure = 0;

  void failed(const std::string &rel, int err) {
    if (first_failure == 0) first_failure = ZK_TRACE(hresult_from_errno(err));
    report("Could not move into the folder: " + rel + " (" + std::strerror(err) + ")\n");
  }

  // Makes the folder fd at rel fit to be moved whole: within it, removes
  // every device node, FIFO and socket and every link that leads outside
  // the output folder, gives the rest the running user as owner without
  // set-ID and sticky bits, and opens its folders to the owner.
  void clean(int fd, const std::string &rel) {
    std::vector<Entry> entries;
    list_dir(fd, entries);
    for (const Entry &e : entries) {
      const std::string path = join(rel, e.name);
      const char *n = e.name.c_str();
      struct stat st;
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!admitted(fd, rel, e.name, st)) {
        make_writable(fd);
        ::unlinkat(fd, n, 0);
        continue;
      }
      int err = 0;
      if (S_ISDIR(st.st_mode)) {
        UniqueFd sub(open_staged_dir(fd, n));
        if (sub.valid())
          clean(sub.get(), path);
        else
          err = errno;
      }
      if (err == 0) err = make_own(fd, n);
      if (err != 0) {
        // Not moved with the rest.
        make_writable(fd);
        remove_tree(fd, n);
        failed(path, err);
      }
    }
  }

  // False (and a line in the window) for an entry that never goes into
  // the output folder: a special file, or a link leading outside it.
  bool admitted(int fd, const std::string &rel, const std::string &name, const struct stat &st) {
    if (is_special(st.st_mode)) {
      report("Skipped a device, FIFO or socket: " + join(rel, name) + "\n");
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::string target;
    if (read_link(fd, name.c_str(), target) && stays_inside(view, rel, target)) return true;
    report("Skipped a link that points outside the folder: " + join(rel, name) + "\n");
    return false;
  }

  // Moves the entries of the staged folder src (at rel) into dst.
  void merge(int src, int dst, const std::string &rel) {
    make_writable(src);
    std::vector<Entry> entries;
    if (!list_dir(src, entries)) return failed(rel.empty() ? "." : rel, errno);
    for (const Entry &e : entries) move_entry(src, dst, rel, e.name);
  }

  void move_entry(int src, int dst, const std::string &rel, const std::string &name) {
    const std::string path = join(rel, name);
    const char *n = name.c_str();
    if (rel.empty() && (is_part_name(name) || is_stage_name(name))) {
      report("Skipped an entry with a reserved name: " + path + "\n");
      return;
    }
    struct stat s;
    if (::fstatat(src, n, &s, AT_SYMLINK_NOFOLLOW) != 0) return failed(path, errno);
    if (!admitted(src, rel, name, s)) return;  // removed with the staging folder
    struct stat d;
    bool exists = ::fstatat(dst, n, &d, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return failed(path, errno);
    if (exists && S_ISDIR(s.st_mode) && S_ISDIR(d.st_mode)) {
      UniqueFd from(open_staged_dir(src, n));
      UniqueFd to(open_dir_at(dst, n));
      if (!from.valid() || !to.valid()) return failed(path, errno);
      return merge(from.get(), to.get(), path);
    }
    if (exists && !overwrite) return;  // the existing entry is kept
    if (S_ISDIR(s.st_mode)) {
      UniqueFd from(open_staged_dir(src, n));
      if (!from.valid()) return failed(path, errno);
      clean(from.get(), path);
    }
    if (int err = make_own(src, n); err != 0) return failed(path, err);
    if (exists) {
      if (S_ISDIR(d.st_mode) || S_ISDIR(s.st_mode)) {
        // A folder is replaced only when empty; a file in the way of a
        // folder is removed first.
        if (::unlinkat(dst, n, S_ISDIR(d.st_mode) ? AT_REMOVEDIR : 0) != 0) return failed(path, errno);
      } else {
        if (::renameat(src, n, dst, n) != 0) return failed(path, errno);
        return;
      }
    }
    if (rename_noreplace(src, n, dst, n) != 0) return failed(path, errno);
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
  std::vector<Entry> entries;
  if (!list_dir(dirfd, entries)) return;
  const uid_t me = ::geteuid();
  for (const Entry &e : entries) {
    if (parts ? !is_part_name(e.name) : !is_stage_name(e.name)) continue;
    const char *n = e.name.c_str();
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
  if (!dir_.valid()) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const MergedView view(dir_.get(), parent_.get(), overwrite);
  Mover mover{overwrite, report, view};
  mover.merge(dir_.get(), parent_.get(), "");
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
