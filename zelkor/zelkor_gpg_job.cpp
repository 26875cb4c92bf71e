// The gpg job: building and starting a gpg run, finishing and releasing
// it, and the files handed to gpg as standard handles.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "zelkor/zelkor_gpg_job.h"
#include "zelkor/zelkor_options.h"
#include "zelkorw/readfile.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace zk::gpg {

void destroy_job(zelkor_gpg *job) {
  if (!job) return;
  // Ending gpg first ends the status stream: gpg holds the only write end
  // once the parent's copy is closed, so the reader reaches end of input.
  cmdez_release(&job->cmd);
  // A gpg released while it ran may have unlocked the key already.
  job->forget.forget_now();
  zelkor_status_close_write(job->status);
  if (job->reader.joinable()) job->reader.join();
  zelkor_status_release(&job->status);
  delete job;
}

HRESULT JobBuilder::begin(const char *gpg, const char *homedir, zelkor_gpg **out, const char *passphrase) {
  if (!gpg || !homedir || !out) return ZK_TRACE(ZK_E_INVALIDARG);
  if (*out) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // gpg takes the passphrase only up to the first line feed ("pre\nA"
  // would be taken as "pre"); a carriage return is kept by gpg but cut by
  // every line-based answer (key edits, 7-Zip): the engine takes neither.
  if (passphrase && (std::strchr(passphrase, '\n') || std::strchr(passphrase, '\r')))
    return ZK_TRACE(ZK_E_INVALIDARG);
  passphrase_ = passphrase;
  out_ = out;
  gpg_ = gpg;
  homedir_ = homedir;
  dialect_ = dialect_of(gpg);
  job_.reset(new (std::nothrow) zelkor_gpg);
  if (!job_) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  ZK_GPG_STEP(cmdez_initialize(&job_->cmd, gpg, nullptr));
  ZK_GPG_STEP(zelkor_status_create(&job_->status));
  ZK_GPG_STEP(option("--homedir", homedir, true));
  return 0;
}

HRESULT JobBuilder::keyrings(const stringlist *secring, const stringlist *keyring, int no_default_keyring) {
  ZK_GPG_STEP(zk::job::add_keyrings(job_->cmd, secring, keyring, no_default_keyring));
  return 0;
}

HRESULT JobBuilder::option(const char *name) {
  ZK_GPG_STEP(cmdez_add_option(job_->cmd, name, nullptr, 0));
  return 0;
}

HRESULT JobBuilder::option(const char *name, const char *value, bool quote) {
  if (!value) return ZK_TRACE(ZK_E_INVALIDARG);
  ZK_GPG_STEP(cmdez_add_option(job_->cmd, name, value, quote ? 1 : 0));
  return 0;
}

HRESULT JobBuilder::group() {
  ZK_GPG_STEP(option(kFixedGroup));
  return 0;
}

HRESULT JobBuilder::pinentry() {
  if (dialect_ != Dialect::gpg2) return 0;
  // gpg 2.x asks gpg-agent for every passphrase, and the agent would ask
  // the user through pinentry.  With loopback it takes the passphrase of
  // --passphrase-fd instead; with error it fails at once, as gpg 1.4 does
  // in batch mode when no passphrase was given.
  ZK_GPG_STEP(option("--pinentry-mode", passphrase_ ? "loopback" : "error", false));
  return 0;
}

HRESULT JobBuilder::no_network() {
  if (dialect_ != Dialect::gpg2) return 0;
  // gpg 2.x looks a recipient given by mail address up on the web key
  // directory, and may fetch a signer's key, through dirmngr; the engine
  // works offline and names keys by fingerprint.
  ZK_GPG_STEP(option("--disable-dirmngr"));
  return 0;
}

HRESULT JobBuilder::plaintext_to_stdout() {
  if (dialect_ != Dialect::gpg2) return 0;
  ZK_GPG_STEP(option(kPlaintextToStdout));
  return 0;
}

HRESULT JobBuilder::passphrase() {
  if (!passphrase_) return 0;
  HANDLE parent_write = INVALID_HANDLE_VALUE;
  HANDLE child_read = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&parent_write, &child_read);
  if (hr != 0) return ZK_TRACE(hr);
  pass_write_.reset(parent_write);
  pass_read_.reset(child_read);
  char fd[16];
  util_itoa(pass_read_.get(), fd, 10);
  ZK_GPG_STEP(option("--passphrase-fd", fd, false));
  ZK_GPG_STEP(cmdez_pass_handle(job_->cmd, pass_read_.get()));
  return 0;
}

HRESULT JobBuilder::status() {
  HANDLE child_write = zelkor_status_get_write_handle(job_->status);
  char fd[16];
  util_itoa(child_write, fd, 10);
  ZK_GPG_STEP(option("--status-fd", fd, false));
  ZK_GPG_STEP(cmdez_pass_handle(job_->cmd, child_write));
  return 0;
}

HRESULT JobBuilder::passphrase_and_status(bool lookups) {
  ZK_GPG_STEP(pinentry());
  if (lookups) ZK_GPG_STEP(no_network());
  ZK_GPG_STEP(passphrase());
  ZK_GPG_STEP(status());
  return 0;
}

