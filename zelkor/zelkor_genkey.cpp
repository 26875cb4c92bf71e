// The key generation job: gpg --gen-key with its parameter block on
// standard input.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "util/secret.h"
#include "zelkor/zelkor_edit_internal.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_genkey.h"

// Starts gpg with a pipe as its standard input and feeds it a key description line by line.
// zelkor_genkey_create launches gpg at once; write_key_parameters, or a caller's own
// zelkor_genkey_write_param and zelkor_genkey_write_cmd calls, then fill the pipe held in the job.
// The order after that matters: zelkor_genkey_close_write ends the input, zelkor_genkey_finish
// waits for gpg, and zelkor_genkey_release frees the job.
static constexpr char kTraceSource[] = "zelkor/zelkor_genkey";

struct zelkor_genkey {
  cmdez *cmd = nullptr;
  zk::UniqueFd params;  // the parent's end of gpg's standard input
  zk::edit::Dialect dialect = zk::edit::Dialect::gpg2;
  int algorithm = ZELKOR_KEYALGO_RSA3072;
  std::string expiry = "0";  // the Expire-Date value: never, or gpg's "N", "Nd", "Nw", "Nm", "Ny"
  // The body runs before the members are destroyed, so the runner is released while params is
  // still open.
  ~zelkor_genkey() { cmdez_release(&cmd); }
};

namespace {

// One parameter line of the block as gpg's unattended generation reads it.
struct Param {
  const char *key;
  const char *value;
};

// The primary key signs (and certifies), the subkey encrypts.
constexpr Param kRsaTypes[] = {
    {"Key-Type:", "RSA"},          {"Key-Length:", "3072"},    {"Key-Usage:", "sign"},
    {"Subkey-Type:", "RSA"},       {"Subkey-Length:", "3072"}, {"Subkey-Usage:", "encrypt"},
};
constexpr Param kEd25519Types[] = {
    {"Key-Type:", "EDDSA"},      {"Key-Curve:", "ed25519"},     {"Key-Usage:", "sign"},
    {"Subkey-Type:", "ECDH"},    {"Subkey-Curve:", "cv25519"},  {"Subkey-Usage:", "encrypt"},
};

bool present(const char *text) { return text && *text; }

// With status at INVALID_HANDLE_VALUE gpg gets no status option; any other handle is passed on and
// stays the caller's to close. On failure the job is left partly filled for zelkor_genkey_create
// to delete.
HRESULT start_gpg(zelkor_genkey *job, const char *gpg, const char *homedir, HANDLE status) {
  job->dialect = zk::gpg::dialect_of(gpg);
  HRESULT hr;
  if ((hr = cmdez_initialize(&job->cmd, gpg, nullptr)) != 0) return hr;
  cmdez *cmd = job->cmd;
  if ((hr = cmdez_add_option(cmd, "--homedir", homedir, 1)) != 0) return hr;
  // gpg 1.4 with "--always-trust" cannot create the trust database of a
  // new home and then fails after generating; it is of no use here anyway.
  const char *fixed = job->dialect == zk::edit::Dialect::gpg1
                          ? "--cipher-algo=aes256 --batch --no-tty --yes"
                          : "--cipher-algo=aes256 --batch --no-tty --yes --always-trust";
  if ((hr = cmdez_add_option(cmd, fixed, nullptr, 0)) != 0) return hr;
  if (status != INVALID_HANDLE_VALUE) {
    // Ten digits and the terminator, enough for 2147483647.
    char number[11];
    util_itoa(status, number, 10);
    if ((hr = cmdez_add_option(cmd, "--status-fd", number, 0)) != 0) return hr;
    if ((hr = cmdez_pass_handle(cmd, status)) != 0) return hr;
  }
  if ((hr = cmdez_add_option(cmd, "--gen-key", nullptr, 0)) != 0) return hr;

  HANDLE parent = INVALID_HANDLE_VALUE, child = INVALID_HANDLE_VALUE;
  if ((hr = util_create_write_pipe(&parent, &child)) != 0) return hr;
  // Owned by the job at once, so that a failure in the steps below still closes it.
  job->params.reset(parent);
  // child_end closes on return: after the start only gpg holds it.
  zk::UniqueFd child_end(child);
  if ((hr = cmdez_set_handle(cmd, 0, child_end.get())) != 0) return hr;
  return cmdez_execute(cmd);
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_genkey_create(const char *gpg, const char *homedir, const stringlist *secring,
                                    const stringlist *pubring, HANDLE status, zelkor_genkey **job) {
  if (!job || *job) return ZK_E_INVALID_FUNCTION;
  zelkor_genkey *j = new (std::nothrow) zelkor_genkey;
  if (!j) return ZK_E_OUTOFMEMORY;
  HRESULT hr = start_gpg(j, gpg, homedir, status);
  if (hr != 0) {
    delete j;
    return hr;
  }
  *job = j;
  return 0;
}

ZK_API HRESULT zelkor_genkey_write_param(zelkor_genkey *job, const char *key, const char *value) {
  if (!job || !key || !value) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (zk::edit::has_line_break(key) || zk::edit::has_line_break(value)) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!job->params.valid()) return ZK_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  std::string line;
  try {
    line.reserve(std::strlen(key) + std::strlen(value) + 3);  // one block, wiped below
    line.append(key).append(" ").append(value).append("\r\n");
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  // The line may hold the new key's passphrase.
  const bool written = zk::write_all(job->params.get(), line.data(), line.size());
  const int error = errno;
  zk::wipe_string(line);
  if (!written) return ZK_TRACE(zk::hresult_from_errno(error));
  return 0;
}

ZK_API HRESULT zelkor_genkey_write_cmd(zelkor_genkey *job, const char *text) {
  if (!job || !text) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (zk::edit::has_line_break(text)) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!job->params.valid()) return ZK_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  HRESULT hr = WriteFileLine1(job->params.get(), text);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// A null job is accepted; once the stream is closed, further writes fail with the
// ERROR_INVALID_HANDLE code.
ZK_API HRESULT zelkor_genkey_close_write(zelkor_genkey *job) {
  if (job) job->params.reset();
  return 0;
}

ZK_API HRESULT zelkor_genkey_finish(zelkor_genkey *job) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // params is not closed here: while it is open gpg goes on waiting for input, and this wait would
  // not end.
  HRESULT hr = cmdez_finish(job->cmd);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// A null job also gives 0, the same value as a successful exit.
ZK_API uint32_t zelkor_genkey_get_exitcode(const zelkor_genkey *job) {
  return job ? cmdez_get_exitcode(job->cmd) : 0;
}

ZK_API HANDLE zelkor_genkey_get_process_handle(const zelkor_genkey *job) {
  return job ? cmdez_get_process(job->cmd) : INVALID_HANDLE_VALUE;
}

ZK_API HRESULT zelkor_genkey_release(zelkor_genkey **job) {
  if (!job || !*job) return 0;
  delete *job;
  *job = nullptr;
  return 0;
}

ZK_API HRESULT zelkor_genkey_set_algorithm(zelkor_genkey *job, int algorithm) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (algorithm != ZELKOR_KEYALGO_RSA3072 && algorithm != ZELKOR_KEYALGO_ED25519) return ZK_TRACE(ZK_E_INVALIDARG);
  job->algorithm = algorithm;
  return 0;
}

// True for an expiry gpg's parameter block takes: 1 to 4 digits, then
// nothing (days) or one of d, w, m, y.
bool expiry_form(const char *text) {
  size_t digits = 0;
  while (text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 4) return false;
  const char *rest = text + digits;
  return !*rest || (std::strchr("dwmyDWMY", *rest) && !rest[1]);
}

ZK_API HRESULT zelkor_genkey_set_expiry(zelkor_genkey *job, const char *expiry) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!present(expiry)) {
    job->expiry = "0";
    return 0;
  }
  if (!expiry_form(expiry)) return ZK_TRACE(ZK_E_INVALIDARG);
  job->expiry = expiry;
  return 0;
}

