// Puts what the decrypt flows' one decryption staged in place: the staged
// file onto the chosen output through a part file beside it, the staged
// entries into the chosen folder through the safe move.  A rename where
// the staging folder shares the destination's mount; a copy (flushed)
// into a part file or staging folder beside the destination otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "ops/decrypt_once.h"
#include "ops/ops_internal.h"
#include "ops/staging_tree.h"
#include "zelkorw/progress.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

constexpr size_t kCopyChunk = 1 << 20;

// Shows bsdtar's collected lines as the window shows them while bsdtar
// runs.
void show_tar_lines(void *window, const std::string &text) {
  if (text.empty()) return;
  UniqueFd r, w;
  if (read_pipe(r, w) < 0) return;
  std::thread writer([&w, &text] {
    write_all(w.get(), text.data(), text.size());
    w.reset();
  });
  (void)progress_pump_tar(window, r.get());
  r.reset();
  writer.join();
}

void show(void *window, const std::string &text) {
  if (!text.empty()) progress_append(window, text.c_str());
}

// Copies the rest of in to out: inside the kernel where it can, else
// through a buffer.  0 or the system error.
int copy_data(int in, int out) {
  bool in_kernel = true;
  std::string buffer;
  for (;;) {
    ssize_t n;
    if (in_kernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
        in_kernel = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(kCopyChunk);
      n = read_some(in, buffer.data(), buffer.size());
      if (n > 0 && !write_all(out, buffer.data(), static_cast<size_t>(n))) return errno;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
  }
}

struct TreeCopy {
  const std::function<void(const std::string &)> &report;
  std::string rel;

  int times(int dir, const char *name, const struct stat &st) {
    const struct timespec t[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(dir, name, t, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  }

  int entry(int from, int to, const char *n) {
    struct stat st;
    if (::fstatat(from, n, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(to, n, 0700) != 0) return errno;
      // A folder the archive closed to its owner is opened to the owner.
      UniqueFd src(staging::open_staged_dir(from, n, &st.st_mode));
      UniqueFd dst(::openat(to, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!src.valid() || !dst.valid()) return errno;
      const size_t size = rel.size();
      rel += '/';
      int err = folder(src.get(), dst.get());
      rel.resize(size);
      if (err != 0) return err;
      if (::fchmod(dst.get(), (st.st_mode & 07777) | S_IRWXU) != 0) return errno;
      return times(to, n, st);
    }
    if (S_ISLNK(st.st_mode)) {
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      ssize_t len = ::readlinkat(from, n, target.data(), target.size());
      if (len < 0 || static_cast<size_t>(len) >= target.size()) return len < 0 ? errno : ENAMETOOLONG;
      target.resize(static_cast<size_t>(len));
      if (::symlinkat(target.c_str(), to, n) != 0) return errno;
      return times(to, n, st);
    }
    if (!S_ISREG(st.st_mode)) {
      report("Skipped a device, FIFO or socket: " + rel + n + "\n");
      return 0;
    }
    UniqueFd src(::openat(from, n, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A file the archive made unreadable to its owner is read all the same.
    if (!src.valid() && errno == EACCES && ::fchmodat(from, n, (st.st_mode & 07777) | S_IRUSR, 0) == 0)
      src.reset(::openat(from, n, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!src.valid()) return errno;
    UniqueFd dst(::openat(to, n, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!dst.valid()) return errno;
    if (int err = copy_data(src.get(), dst.get()); err != 0) return err;
    if (::fchmod(dst.get(), st.st_mode & 07777) != 0) return errno;
    return times(to, n, st);
  }

  int folder(int from, int to) {
    staging::Listing names;
    if (!names.read(from)) return errno != 0 ? errno : EIO;
    for (size_t i = 0; i < names.size(); ++i)
      if (int err = entry(from, to, names.name(i)); err != 0) return err;
    return 0;
  }
};

// The line of a copy that failed.
void copy_failed(void *window, int err) {
  progress_append(window, (std::string("Could not write into the destination: ") + std::strerror(err) + "\n").c_str());
}

}  // namespace

bool same_mount(int a, int b) {
  struct statx sa, sb;
  if (::statx(a, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sa) != 0 ||
      ::statx(b, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sb) != 0)
    return false;
  if (sa.stx_dev_major != sb.stx_dev_major || sa.stx_dev_minor != sb.stx_dev_minor) return false;
  if ((sa.stx_mask & STATX_MNT_ID) && (sb.stx_mask & STATX_MNT_ID)) return sa.stx_mnt_id == sb.stx_mnt_id;
  return true;
}

int copy_file_into(int from, const char *name, int to_fd) {
  UniqueFd src(::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!src.valid()) return errno;
  if (int err = copy_data(src.get(), to_fd); err != 0) return err;
  if (::fdatasync(to_fd) != 0) return errno;
  return 0;
}

int copy_tree(int from, int to, const std::function<void(const std::string &)> &report) {
  TreeCopy copy{report, {}};
  if (int err = copy.folder(from, to); err != 0) return err;
  if (::syncfs(to) != 0) return errno;
  return 0;
}

HRESULT settle_file_steps(void *window, StagedDecryption &staged, const char *output, Record &rec) {
  show(window, staged.gpg_log);
  staging::PartFile part;
  HRESULT hr = part.create(output);
  if (hr < 0) return ZK_TRACE(hr);
  bool ok = staged.kind == StagedDecryption::Kind::file;
  if (ok) {
    const int from = staged.stage.fd();
    if (::renameat(from, kStagedFile, AT_FDCWD, part.path().c_str()) == 0) {
      // The staged file takes the part file's place beside the output.
      ok = part.adopt() == 0;  // traced there
    } else if (errno == EXDEV) {
      if (int err = copy_file_into(from, kStagedFile, part.fd()); err != 0) {
        copy_failed(window, err);
        ok = false;
      }
    } else {
      copy_failed(window, errno);
      ok = false;
    }
  }
  staged.stage.discard();
  rec.succeeded = settle(window, ok, part) == 0;
  closing_line(window, rec.succeeded, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

HRESULT settle_tree_steps(void *window, StagedDecryption &staged, const char *outdir, bool overwrite, Record &rec) {
  show(window, staged.gpg_log);
  show_tar_lines(window, staged.tar_log);
  const bool ok = staged.kind == StagedDecryption::Kind::tree && staged.tar_ok;
  UniqueFd out(::open(outdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out.valid()) return ZK_TRACE(hresult_from_errno(errno));
  auto report = [window](const std::string &line) { progress_append(window, line.c_str()); };
  if (!ok || same_mount(staged.stage.fd(), out.get())) {
    HRESULT hr = settle(
        window, ok, [&] { return staged.stage.commit_into(out.get(), overwrite, report); },
        [&] {
          staged.stage.discard();
          progress_append(window, kNothingWritten);
        });
    rec.succeeded = hr == 0;
  } else {
    // Another file system: the entries are copied into a staging folder
    // in the destination first, then moved from there as any extraction.
    staging::StagingDir near;
    HRESULT hr = near.create(outdir);
    if (hr < 0) return ZK_TRACE(hr);
    bool copied = true;
    if (int err = copy_tree(staged.stage.fd(), near.fd(), report); err != 0) {
      copy_failed(window, err);
      copied = false;
    }
    staged.stage.discard();
    rec.succeeded = settle(window, copied, near, overwrite) == 0;
  }
  closing_line(window, rec.succeeded, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

}  // namespace zk::ops
