// The bsdtar members: the pipelines zelkorw_tarencrypt (1037, bsdtar into
// gpg) and zelkorw_decrypttar (1043, gpg into bsdtar), zelkorw_tar (1040)
// and zelkorw_untar (1045).
//
// In both pipelines gpg's diagnostics go to a collector thread while the
// worker pumps bsdtar's verbose lines into the window, so that neither
// child can block on a full pipe; gpg's text is shown after both ended.
// The packing members write into a private part file beside the output,
// which becomes the output only when every child succeeded (gpg: with
// END_ENCRYPTION).  The unpacking members extract into a staging folder
// and move the entries into the output folder only when every child
// succeeded; their closing line tells whether anything was written.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "progress/progress_dialog.h"

#include "zelkorw/readfile.h"
#include "zelkorw/text.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_ops.h"
#include "zelkor/zelkor_gpg_job.h"
#include "ops/checks.h"
#include "ops/compression.h"
#include "ops/decrypt_once.h"
#include "ops/meters.h"
#include "ops/ops_internal.h"
#include "ops/staging.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// The compression decision of a tar stream looks at the largest files
// among this many first entries of the selection.
constexpr size_t kSampleEntries = 4096;

// The niceness of the walk that counts the bar's total.
constexpr int kCounterNice = 19;
// The count starts only once the stream has taken this long: a shorter
// one is done before a total would tell the user much, and its count
// would only have cost the children time (a stat of every file).
constexpr std::chrono::milliseconds kCountAfter{2000};

// The end of the bar's count: the walk looks at the flag, the wait before
// the walk at the condition.
class CountStop {
 public:
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flag_.store(true);
    }
    changed_.notify_all();
  }
  const std::atomic<bool> *flag() const { return &flag_; }
  // Waits for up to how_long; true when the count was stopped meanwhile.
  bool stopped_within(std::chrono::milliseconds how_long) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, how_long, [this] { return flag_.load(); });
  }

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The tar stream's pipe between bsdtar and gpg (the system's limit for
// an unprivileged pipe by default).
constexpr int kStreamPipeSize = 1 << 20;

// Where the extension of a name starts is counted in bytes; from this
// position on the name is kept as it is.
constexpr ptrdiff_t kNameKeptFrom = 256;

// The name the tar pipeline embeds: the first item's name with ".tar" in
// place of its extension.
std::string embedded_tar_name(const char *first) {
  const char *ext = util_pathfindextension(first);
  if (ext - first >= kNameKeptFrom) return first;
  return std::string(first, static_cast<size_t>(ext - first)) + ".tar";
}

// ---- zelkorw_tarencrypt ---------------------------------------------------

struct TarEncryptArgs : Record {
  Text tar_path;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text basedir;
  stringlist *files;
  Text output;
  stringlist *recipients;
  SecretBuffer passphrase;
  int sign;
  int armor;
  int compression;  // ZK_COMPRESS_*
};

Checks tarencrypt_checks(const TarEncryptArgs &a) {
  return std::move(Checks("Encryption Failed\n")
                       .items(a.files)
                       .secret(a.passphrase.get())
                       .output(a.output.get(), checks::selection(a.basedir.get(), a.files)));
}

