// The 7-Zip members: zelkorw_zipencrypt (1038), zelkorw_7zencrypt (1039),
// zelkorw_encryptsfx (1041), zelkorw_7zdecrypt (1044) and
// zelkorw_7zgunzip (1046).  7-Zip's error output is not redirected: the
// window shows only the closing line (and, for a discarded extraction,
// the line that says so).
//
// 7-Zip writes a new archive itself, by path: it is given the path of the
// private part file beside the chosen archive (the job deletes the empty
// reserved file first), which is renamed onto the chosen archive only when
// 7-Zip succeeded.  The part file's name always ends in an extension of
// its own, so 7-Zip adds none.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "zelkorw/zelkorw_ops.h"
#include "zelkor/zelkor_cmd_job.h"
#include "ops/checks.h"
#include "ops/meters.h"
#include "ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// A relative path names the file it names from folder.
std::string from_folder(const std::string &folder, const std::string &path) {
  if (path.empty() || path[0] == '/' || folder.empty()) return path;
  return (folder.back() == '/' ? folder : folder + "/") + path;
}

// ---- archives: zip, 7z, self-extracting -----------------------------------

struct SevenZipArgs : Record {
  Text sevenzip_path;
  Text basedir;
  stringlist *files;
  Text archive;
  SecretBuffer password;
  int mode;  // ZELKOR_7Z_*
};

Checks sevenzip_checks(const SevenZipArgs &a) {
  return std::move(Checks("Encryption Failed\n")
                       .items(a.files)
                       .secret(a.password.get())
                       .output(a.archive.get() ? from_folder(a.basedir.value, a.archive.value).c_str() : nullptr,
                               checks::selection(a.basedir.get(), a.files)));
}

HRESULT sevenzip_steps(void *window, SevenZipArgs &a) {
  if (!a.archive.get()) return ZK_TRACE(ZK_E_INVALIDARG);
  // 7-Zip runs in the base folder, where a relative archive path points.
  const std::string archive = from_folder(a.basedir.value, a.archive.value);
  PercentReader percent;
  HRESULT hr = percent.open(window);
  if (hr < 0) return ZK_TRACE(hr);
  hr = cmd_into_part(
      window, archive.c_str(), false, true,
      [&](const staging::PartFile &part, HANDLE err, zelkor_cmd **out) {
        HRESULT started = sevenzip::create(a.sevenzip_path.get(), a.mode, a.basedir.get(), a.files,
                                           a.password.get(), part.path().c_str(), err, percent.tool_end(), out);
        // A job started without its reader is ended at once.
        if (started == 0 && (started = percent.started()) != 0) zelkor_cmd_release(out);
        return started;
      },
      {"Encryption Completed\n", "Encryption Failed\n"}, a);
  if (hr < 0) return ZK_TRACE(hr);
  percent.finish(a.succeeded);
  // A self-extracting archive is a program: whoever may read it may run it.
  if (a.succeeded && a.mode == ZELKOR_7Z_SFX) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0 || ::chmod(archive.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0)
      return ZK_TRACE(zk::hresult_from_errno(errno));
  }
  return 0;
}

// ---- zelkorw_7zdecrypt ----------------------------------------------------

struct SevenZipDecryptArgs : Record {
  Text sevenzip_path;
  SecretBuffer password;
  Text archive;
  Text outdir;
  int overwrite;
};

// A relative archive path names the file it names from the output folder.
Checks sevenzip_decrypt_checks(const SevenZipDecryptArgs &a) {
  return std::move(Checks("Decryption Failed\n")
                       .secret(a.password.get())
                       .input(a.archive.get() ? from_folder(a.outdir.value, a.archive.value).c_str() : nullptr)
                       .folder(a.outdir.get()));
}

