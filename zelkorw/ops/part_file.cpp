// The part file: its creation under a new private name beside the
// output, the adoption of what a child left at its path, and the rename
// onto the output.
#include "ops/part_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ops/staging.h"

// Writes an output under a private name in the output's own folder, so that the chosen path
// changes only by one rename. create() must succeed first, since it opens the folder and records
// the target and any existing file's mode and owner. adopt() is needed only when a child has made
// the file by path. A commit or discard() then clears name_, the mark that a part file is still
// pending.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::staging {

namespace {

constexpr size_t kNameMax = 255;

// Splits path into its folder ("." when none) and its last name.
void split_path(const std::string &path, std::string &folder, std::string &name) {
  // "out" gives "." and "out", "/out" gives "/" and "out"; "dir/" gives an empty name, which
  // create() refuses.
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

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
  // Made absolute so that path() still holds under another working directory.
  if (folder_[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return ZK_TRACE(hresult_from_errno(errno));
    folder_ = std::string(cwd) + "/" + folder_;
  }

  existed_ = ::fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed_) {
    if (S_ISDIR(st.st_mode)) return ZK_TRACE(hresult_from_errno(EISDIR));
    // A rename needs write permission on the folder alone, so without this check a read-only file
    // would be replaced.
    if (::faccessat(dir_.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return ZK_TRACE(hresult_from_errno(errno));
    old_.mode = st.st_mode & 07777;
    old_.uid = st.st_uid;
    old_.gid = st.st_gid;
  }
  remove_leftovers(dir_.get(), true);

  // Keeps the whole name within 255 bytes: with a mark of 6 and a tail of 8, room is 240.
  const size_t room = kNameMax - 1 - kPartMark.size() - kRandomChars;
  const std::string stem = "." + name.substr(0, room) + std::string(kPartMark);
  for (int i = 0; i < kTries; ++i) {
    std::string candidate = stem + random_tail();
    // O_EXCL refuses a name already taken, links included, and the loop then draws another tail;
    // any other error ends it.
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
  // The child may have put a new file at the name, which file_ would not refer to. O_NONBLOCK
  // keeps the open from waiting on a FIFO, which the check below then refuses.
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
  // An existing file's mode carries over, so 0640 stays 0640; a new file under umask 022 gets
  // 0644.
  if (existed_) {
    // As if the existing file had been emptied and written.
    if (old_.uid != ::geteuid() || old_.gid != ::getegid()) (void)::fchown(file_.get(), old_.uid, old_.gid);
    ::fchmod(file_.get(), old_.mode);
  } else {
    ::fchmod(file_.get(), 0666 & ~current_umask());
  }
  return rename_into_place();
}

HRESULT PartFile::commit_private() {
  if (!file_.valid()) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  ::fchmod(file_.get(), 0600);
  return rename_into_place();
}

HRESULT PartFile::rename_into_place() {
  if (::renameat(dir_.get(), name_.c_str(), dir_.get(), target_.c_str()) != 0) {
    // Taken before discard(), whose unlink may change errno.
    HRESULT hr = hresult_from_errno(errno);
    discard();
    return ZK_TRACE(hr);
  }
  // With the name cleared, the destructor's discard() has nothing to unlink.
  name_.clear();
  file_.reset();
  return 0;
}

void PartFile::discard() {
  if (!name_.empty() && dir_.valid()) ::unlinkat(dir_.get(), name_.c_str(), 0);
  name_.clear();
  file_.reset();
}

}  // namespace zk::staging