HRESULT tarencrypt_steps(void *window, TarEncryptArgs &a) {
  a.naming_gpg = a.gpg_path.get();
  a.naming_home = a.conf_dir.get();
  if (!a.files || stringlist_get_len(a.files) == 0) return ZK_TRACE(ZK_E_INVALIDARG);
  // The descriptors outlive the collector, and the collector the jobs:
  // on an early return the children are ended before it is joined.
  UniqueFd data_read, data_write, tar_err_read, tar_err_write, gpg_err_read, gpg_err_write;
  staging::PartFile part;
  Collector collector;
  const bool bar = ProgressDialog::bars_shown();
  std::atomic<int64_t> total{0};
  // The count is stopped and joined before anything it reads goes, on
  // every return: a count still under way when bsdtar is done is not
  // waited for.
  CountStop stop_count;
  std::thread counter;
  struct Join {
    std::thread &t;
    CountStop &stop;
    ~Join() {
      stop.stop();
      if (t.joinable()) t.join();
    }
  } join_counter{counter, stop_count};
  HRESULT hr = read_pipe(data_read, data_write);
  if (hr < 0) return ZK_TRACE(hr);
  // A roomier stream: bsdtar and gpg take turns far less often (a pipe
  // that cannot grow keeps its size).
  ::fcntl(data_write.get(), F_SETPIPE_SZ, kStreamPipeSize);
  if ((hr = read_pipe(tar_err_read, tar_err_write)) < 0) return ZK_TRACE(hr);
  zelkor_cmd *raw_tar = nullptr;
  hr = zelkor_tar_create(a.tar_path.get(), ZELKOR_TAR_PLAIN, a.basedir.get(), a.files, data_write.get(),
                         tar_err_write.get(), &raw_tar);
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob tar(raw_tar);
  data_write.reset();
  tar_err_write.reset();
  // The compression decision looks at the largest files among the first
  // entries of the selection: a bounded walk while bsdtar starts and
  // fills the stream, before gpg starts.  The bar's total, the sum of
  // every selected file, is counted by a walk of its own while the
  // children run, once they have run a while (one that the first walk
  // saw whole is known at once).
  const size_t sample = files_to_sample(a.compression);
  SelectionSizes sizes;
  if (sample > 0) sizes = selection_sizes(a.basedir.get(), a.files, sample, kSampleEntries);
  const bool total_known = sample > 0 && sizes.complete;
  if (total_known) total.store(sizes.total);
  const CompressionChoice choice = choose_compression(a.compression, a.basedir.get(), sizes);
  if (!choice.line.empty()) progress_append(window, choice.line.c_str());
  // The stream's progress: what bsdtar has read of the selected files
  // (counted from its start).
  if (bar) {
    watch_reads(window, zelkor_cmd_get_process_handle(tar.get()), total.load());
    if (!total_known) {
      try {
        counter = std::thread([&] {
          if (stop_count.stopped_within(kCountAfter)) return;
          // The count only feeds the bar: it yields to the children, but
          // still runs on a processor they keep busy.
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kCounterNice);
          const SelectionSizes counted = selection_sizes(a.basedir.get(), a.files, 0, 0, stop_count.flag());
          if (!counted.complete) return;
          total.store(counted.total);
          zelkorw_progress_set_total(window, counted.total);
        });
      } catch (const std::system_error &) {
        // No total: the bar stays busy.
      }
    }
  }

  const std::string name = embedded_tar_name(stringlist_get_string(stringlist_get_head(a.files)));
  if ((hr = read_pipe(gpg_err_read, gpg_err_write)) < 0) return ZK_TRACE(hr);
  if ((hr = part.create(a.output.get())) < 0) return ZK_TRACE(hr);
  zelkor_gpg *raw_gpg = nullptr;
  hr = gpg::create_encrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.recipients,
                           a.passphrase.get(), a.sign, a.armor, name.c_str(), choice.compress, data_read.get(),
                           part.fd(), gpg_err_write.get(), &raw_gpg);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob gpg(raw_gpg);
  data_read.reset();
  gpg_err_write.reset();

  if ((hr = collector.start(gpg_err_read.get())) < 0) return ZK_TRACE(hr);
  if ((hr = publish(window, zelkor_cmd_get_process_handle(tar.get()))) < 0) return ZK_TRACE(hr);
  HRESULT pumped = progress_pump_tar(window, tar_err_read.get());
  tar_err_read.reset();
  if (pumped < 0) return ZK_TRACE(pumped);
  if ((hr = zelkor_cmd_finish(tar.get())) < 0) return ZK_TRACE(hr);
  // bsdtar has read the whole selection once it ended well.
  stop_count.stop();
  if (counter.joinable()) counter.join();
  ProgressDialog::from_handle(window)->unwatch();
  if (bar && zelkor_cmd_get_exitcode(tar.get()) == 0) {
    // bsdtar read the whole selection, counted or not.
    if (total.load() <= 0) zelkorw_progress_set_total(window, 1);
    zelkorw_progress_set_position(window, total.load() > 0 ? total.load() : 1);
  }
  if ((hr = zelkor_gpg_finish(gpg.get())) < 0) return ZK_TRACE(hr);
  collector.join();
  gpg_err_read.reset();
  collector.show(window);

  a.status_lines = status_lines(gpg.get());
  const bool tar_ok = zelkor_cmd_get_exitcode(tar.get()) == 0;
  const bool gpg_ok = zelkor_gpg_get_exitcode(gpg.get()) == 0 && has_status(gpg.get(), ZELKOR_STATUS_END_ENCRYPTION);
  if (tar_ok && !gpg_ok) tell_failure(window, a, disk_full_at(a.output.get()));
  a.succeeded = settle(window, tar_ok && gpg_ok, part) == 0;
  if (!tar_ok)
    progress_append(window, "Tar Archive Failed\n");
  else
    closing_line(window, a.succeeded, "Encryption Completed\n", "Encryption Failed\n");
  return 0;
}

// ---- zelkorw_decrypttar ---------------------------------------------------

struct DecryptTarArgs : Record {
  Text gpg_path;
  Text tar_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  SecretBuffer passphrase;
  Text input;
  Text outdir;
  int overwrite;
  // Set: the entries are staged already and only moved into the folder.
  StagedDecryption *staged = nullptr;
};