HRESULT JobBuilder::operand(const char *text) {
  if (!text) return ZK_TRACE(ZK_E_INVALIDARG);
  // "--" ends gpg's options: a file name or key that begins with "-" is
  // still taken as a name.
  if (!operands_begun_) ZK_GPG_STEP(cmdez_add_operand(job_->cmd, "--", 0));
  operands_begun_ = true;
  ZK_GPG_STEP(cmdez_add_operand(job_->cmd, text, 1));
  return 0;
}

HRESULT JobBuilder::raw_operand(const char *text) {
  if (!operands_begun_) ZK_GPG_STEP(cmdez_add_operand(job_->cmd, "--", 0));
  operands_begun_ = true;
  ZK_GPG_STEP(cmdez_add_operand(job_->cmd, text, 0));
  return 0;
}

HRESULT JobBuilder::handles(HANDLE hstderr, HANDLE hstdin, HANDLE hstdout) {
  if (hstderr != INVALID_HANDLE_VALUE) ZK_GPG_STEP(cmdez_set_handle(job_->cmd, 2, hstderr));
  if (hstdin != INVALID_HANDLE_VALUE) ZK_GPG_STEP(cmdez_set_handle(job_->cmd, 0, hstdin));
  if (hstdout != INVALID_HANDLE_VALUE) ZK_GPG_STEP(cmdez_set_handle(job_->cmd, 1, hstdout));
  return 0;
}

HRESULT JobBuilder::start() {
  // gpg-agent would otherwise unlock the key with a passphrase it still
  // remembers, whatever passphrase (or none) this job hands over.
  if (forget_passphrases_) {
    if (forget_at_start_) forget_cached_passphrases(gpg_, homedir_);
    if (!job_->forget.arm(gpg_, homedir_)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }

  ZK_GPG_STEP(cmdez_execute(job_->cmd));

  // gpg reads the passphrase's characters and then end of file.  A failed
  // write shows in gpg's outcome, not here.
  pass_read_.reset();
  if (pass_write_.valid()) {
    write_all(pass_write_.get(), passphrase_, std::strlen(passphrase_));
    pass_write_.reset();
  }

  ZK_GPG_STEP(zelkor_status_close_write(job_->status));
  try {
    zelkor_gpg *job = job_.get();
    job->reader = std::thread([job] { job->reader_exit = zelkor_status_reader(job->status); });
  } catch (const std::system_error &e) {
    // Without a reader gpg would block on a full status pipe; releasing the
    // job with the builder ends it.
    return ZK_TRACE(hresult_from_errno(e.code().value() > 0 ? e.code().value() : EAGAIN));
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  *out_ = job_.release();
  return 0;
}

}  // namespace zk::gpg

extern "C" {

ZK_API HRESULT zelkor_gpg_finish(zelkor_gpg *job) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = cmdez_finish(job->cmd);
  if (hr != 0) return ZK_TRACE(hr);
  // gpg has ended: what it unlocked is forgotten before anything else.
  job->forget.forget_now();
  if (job->reader.joinable()) {
    job->reader.join();
    // The reader traced its failure on its own thread.
    if (job->reader_exit != 0) return ZK_HRESULT_FROM_WIN32(job->reader_exit);
  }
  return 0;
}

ZK_API uint32_t zelkor_gpg_get_exitcode(const zelkor_gpg *job) { return job ? cmdez_get_exitcode(job->cmd) : 0; }

ZK_API HANDLE zelkor_gpg_get_process_handle(const zelkor_gpg *job) {
  return job ? cmdez_get_process(job->cmd) : INVALID_HANDLE_VALUE;
}

ZK_API stringlist *zelkor_gpg_get_statuslist(const zelkor_gpg *job) {
  return job ? zelkor_status_get_statuslist(job->status) : nullptr;
}

ZK_API const char *zelkor_gpg_get_cmdline(zelkor_gpg *job) { return job ? cmdez_get_cmdline(job->cmd) : nullptr; }

ZK_API HRESULT zelkor_gpg_release(zelkor_gpg **job) {
  if (!job || !*job) return 0;
  zk::gpg::destroy_job(*job);
  *job = nullptr;
  return 0;
}

ZK_API HRESULT zelkor_open_file_inherit_read(HANDLE *h, const char *path) {
  if (!h) return ZK_E_INVALIDARG;
  *h = INVALID_HANDLE_VALUE;
  if (!path) return ZK_E_INVALIDARG;
  int fd = zk::open_cloexec(path, O_RDONLY);
  if (fd < 0) return zk::hresult_from_errno(errno);
  *h = fd;
  return 0;
}

ZK_API HRESULT zelkor_open_file_inherit_write(HANDLE *h, const char *path) {
  if (!h) return ZK_E_INVALIDARG;
  *h = INVALID_HANDLE_VALUE;
  if (!path) return ZK_E_INVALIDARG;
  // A file the user asked for: the usual mode, narrowed by the umask.
  int fd = zk::open_cloexec(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return zk::hresult_from_errno(errno);
  *h = fd;
  return 0;
}

}  // extern "C"