HRESULT sevenzip_decrypt_steps(void *window, SevenZipDecryptArgs &a) {
  if (!a.archive.get() || !a.outdir.get()) return ZK_TRACE(ZK_E_INVALIDARG);
  staging::StagingDir stage;
  HRESULT hr = stage.create(a.outdir.get());
  if (hr < 0) return ZK_TRACE(hr);
  // 7-Zip runs in the staging folder; a relative archive path still
  // names the file it named from the output folder.
  const std::string &stage_path = stage.path();
  const std::string archive = from_folder(stage_path.substr(0, stage_path.rfind('/')), a.archive.value);
  PercentReader percent;
  if ((hr = percent.open(window)) < 0) return ZK_TRACE(hr);
  CmdJob job;
  hr = run_cmd(
      window, false,
      [&](HANDLE err, zelkor_cmd **out) {
        HRESULT started = sevenzip::extract(a.sevenzip_path.get(), archive.c_str(), stage.path().c_str(),
                                            a.overwrite, a.password.get(), err, percent.tool_end(), out);
        // A job started without its reader is ended at once.
        if (started == 0 && (started = percent.started()) != 0) zelkor_cmd_release(out);
        return started;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  const bool tool_ok = zelkor_cmd_get_exitcode(job.get()) == 0;
  percent.finish(tool_ok);
  a.succeeded = settle(window, tool_ok, stage, a.overwrite != 0) == 0;
  closing_line(window, a.succeeded, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

// ---- zelkorw_7zgunzip -----------------------------------------------------

struct GunzipArgs : Record {
  Text sevenzip_path;
  Text archive;
  Text output;
};

Checks gunzip_checks(const GunzipArgs &a) {
  return std::move(Checks("Unzip Failed\n").input(a.archive.get()).output(a.output.get(), {a.archive.value}));
}

HRESULT gunzip_steps(void *window, GunzipArgs &a) {
  HRESULT hr = cmd_into_part(
      window, a.output.get(), false, false,
      [&](const staging::PartFile &part, HANDLE err, zelkor_cmd **out) {
        return zelkor_unsevenzipunzip_create(a.sevenzip_path.get(), a.archive.get(), part.fd(), err, out);
      },
      {"Unzip Completed\n", "Unzip Failed\n"}, a);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

Outcome run_sevenzip(uint32_t message, zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                     const char *archive, const char *password, int mode) {
  return run_member(message, h, [&] {
    return SevenZipArgs{{owner}, zelkorw_get7ZipPath(h), basedir, files, archive, password, mode};
  });
}

}  // namespace

void register_sevenzip_workers() {
  zelkorw_progress_register_worker(ZK_PM_ZIPENCRYPT, worker<SevenZipArgs, sevenzip_checks, sevenzip_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_7ZENCRYPT, worker<SevenZipArgs, sevenzip_checks, sevenzip_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_ENCRYPTSFX, worker<SevenZipArgs, sevenzip_checks, sevenzip_steps>, nullptr);
  zelkorw_progress_register_worker(
      ZK_PM_7ZDECRYPT, worker<SevenZipDecryptArgs, sevenzip_decrypt_checks, sevenzip_decrypt_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_7ZGUNZIP, worker<GunzipArgs, gunzip_checks, gunzip_steps>, nullptr);
}

Outcome zipencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
                   const char *password) {
  return run_sevenzip(ZK_PM_ZIPENCRYPT, h, owner, basedir, files, archive, password, ZELKOR_7Z_ZIP);
}

Outcome sevenzip_encrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                         const char *archive, const char *password, int mode) {
  return run_sevenzip(ZK_PM_7ZENCRYPT, h, owner, basedir, files, archive, password, mode);
}

Outcome encryptsfx(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
                   const char *password) {
  return run_sevenzip(ZK_PM_ENCRYPTSFX, h, owner, basedir, files, archive, password, ZELKOR_7Z_SFX);
}

Outcome sevenzip_decrypt(zelkorw_handle *h, void *owner, const char *password, const char *archive,
                         const char *outdir, int overwrite) {
  return run_member(ZK_PM_7ZDECRYPT, h, [&] {
    return SevenZipDecryptArgs{{owner}, zelkorw_get7ZipPath(h), password, archive, outdir, overwrite};
  });
}

Outcome sevenzip_gunzip(zelkorw_handle *h, void *owner, const char *archive, const char *output) {
  return run_member(ZK_PM_7ZGUNZIP, h, [&] { return GunzipArgs{{owner}, zelkorw_get7ZipPath(h), archive, output}; });
}

}  // namespace zk::ops

extern "C" {

ZK_API HRESULT zelkorw_zipencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password) {
  return zk::ops::zipencrypt(h, owner, basedir, files, archive, password).status;
}

ZK_API HRESULT zelkorw_7zencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                 const char *archive, const char *password, int mode) {
  return zk::ops::sevenzip_encrypt(h, owner, basedir, files, archive, password, mode).status;
}

ZK_API HRESULT zelkorw_encryptsfx(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password) {
  return zk::ops::encryptsfx(h, owner, basedir, files, archive, password).status;
}

ZK_API HRESULT zelkorw_7zdecrypt(zelkorw_handle *h, void *owner, const char *password, const char *archive,
                                 const char *outdir, int overwrite) {
  return zk::ops::sevenzip_decrypt(h, owner, password, archive, outdir, overwrite).status;
}

ZK_API HRESULT zelkorw_7zgunzip(zelkorw_handle *h, void *owner, const char *archive, const char *output) {
  return zk::ops::sevenzip_gunzip(h, owner, archive, output).status;
}

}  // extern "C"