Checks decrypttar_checks(const DecryptTarArgs &a) {
  return std::move(
      Checks("Decryption Failed\n").secret(a.passphrase.get()).input(a.input.get()).folder(a.outdir.get()));
}

HRESULT decrypttar_steps(void *window, DecryptTarArgs &a) {
  a.naming_gpg = a.gpg_path.get();
  a.naming_home = a.conf_dir.get();
  if (a.staged) return settle_tree_steps(window, *a.staged, a.outdir.get(), a.overwrite != 0, a);
  // The descriptors outlive the collector, and the collector the jobs:
  // on an early return the children are ended before it is joined.
  UniqueFd data_read, data_write, gpg_err_read, gpg_err_write, input, tar_err_read, tar_err_write;
  Collector collector;
  staging::StagingDir stage;
  HRESULT hr = read_pipe(data_read, data_write);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = read_pipe(gpg_err_read, gpg_err_write)) < 0) return ZK_TRACE(hr);
  if ((hr = open_input(a.input.get(), input)) < 0) return ZK_TRACE(hr);
  watch_input(window, input.get());
  if ((hr = stage.create(a.outdir.get())) < 0) return ZK_TRACE(hr);

  zelkor_gpg *raw_gpg = nullptr;
  hr = zelkor_gpg_create_decrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, 1,
                                 a.passphrase.get(), input.get(), data_write.get(), gpg_err_write.get(), &raw_gpg);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob gpg(raw_gpg);
  input.reset();
  data_write.reset();
  gpg_err_write.reset();

  if ((hr = collector.start(gpg_err_read.get())) < 0) return ZK_TRACE(hr);
  if ((hr = read_pipe(tar_err_read, tar_err_write)) < 0) return ZK_TRACE(hr);
  zelkor_cmd *raw_tar = nullptr;
  // In the fresh staging folder the overwrite switch still decides
  // between entries of the same name within the archive.
  hr = zelkor_untar_create(a.tar_path.get(), stage.path().c_str(), a.overwrite, data_read.get(), tar_err_write.get(),
                           &raw_tar);
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob tar(raw_tar);
  data_read.reset();
  tar_err_write.reset();

  if ((hr = publish(window, zelkor_gpg_get_process_handle(gpg.get()))) < 0) return ZK_TRACE(hr);
  HRESULT pumped = progress_pump_tar(window, tar_err_read.get());
  tar_err_read.reset();
  if (pumped < 0) return ZK_TRACE(pumped);
  if ((hr = zelkor_gpg_finish(gpg.get())) < 0) return ZK_TRACE(hr);
  if ((hr = zelkor_cmd_finish(tar.get())) < 0) return ZK_TRACE(hr);
  collector.join();
  gpg_err_read.reset();
  collector.show(window);

  a.status_lines = status_lines(gpg.get());
  const bool ok = gpg_decrypted(gpg.get()) && zelkor_cmd_get_exitcode(tar.get()) == 0;
  // The closing line tells what was written: bsdtar refusing entries or a
  // failed move is no completed decryption.
  // Why gpg failed, before the line of what was written.
  if (!ok) tell_failure(window, a);
  a.succeeded = settle(window, ok, stage, a.overwrite != 0) == 0;
  closing_line(window, a.succeeded, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

// ---- zelkorw_tar ----------------------------------------------------------

struct TarArgs : Record {
  Text tar_path;
  Text basedir;
  stringlist *files;
  Text archive;
  int compression;
};

Checks tar_checks(const TarArgs &a) {
  return std::move(
      Checks("Tar Archive Failed\n").items(a.files).output(a.archive.get(), checks::selection(a.basedir.get(), a.files)));
}

HRESULT tar_steps(void *window, TarArgs &a) {
  HRESULT hr = cmd_into_part(
      window, a.archive.get(), true, false,
      [&](const staging::PartFile &part, HANDLE err, zelkor_cmd **out) {
        return zelkor_tar_create(a.tar_path.get(), a.compression, a.basedir.get(), a.files, part.fd(), err, out);
      },
      {"Tar Archive Completed\n", "Tar Archive Failed\n"}, a);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

// ---- zelkorw_untar --------------------------------------------------------

struct UntarArgs : Record {
  Text tar_path;
  Text archive;
  Text outdir;
  int compression;  // accepted, not passed on: bsdtar recognises it
  int overwrite;
};

// untar has no closing line: a refusal shows its line alone.
Checks untar_checks(const UntarArgs &a) {
  return std::move(Checks(nullptr).input(a.archive.get()).folder(a.outdir.get()));
}

// A failure to open the archive (traced), make the pipe or start bsdtar
// ends the worker without a word; so does a staging folder that cannot be
// made in the output folder (where bsdtar could not have started either).
HRESULT untar_steps(void *window, UntarArgs &a) {
  UniqueFd archive;
  if (open_input(a.archive.get(), archive) < 0) return 0;
  watch_input(window, archive.get());
  UniqueFd err_read, err_write;
  HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
  if (util_create_read_pipe(&r, &w) < 0) return 0;
  err_read.reset(r);
  err_write.reset(w);
  staging::StagingDir stage;
  if (stage.create_quietly(a.outdir.get()) < 0) return 0;
  zelkor_cmd *raw = nullptr;
  if (zelkor_untar_create(a.tar_path.get(), stage.path().c_str(), a.overwrite, archive.get(), err_write.get(), &raw) < 0)
    return 0;
  CmdJob job(raw);
  archive.reset();
  err_write.reset();
  HRESULT hr = publish(window, zelkor_cmd_get_process_handle(job.get()));
  if (hr < 0) return ZK_TRACE(hr);
  hr = progress_pump_tar(window, err_read.get());
  err_read.reset();
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = zelkor_cmd_finish(job.get())) < 0) return ZK_TRACE(hr);
  a.succeeded = settle(window, zelkor_cmd_get_exitcode(job.get()) == 0, stage, a.overwrite != 0) == 0;
  return 0;
}

}  // namespace

