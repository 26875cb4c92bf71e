// The 7-Zip members: zelkorw_zipencrypt (1038), zelkorw_7zencrypt (1039),
// zelkorw_encryptsfx (1041), zelkorw_7zdecrypt (1044) and
// zelkorw_7zgunzip (1046).  7-Zip's error output is not redirected: the
// window shows only the closing line (and, for a discarded extraction,
// the line that says so).
#include <string>

#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"
#include "zelkorw/ops/staging.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// ---- archives: zip, 7z, self-extracting -----------------------------------

struct SevenZipArgs {
  void *owner;
  Text sevenzip_path;
  Text basedir;
  stringlist *files;
  Text archive;
  Text password;
  int mode;  // ZELKOR_7Z_*
};

HRESULT sevenzip(void *window, SevenZipArgs &a) {
  CmdJob job;
  HRESULT hr = run_cmd(
      window, false,
      [&](HANDLE err, zelkor_cmd **out) {
        return zelkor_sevenzip_create(a.sevenzip_path.get(), a.mode, a.basedir.get(), a.files, a.password.get(),
                                      a.archive.get(), err, out);
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_cmd_get_exitcode(job.get()) == 0, "Encryption Completed\n", "Encryption Failed\n");
  return 0;
}

unsigned sevenzip_worker(void *window) {
  begin(window);
  sevenzip(window, args_of<SevenZipArgs>(window));
  end(window);
  return 0;
}

// ---- zelkorw_7zdecrypt ----------------------------------------------------

struct SevenZipDecryptArgs {
  void *owner;
  Text sevenzip_path;
  Text password;
  Text archive;
  Text outdir;
  int overwrite;
};

HRESULT sevenzip_decrypt(void *window, SevenZipDecryptArgs &a) {
  if (!a.archive.get() || !a.outdir.get()) return ZK_TRACE(ZK_E_INVALIDARG);
  staging::StagingDir stage;
  HRESULT hr = stage.create(a.outdir.get());
  if (hr < 0) return ZK_TRACE(hr);
  // 7-Zip runs in the staging folder; a relative archive path still
  // names the file it named from the output folder.
  std::string archive = a.archive.value;
  if (archive[0] != '/') {
    std::string stage_path = stage.path();
    archive = stage_path.substr(0, stage_path.rfind('/')) + "/" + archive;
  }
  CmdJob job;
  hr = run_cmd(
      window, false,
      [&](HANDLE err, zelkor_cmd **out) {
        return zelkor_unsevenzip_create(a.sevenzip_path.get(), archive.c_str(), stage.path().c_str(), a.overwrite,
                                        a.password.get(), err, out);
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  const bool ok = zelkor_cmd_get_exitcode(job.get()) == 0;
  bool closed = false;
  on_ui_thread(window, [&closed](bool c) { closed = c; });
  if (ok && !closed) {
    hr = stage.commit(a.overwrite != 0, [window](const std::string &line) { progress_append(window, line.c_str()); });
    if (hr < 0) ZK_TRACE(hr);
  } else {
    stage.discard();
    progress_append(window, kNothingWritten);
  }
  closing_line(window, ok, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

unsigned sevenzip_decrypt_worker(void *window) {
  begin(window);
  sevenzip_decrypt(window, args_of<SevenZipDecryptArgs>(window));
  end(window);
  return 0;
}

// ---- zelkorw_7zgunzip -----------------------------------------------------

struct GunzipArgs {
  void *owner;
  Text sevenzip_path;
  Text archive;
  Text output;
};

HRESULT gunzip(void *window, GunzipArgs &a) {
  staging::PartFile part;
  HRESULT hr = part.create(a.output.get());
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob job;
  hr = run_cmd(
      window, false,
      [&](HANDLE err, zelkor_cmd **out) {
        return zelkor_unsevenzipunzip_create(a.sevenzip_path.get(), a.archive.get(), part.fd(), err, out);
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  bool ok = zelkor_cmd_get_exitcode(job.get()) == 0;
  HRESULT committed = 0;
  on_ui_thread(window, [&](bool closed) {
    if (ok && !closed) committed = part.commit();
  });
  if (committed < 0) {
    ZK_TRACE(committed);
    ok = false;
  }
  closing_line(window, ok, "Unzip Completed\n", "Unzip Failed\n");
  return 0;
}

unsigned gunzip_worker(void *window) {
  begin(window);
  gunzip(window, args_of<GunzipArgs>(window));
  end(window);
  return 0;
}

template <typename Args>
HRESULT run_member(uint32_t message, void *owner, Args &args) {
  HRESULT hr = run(message, owner, &args);
  if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
  return hr;
}

HRESULT run_sevenzip(uint32_t message, zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                     const char *archive, const char *password, int mode) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    SevenZipArgs args{owner, zelkorw_get7ZipPath(h), basedir, files, archive, password, mode};
    return run_member(message, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // namespace

void register_sevenzip_workers() {
  zelkorw_progress_register_worker(ZK_PM_ZIPENCRYPT, sevenzip_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_7ZENCRYPT, sevenzip_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_ENCRYPTSFX, sevenzip_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_7ZDECRYPT, sevenzip_decrypt_worker, nullptr);
  zelkorw_progress_register_worker(ZK_PM_7ZGUNZIP, gunzip_worker, nullptr);
}

}  // namespace zk::ops

using namespace zk::ops;

extern "C" {

ZK_API HRESULT zelkorw_zipencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password) {
  return run_sevenzip(ZK_PM_ZIPENCRYPT, h, owner, basedir, files, archive, password, ZELKOR_7Z_ZIP);
}

ZK_API HRESULT zelkorw_7zencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                 const char *archive, const char *password, int mode) {
  return run_sevenzip(ZK_PM_7ZENCRYPT, h, owner, basedir, files, archive, password, mode);
}

ZK_API HRESULT zelkorw_encryptsfx(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password) {
  return run_sevenzip(ZK_PM_ENCRYPTSFX, h, owner, basedir, files, archive, password, ZELKOR_7Z_SFX);
}

ZK_API HRESULT zelkorw_7zdecrypt(zelkorw_handle *h, void *owner, const char *password, const char *archive,
                                 const char *outdir, int overwrite) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    SevenZipDecryptArgs args{owner, zelkorw_get7ZipPath(h), password, archive, outdir, overwrite};
    return run_member(ZK_PM_7ZDECRYPT, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_7zgunzip(zelkorw_handle *h, void *owner, const char *archive, const char *output) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    GunzipArgs args{owner, zelkorw_get7ZipPath(h), archive, output};
    return run_member(ZK_PM_7ZGUNZIP, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
