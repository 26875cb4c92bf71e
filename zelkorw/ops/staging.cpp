// The names of the part files and staging folders, the removal of the
// leftovers of runs that died, and the staging folder of an extraction:
// its creation under a new private name and its removal.
#include "ops/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "ops/safe_move.h"
#include "ops/staging_tree.h"

// The stage passes from make, which sweeps stale folders, then creates, opens and locks a new one,
// to commit_into, which moves the entries out and discards the stage even after a failed move. A
// non-empty name_ means there is a folder to remove, so discard can be repeated, as the destructor
// does after a commit. Discard also closes dir_, so a second commit is refused until another make.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::staging {

namespace {

bool is_random_tail(std::string_view tail) {
  if (tail.size() != kRandomChars) return false;
  for (char c : tail)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// True when nobody holds the lock of the entry (a leftover).
bool unlocked(int fd) {
  // LOCK_NB makes a held lock fail at once instead of waiting. Any other flock error counts as
  // held too, so a doubtful entry is kept.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ::flock(fd, LOCK_UN);
  return true;
}

}  // namespace

std::string random_tail() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tail;
  // sizeof counts the closing NUL, so the modulus is 62 and the index runs from 0 to 61.
  for (size_t i = 0; i < kRandomChars; ++i) tail += kChars[rng() % (sizeof kChars - 1)];
  return tail;
}

bool is_part_name(std::string_view name) {
  // The shortest accepted name has 1 + 15 + 6 = 22 bytes, which also keeps the subtractions below
  // from wrapping. Mark and tail are taken from the end: in ".a.corvella-part-Ab12Cd" (23 bytes)
  // the tail starts at 17 and the mark at 2.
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
  // The sweep is best effort: a folder that cannot be listed is left alone, and make carries on.
  if (!entries.read(dirfd)) return;
  const uid_t me = ::geteuid();
  for (size_t i = 0; i < entries.size(); ++i) {
    const char *n = entries.name(i);
    if (parts ? !is_part_name(n) : !is_stage_name(n)) continue;
    // O_NONBLOCK keeps the open from hanging on a FIFO that bears a matching name; the type is
    // checked only after the open.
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
    // One try per random name: only EEXIST leads to another, any other error ends the creation.
    std::string candidate = std::string(kStagePrefix) + random_tail();
    if (::mkdirat(parent_.get(), candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return hresult_from_errno(errno);
    }
    name_ = candidate;
    dir_.reset(open_dir_at(parent_.get(), candidate.c_str()));
    if (!dir_.valid()) {
      // errno is saved first because the unlinkat may overwrite it. Clearing name_ then leaves
      // discard nothing to remove.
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
    // With the working directory "/home/u", outdir "out" gives "/home/u/out/" and then the
    // candidate's name.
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
  const HRESULT first_failure = move_entries(dir_.get(), outdir, overwrite, report);
  discard();
  if (first_failure < 0) return ZK_TRACE(first_failure);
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