void register_tar_workers() {
  zelkorw_progress_register_worker(ZK_PM_TARENCRYPT, worker<TarEncryptArgs, tarencrypt_checks, tarencrypt_steps>,
                                   nullptr);
  zelkorw_progress_register_worker(ZK_PM_DECRYPTTAR, worker<DecryptTarArgs, decrypttar_checks, decrypttar_steps>,
                                   nullptr);
  zelkorw_progress_register_worker(ZK_PM_TAR, worker<TarArgs, tar_checks, tar_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_UNTAR, worker<UntarArgs, untar_checks, untar_steps>, nullptr);
}

Outcome tarencrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *basedir,
                   stringlist *files, const char *output, stringlist *recipients, const char *passphrase, int sign,
                   int armor) {
  return run_member(ZK_PM_TARENCRYPT, h, [&] {
    return TarEncryptArgs{{owner},    zelkorw_getTarPath(h), zelkorw_getGpgPath(h), zelkorw_getConfDir(h),
                          secring,    keyring,               basedir,               files,
                          output,     recipients,            passphrase,            sign,
                          armor,      zelkorw_get_compression(h)};
  });
}

Outcome decrypttar(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                   const char *passphrase, const char *input, const char *outdir, int overwrite) {
  return run_member(ZK_PM_DECRYPTTAR, h, [&] {
    return DecryptTarArgs{{owner},    zelkorw_getGpgPath(h), zelkorw_getTarPath(h), zelkorw_getConfDir(h),
                          secring,    keyring,               passphrase,            input,
                          outdir,     overwrite};
  });
}

Outcome settle_tree(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *outdir, int overwrite) {
  return run_member(ZK_PM_DECRYPTTAR, h, [&] {
    return DecryptTarArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getTarPath(h), zelkorw_getConfDir(h), nullptr,
                          nullptr, nullptr, input,    outdir,  overwrite, &staged};
  });
}

Outcome tar(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
            int compression) {
  return run_member(ZK_PM_TAR, h, [&] {
    return TarArgs{{owner}, zelkorw_getTarPath(h), basedir, files, archive, compression};
  });
}

Outcome untar(zelkorw_handle *h, void *owner, const char *archive, const char *outdir, int compression,
              int overwrite) {
  return run_member(ZK_PM_UNTAR, h, [&] {
    return UntarArgs{{owner}, zelkorw_getTarPath(h), archive, outdir, compression, overwrite};
  });
}

}  // namespace zk::ops

extern "C" {

ZK_API HRESULT zelkorw_tarencrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *basedir, stringlist *files, const char *output,
                                  stringlist *recipients, const char *passphrase, int sign, int armor) {
  return zk::ops::tarencrypt(h, owner, secring, keyring, basedir, files, output, recipients, passphrase, sign, armor)
      .status;
}

ZK_API HRESULT zelkorw_decrypttar(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *passphrase, const char *input, const char *outdir, int overwrite) {
  return zk::ops::decrypttar(h, owner, secring, keyring, passphrase, input, outdir, overwrite).status;
}

ZK_API HRESULT zelkorw_tar(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                           const char *archive, int compression) {
  return zk::ops::tar(h, owner, basedir, files, archive, compression).status;
}

ZK_API HRESULT zelkorw_untar(zelkorw_handle *h, void *owner, const char *archive, const char *outdir,
                             int compression, int overwrite) {
  return zk::ops::untar(h, owner, archive, outdir, compression, overwrite).status;
}

}  // extern "C"
