// The bsdtar members: the pipelines zelkorw_tarencrypt (1037, bsdtar into
// gpg) and zelkorw_decrypttar (1043, gpg into bsdtar), zelkorw_tar (1040)
// and zelkorw_untar (1045).
//
// In both pipelines gpg's diagnostics go to a collector thread while the
// worker pumps bsdtar's verbose lines into the window, so that neither
// child can block on a full pipe; gpg's text is shown after both ended.
// The unpacking members extract into a staging folder and move the
// entries into the output folder only when every child succeeded.
#include <string>

#include "zelkorw/readfile.h"
#include "zelkorw/text.h"
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"
#include "zelkorw/ops/staging.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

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

struct TarEncryptArgs {
  void *owner;
  Text tar_path;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text basedir;
  stringlist *files;
  Text output;
  stringlist *recipients;
  Text passphrase;
  int sign;
  int armor;
};

HRESULT tarencrypt(void *window, TarEncryptArgs &a) {
  if (!a.files || stringlist_get_len(a.files) == 0) return ZK_TRACE(ZK_E_INVALIDARG);
  // The descriptors outlive the collector, and the collector the jobs:
  // on an early return the children are ended before it is joined.
  UniqueFd data_read, data_write, tar_err_read, tar_err_write, gpg_err_read, gpg_err_write, output;
  Collector collector;
  HRESULT hr = read_pipe(data_read, data_write);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = read_pipe(tar_err_read, tar_err_write)) < 0) return ZK_TRACE(hr);
  zelkor_cmd *raw_tar = nullptr;
  hr = zelkor_tar_create(a.tar_path.get(), ZELKOR_TAR_PLAIN, a.basedir.get(), a.files, data_write.get(),
                         tar_err_write.get(), &raw_tar);
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob tar(raw_tar);
  data_write.reset();
  tar_err_write.reset();

  const std::string name = embedded_tar_name(stringlist_get_string(stringlist_get_head(a.files)));
  if ((hr = read_pipe(gpg_err_read, gpg_err_write)) < 0) return ZK_TRACE(hr);
  if ((hr = open_output(a.output.get(), output)) < 0) return ZK_TRACE(hr);
  zelkor_gpg *raw_gpg = nullptr;
  hr = zelkor_gpg_create_encrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.recipients,
                                 a.passphrase.get(), a.sign, a.armor, name.c_str(), data_read.get(), output.get(),
                                 gpg_err_write.get(), &raw_gpg);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob gpg(raw_gpg);
  data_read.reset();
  output.reset();
  gpg_err_write.reset();

  if ((hr = collector.start(gpg_err_read.get())) < 0) return ZK_TRACE(hr);
  if ((hr = publish(window, zelkor_cmd_get_process_handle(tar.get()))) < 0) return ZK_TRACE(hr);
  HRESULT pumped = progress_pump_tar(window, tar_err_read.get());
  tar_err_read.reset();
  if (pumped < 0) return ZK_TRACE(pumped);
  if ((hr = zelkor_cmd_finish(tar.get())) < 0) return ZK_TRACE(hr);
  if ((hr = zelkor_gpg_finish(gpg.get())) < 0) return ZK_TRACE(hr);
  collector.join();
  gpg_err_read.reset();
  collector.show(window);

  if (zelkor_cmd_get_exitcode(tar.get()) != 0)
    progress_append(window, "Tar Archive Failed\n");
  else
    closing_line(window, zelkor_gpg_get_exitcode(gpg.get()) == 0, "Encryption Completed\n", "Encryption Failed\n");
  return 0;
}

unsigned tarencrypt_worker(void *window) {
  begin(window);
  tarencrypt(window, args_of<TarEncryptArgs>(window));
  end(window);
  return 0;
}

// ---- the move of staged entries -------------------------------------------

// Puts the staged entries in place when ok and the window was not closed
// with its close box; otherwise throws them away and says so.
void settle(void *window, staging::StagingDir &stage, bool ok, bool overwrite) {
  bool closed = false;
  on_ui_thread(window, [&closed](bool c) { closed = c; });
  if (!ok || closed) {
    stage.discard();
    progress_append(window, kNothingWritten);
    return;
  }
  HRESULT hr = stage.commit(overwrite, [window](const std::string &line) { progress_append(window, line.c_str()); });
  if (hr < 0) ZK_TRACE(hr);
}

// ---- zelkorw_decrypttar ---------------------------------------------------

struct DecryptTarArgs {
  void *owner;
  Text gpg_path;
  Text tar_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text passphrase;
  Text input;
  Text outdir;
  int overwrite;
};

