// The decrypt flows' one decryption: the staging area, the sink chosen
// from the plaintext's head, and the children's diagnostics kept for the
// window that settles the result.
#include "ops/decrypt_once.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_query_once.h"
#include "zelkorw/readfile.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_query.h"
#include "ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// The name gpg stores for content that is only to be shown.
constexpr char kConsoleName[] = "_CONSOLE";
// The program's folder inside the user's cache folder.
constexpr char kCacheFolder[] = "Corvella";

// The folder of path ("." for a bare name, "/" at the root).
std::string folder_of(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

bool same_device(const std::string &a, const char *b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A folder of the user's own at path, made (mode 0700) when missing; a
// link, another user's folder or no folder at all is refused.
bool own_private_folder(const std::string &path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return false;
  return true;
}

// The user's cache folder for the program: $XDG_CACHE_HOME (when
// absolute) or ~/.cache, then "Corvella"; "" when it cannot be had.
std::string cache_folder() {
  std::string base;
  const char *xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  std::string folder = base + "/" + kCacheFolder;
  return own_private_folder(folder) ? folder : std::string();
}

// The staging folder: beside the input when that folder can be written
// and lies on the destination's file system (when one is known), else in
// the cache folder.
HRESULT make_stage(const OnceRequest &r, staging::StagingDir &stage) {
  const std::string beside = folder_of(r.input);
  const bool fits = ::access(beside.c_str(), W_OK | X_OK) == 0 && (!r.dest || !*r.dest || same_device(beside, r.dest));
  if (fits && stage.create_quietly(beside.c_str()) == 0) return 0;
  const std::string cache = cache_folder();
  if (cache.empty()) return ZK_TRACE(hresult_from_errno(EACCES));
  HRESULT hr = stage.create(cache.c_str());
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

// What the decryption holds while it runs: the staged file, or bsdtar
// with its input pipe and its diagnostics.
struct Sinks {
  UniqueFd file;
  UniqueFd tar_in;
  UniqueFd tar_err;
  CmdJob tar;
  Collector tar_lines;
};

HRESULT start_tar(const OnceRequest &r, const staging::StagingDir &stage, Sinks &s) {
  HANDLE w = INVALID_HANDLE_VALUE, child_read = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&w, &child_read);
  if (hr < 0) return ZK_TRACE(hr);
  s.tar_in.reset(w);
  // As wide as gpg's pipe, so that a move between the two is not cut
  // into small pieces.  Best effort.
  (void)::fcntl(s.tar_in.get(), F_SETPIPE_SZ, 1 << 20);
  UniqueFd tar_read(child_read), err_write;
  if ((hr = read_pipe(s.tar_err, err_write)) < 0) return ZK_TRACE(hr);
  zelkor_cmd *raw = nullptr;
  // Entries of one name within the archive: the later one, as a plain
  // extraction leaves it; the user's overwrite choice applies to the
  // move into the destination.
  hr = zelkor_untar_create(zelkorw_getTarPath(r.h), stage.path().c_str(), 1, tar_read.get(), err_write.get(), &raw);
  if (hr < 0) return ZK_TRACE(hr);
  s.tar.reset(raw);
  tar_read.reset();
  err_write.reset();
  if ((hr = s.tar_lines.start(s.tar_err.get())) < 0) return ZK_TRACE(hr);
  return 0;
}

// gpg's diagnostics read line by line on a thread of their own (as
// collect_lines reads them), kept, and each line told as it comes.
class LineTee {
 public:
  LineTee() = default;
  LineTee(const LineTee &) = delete;
  LineTee &operator=(const LineTee &) = delete;
  ~LineTee() { join(); }

  HRESULT start(HANDLE read, const std::function<void(const std::string &)> &told) {
    try {
      thread_ = std::thread([this, read, told] { take(read, told); });
    } catch (const std::system_error &e) {
      return ZK_TRACE(hresult_from_errno(e.code().value()));
    }
    return 0;
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // What was read (after join).
  std::string take() { return std::move(text_); }

 private:
  void take(HANDLE read, const std::function<void(const std::string &)> &told) {
    ReadFileBuff *raw = nullptr;
    if (CreateReadFileBuff(&raw, read) < 0) return;
    ReaderPtr reader(raw);
    char line[1024];
    while (!fEofFileLine(reader.get())) {
      if (ReadFileLine(reader.get(), line, sizeof line) < 0) break;
      // The empty line after a terminated last line is no output.
      if (line[0] == '\0' && fEofFileLine(reader.get())) break;
      std::string shown = line;
      shown += '\n';
      text_ += shown;
      told(shown);
    }
    DetatchReadFileLine(reader.get());
  }

  std::thread thread_;
  std::string text_;
};

}  // namespace

HRESULT stage_once(const OnceRequest &r, StagedDecryption &staged, const OnceHooks &hooks, OnceRun &run) {
  staged.kind = StagedDecryption::Kind::none;
  staged.tar_ok = false;
  staged.write_failure = 0;
  run.written = 0;
  run.job.reset();
  if (!r.h || !r.input) return ZK_TRACE(ZK_E_INVALIDARG);
  UniqueFd err_read, err_write;
  HRESULT hr = read_pipe(err_read, err_write);
  if (hr < 0) return ZK_TRACE(hr);
  Collector gpg_lines;
  LineTee gpg_told;
  Sinks sinks;
  hr = hooks.told ? gpg_told.start(err_read.get(), hooks.told) : gpg_lines.start(err_read.get());
  if (hr < 0) return ZK_TRACE(hr);

  auto choose = [&](const query::PlaintextHead &head, query::PlaintextSink &sink) -> HRESULT {
    if (head.stored_name == kConsoleName && r.keep) {
      // Shown, never written: no staging folder is made for it.
      sink.keep = r.keep;
      staged.kind = StagedDecryption::Kind::memory;
      return 0;
    }
    if (HRESULT made = make_stage(r, staged.stage); made < 0) return ZK_TRACE(made);
    if (r.unpack && head.tar_magic) {
      if (HRESULT started_tar = start_tar(r, staged.stage, sinks); started_tar < 0) return ZK_TRACE(started_tar);
      sink.fd = sinks.tar_in.get();
      staged.kind = StagedDecryption::Kind::tree;
      return 0;
    }
    sinks.file.reset(
        ::openat(staged.stage.fd(), kStagedFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!sinks.file.valid()) return ZK_TRACE(hresult_from_errno(errno));
    sink.fd = sinks.file.get();
    staged.kind = StagedDecryption::Kind::file;
    return 0;
  };

  HRESULT &written = run.written;
  hr = query::decrypt_once_run(zelkorw_getGpgPath(r.h), zelkorw_getConfDir(r.h), r.secring, r.keyring, r.passphrase,
                               r.input, err_write.get(), choose, hooks.started, run.job, written);
  err_write.reset();
  // bsdtar sees the end of its input and finishes.
  sinks.tar_in.reset();
  if (sinks.tar) {
    if (HRESULT finished = zelkor_cmd_finish(sinks.tar.get()); finished < 0) return ZK_TRACE(finished);
    // bsdtar stops reading at the archive's end marker: what follows it
    // (a write that met the closed pipe) is no refusal.
    const bool delivered = written == 0 || written == hresult_from_errno(EPIPE);
    staged.tar_ok = delivered && zelkor_cmd_get_exitcode(sinks.tar.get()) == 0;
    sinks.tar_lines.join();
    staged.tar_log = sinks.tar_lines.take();
  }
  sinks.file.reset();
  gpg_lines.join();
  gpg_told.join();
  staged.gpg_log = hooks.told ? gpg_told.take() : gpg_lines.take();
  return hr;
}

HRESULT conclude_once(StagedDecryption &staged, OnceRun &run, stringlist *signers, stringlist *fprs, char *name,
                      int32_t name_size) {
  const HRESULT verdict = query::decrypt_once_verdict(run.job.get(), signers, fprs, name, name_size);
  const HRESULT written = run.written;
  // A tar that bsdtar stopped reading is bsdtar's refusal, told by
  // tar_ok; any other delivery that failed leaves nothing to settle.
  const bool tar_refused = staged.kind == StagedDecryption::Kind::tree && written == hresult_from_errno(EPIPE);
  if (verdict != 0 || (written != 0 && !tar_refused)) {
    staged.stage.discard();
    staged.kind = StagedDecryption::Kind::none;
    if (verdict != 0) return verdict;
    staged.write_failure = written;
    return ZK_TRACE(ZK_E_DECRYPTION_FAILED);
  }
  return 0;
}

HRESULT decrypt_once(const OnceRequest &r, StagedDecryption &staged, stringlist *signers, stringlist *fprs,
                     char *name, int32_t name_size) {
  if (name && name_size > 0) name[0] = 0;
  OnceRun run;
  if (HRESULT hr = stage_once(r, staged, {}, run); hr != 0) {
    staged.stage.discard();
    staged.kind = StagedDecryption::Kind::none;
    return hr;
  }
  return conclude_once(staged, run, signers, fprs, name, name_size);
}

}  // namespace zk::ops