ZK_API HRESULT write_key_parameters(zelkor_genkey *job, const char *name, const char *email,
                                    const char *comment, const char *passphrase) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr;
  const bool ed25519 = job->algorithm == ZELKOR_KEYALGO_ED25519 && job->dialect != zk::edit::Dialect::gpg1;
  for (const Param &p : ed25519 ? kEd25519Types : kRsaTypes) {
    if ((hr = zelkor_genkey_write_param(job, p.key, p.value)) != 0) return ZK_TRACE(hr);
  }
  const Param optional[] = {
      {"Name-Real:", name},
      {"Name-Email:", email},
      {"Name-Comment:", comment},
  };
  for (const Param &p : optional) {
    if (present(p.value) && (hr = zelkor_genkey_write_param(job, p.key, p.value)) != 0) return ZK_TRACE(hr);
  }
  if ((hr = zelkor_genkey_write_param(job, "Expire-Date:", job->expiry.c_str())) != 0) return ZK_TRACE(hr);
  if (present(passphrase)) {
    if ((hr = zelkor_genkey_write_param(job, "Passphrase:", passphrase)) != 0) return ZK_TRACE(hr);
  } else if (job->dialect == zk::edit::Dialect::gpg2) {
    // gpg 2 would otherwise ask the agent for a passphrase (and, in batch
    // mode, fail); gpg 1.4 makes an unprotected key without it.
    if ((hr = zelkor_genkey_write_cmd(job, "%no-protection")) != 0) return ZK_TRACE(hr);
  }
  if ((hr = zelkor_genkey_write_cmd(job, "%commit")) != 0) return ZK_TRACE(hr);
  return 0;
}

}  // extern "C"