HRESULT decrypttar(void *window, DecryptTarArgs &a) {
  // The descriptors outlive the collector, and the collector the jobs:
  // on an early return the children are ended before it is joined.
  UniqueFd data_read, data_write, gpg_err_read, gpg_err_write, input, tar_err_read, tar_err_write;
  Collector collector;
  staging::StagingDir stage;
  HRESULT hr = read_pipe(data_read, data_write);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = read_pipe(gpg_err_read, gpg_err_write)) < 0) return ZK_TRACE(hr);
  if ((hr = open_input(a.input.get(), input)) < 0) return ZK_TRACE(hr);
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

  const bool decrypted = gpg_decrypted(gpg.get());
  settle(window, stage, decrypted && zelkor_cmd_get_exitcode(tar.get()) == 0, a.overwrite != 0);
  closing_line(window, decrypted, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

unsigned decrypttar_worker(void *window) {
  begin(window);
  decrypttar(window, args_of<DecryptTarArgs>(window));
  end(window);
  return 0;
}

// ---- zelkorw_tar ----------------------------------------------------------

struct TarArgs {
  void *owner;
  Text tar_path;
  Text basedir;
  stringlist *files;
  Text archive;
  int compression;
};

HRESULT tar(void *window, TarArgs &a) {
  UniqueFd archive;
  HRESULT hr = open_output(a.archive.get(), archive);
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob job;
  hr = run_cmd(
      window, true,
      [&](HANDLE err, zelkor_cmd **out) {
        HRESULT r = zelkor_tar_create(a.tar_path.get(), a.compression, a.basedir.get(), a.files, archive.get(), err, out);
        archive.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_cmd_get_exitcode(job.get()) == 0, "Tar Archive Completed\n", "Tar Archive Failed\n");
  return 0;
}

unsigned tar_worker(void *window) {
  begin(window);
  tar(window, args_of<TarArgs>(window));
  end(window);
  return 0;
}

// ---- zelkorw_untar --------------------------------------------------------

struct UntarArgs {
  void *owner;
  Text tar_path;
  Text archive;
  Text outdir;
  int compression;  // accepted, not passed on: bsdtar recognises it
  int overwrite;
};

// A failure to open the archive, make the pipe or start bsdtar ends the
// worker without a word and without a trace; so does a staging folder
// that cannot be made in the output folder (where bsdtar could not have
// started either).
void untar(void *window, UntarArgs &a) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (zelkor_open_file_inherit_read(&h, a.archive.get()) < 0) return;
  UniqueFd archive(h);
  UniqueFd err_read, err_write;
  HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
  if (util_create_read_pipe(&r, &w) < 0) return;
  err_read.reset(r);
  err_write.reset(w);
  staging::StagingDir stage;
  if (stage.create_quietly(a.outdir.get()) < 0) return;
  zelkor_cmd *raw = nullptr;
  if (zelkor_untar_create(a.tar_path.get(), stage.path().c_str(), a.overwrite, archive.get(), err_write.get(), &raw) < 0)
    return;
  CmdJob job(raw);
  archive.reset();
  err_write.reset();
  if (HRESULT hr = publish(window, zelkor_cmd_get_process_handle(job.get())); hr < 0) {
    ZK_TRACE(hr);
    return;
  }
  HRESULT hr = progress_pump_tar(window, err_read.get());
  err_read.reset();
  if (hr < 0) {
    ZK_TRACE(hr);
    return;
  }
  if ((hr = zelkor_cmd_finish(job.get())) < 0) {
    ZK_TRACE(hr);
    return;
  }
  settle(window, stage, zelkor_cmd_get_exitcode(job.get()) == 0, a.overwrite != 0);
}

unsigned untar_worker(void *window) {
  begin(window);
  untar(window, args_of<UntarArgs>(window));
  end(window);
  return 0;
}

template <typename Args>
HRESULT run_member(uint32_t message, void *owner, Args &args) {
  HRESULT hr = run(message, owner, &args);
  if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
  return hr;
}

}  // namespace

void register_tar_workers() {
  zelkorw_progress_register_worker(ZK_PM_TARENCRYPT, tarencrypt_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_DECRYPTTAR, decrypttar_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_TAR, tar_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_UNTAR, untar_worker, nullptr);
}

}  // namespace zk::ops

using namespace zk::ops;

extern "C" {

ZK_API HRESULT zelkorw_tarencrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *basedir, stringlist *files, const char *output,
                                  stringlist *recipients, const char *passphrase, int sign, int armor) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    TarEncryptArgs args{owner,   zelkorw_getTarPath(h), zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring,
                        keyring, basedir,               files,                 output,                recipients,
                        passphrase, sign,               armor};
    return run_member(ZK_PM_TARENCRYPT, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_decrypttar(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *passphrase, const char *input, const char *outdir, int overwrite) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    DecryptTarArgs args{owner,   zelkorw_getGpgPath(h), zelkorw_getTarPath(h), zelkorw_getConfDir(h), secring,
                        keyring, passphrase,            input,                 outdir,                overwrite};
    return run_member(ZK_PM_DECRYPTTAR, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_tar(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                           const char *archive, int compression) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    TarArgs args{owner, zelkorw_getTarPath(h), basedir, files, archive, compression};
    return run_member(ZK_PM_TAR, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_untar(zelkorw_handle *h, void *owner, const char *archive, const char *outdir,
                             int compression, int overwrite) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    UntarArgs args{owner, zelkorw_getTarPath(h), archive, outdir, compression, overwrite};
    return run_member(ZK_PM_UNTAR, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
