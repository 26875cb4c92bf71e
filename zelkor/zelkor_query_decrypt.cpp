// Decrypt-and-inspect: gpg decrypts the file into a pipe, the plaintext is
// counted and fed to bsdtar's listing test, and the status lines tell what
// the decryption found (signers, stored file name, success).
//
// When the caller does not ask for the byte count, a second gpg decrypts
// the same file side by side into the null device: the run into the pipe
// is then only needed for the first block, unless that block is a tar
// header, and ends as soon as it has been read; the verdict comes from the
// run into the null device, whose plaintext crosses no pipe.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_gpg_job.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkor/zelkor_status_witness.h"
#include "zelkorw/readfile.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

constexpr size_t kChunk = 65536;
constexpr int kPipeSize = 1 << 20;
// A tar archive's first header block (its magic: zk::query::kTarHead).
constexpr size_t kTarBlock = 512;
// GnuPG's error codes (the low 16 bits of the code in an ERROR line; the
// high bits name the reporting component) that mean a wrong or missing
// passphrase: a bad passphrase, no pinentry (gpg 2 given no passphrase may
// not ask the user) and no passphrase given (an empty one).  gpg 1.4
// reports all three as BAD_PASSPHRASE for a secret key.
constexpr unsigned long kGpgErrBadPassphrase = 11;
constexpr unsigned long kGpgErrNoPinentry = 85;
constexpr unsigned long kGpgErrNoPassphrase = 177;

using Block = zk::UtilBlock;

// gpg 2 reports a wrong or missing passphrase only in ERROR lines: for a
// secret key "ERROR pkdecrypt_failed <code>", for symmetric data "ERROR
// symkey_decrypt.maybe_error 11_BAD_PASSPHRASE" (the code, then its name)
// and, when no passphrase could be had, "ERROR get_passphrase <code>".
bool is_bad_passphrase_error(const char *line) {
  if (!sv_cmp(line, ' ', 2, "pkdecrypt_failed") && !sv_cmp(line, ' ', 2, "symkey_decrypt.maybe_error") &&
      !sv_cmp(line, ' ', 2, "get_passphrase"))
    return false;
  const char *code = sv_pos(line, ' ', 3);
  if (*code < '0' || *code > '9') return false;
  char *end = nullptr;
  errno = 0;
  unsigned long value = std::strtoul(code, &end, 10);
  if (errno != 0 || (*end != 0 && *end != ' ' && *end != '_')) return false;
  value &= 0xFFFFu;
  return value == kGpgErrBadPassphrase || value == kGpgErrNoPinentry || value == kGpgErrNoPassphrase;
}

// The percent-decoded text of line from field k to its end, converted
// from UTF-8 to the locale's character set into *out.
HRESULT decoded_tail(const char *line, int32_t k, Block &out) {
  const char *tail = sv_pos(line, ' ', k);
  Block decoded(static_cast<char *>(util_malloc(std::strlen(tail) + 1)));
  if (!decoded) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  unescapePercent(tail, decoded.get());
  char *converted = nullptr;
  HRESULT hr = util_utf8tosjis(decoded.get(), &converted);
  out.reset(converted);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// Reads what is left of the plaintext at fd to its end, only counting
// it: moved to the null device inside the kernel (splice), never copied
// out, and read through buffer (size bytes) where splice cannot be used.
// 0, or the failed read's system error (untraced).
HRESULT count_rest(int fd, char *buffer, size_t size, uint64_t &total) {
  zk::UniqueFd null_dev(open("/dev/null", O_WRONLY | O_CLOEXEC));
  for (bool spliced = null_dev.valid();;) {
    ssize_t n = spliced ? splice(fd, nullptr, null_dev.get(), nullptr, kPipeSize, SPLICE_F_MOVE) : -1;
    if (n < 0 && spliced && (errno == EINVAL || errno == ENOSYS)) {
      spliced = false;
      continue;
    }
    if (!spliced) n = zk::read_some(fd, buffer, size);
    if (n < 0) {
      if (errno == EINTR && spliced) continue;
      if (errno == EPIPE || errno == ECONNRESET) return 0;
      return zk::hresult_from_errno(errno);
    }
    if (n == 0) return 0;
    total += static_cast<uint64_t>(n);
  }
}

struct Findings {
  bool okay = false;
  bool bad_passphrase = false;
  bool symmetric = false;   // gpg asked for the passphrase of symmetric data
  bool failed = false;      // DECRYPTION_FAILED
  bool plaintext = false;   // a literal data packet was reached
  bool bad_mdc = false;     // the integrity check failed
  bool error = false;       // gpg refused something (an ERROR line)
  bool signature = false;   // a signature gpg could not or would not accept
  HRESULT failure = 0;

  // gpg 1.4 says nothing of a wrong passphrase for symmetric data: the
  // check bytes of the first block do not match ("bad key"), and the
  // decryption fails before any literal data and without an integrity
  // verdict.  Damaged data fails with BADMDC or after its literal data;
  // gpg 2 reports the same finding as symkey_decrypt.maybe_error.
  bool symmetric_key_wrong() const { return symmetric && failed && !okay && !plaintext && !bad_mdc; }
};

// Reads the status lines of the finished decryption in order.
Findings examine(const stringlist *status, stringlist *signers, stringlist *signer_fprs,
                 char *plain_name, int32_t plain_name_size) {
  Findings f;
  zk::query::for_each_status_line(status, [&](const char *line) -> bool {
    switch (zelkor_interpret_status(line)) {
      case ZELKOR_STATUS_BAD_PASSPHRASE:
      case ZELKOR_STATUS_MISSING_PASSPHRASE:
        f.bad_passphrase = true;
        return false;
      case ZELKOR_STATUS_ERROR:
        if (is_bad_passphrase_error(line)) {
          f.bad_passphrase = true;
          return false;
        }
        f.error = true;
        return true;
      case ZELKOR_STATUS_ERRSIG:
      case ZELKOR_STATUS_NO_PUBKEY:
      case ZELKOR_STATUS_BADSIG:
      case ZELKOR_STATUS_EXPSIG:
      case ZELKOR_STATUS_EXPKEYSIG:
      case ZELKOR_STATUS_REVKEYSIG:
        f.signature = true;
        return true;
      case ZELKOR_STATUS_NEED_PASSPHRASE_SYM:
        f.symmetric = true;
        return true;
      case ZELKOR_STATUS_DECRYPTION_FAILED:
        f.failed = true;
        return true;
      case ZELKOR_STATUS_UNKNOWN:
        // A keyword the table does not hold.
        if (sv_cmp(line, ' ', 0, "[GNUPG:]") && sv_cmp(line, ' ', 1, "BADMDC")) f.bad_mdc = true;
        return true;
      case ZELKOR_STATUS_DECRYPTION_OKAY:
        f.okay = true;
        return true;
      case ZELKOR_STATUS_GOODSIG: {
        if (!signers) return true;
        Block name;
        HRESULT hr = decoded_tail(line, 3, name);
        if (hr == 0) hr = stringlist_add_node(signers, name.get());
        if (hr != 0) {
          f.failure = ZK_TRACE(hr);
          return false;
        }
        return true;
      }
      case ZELKOR_STATUS_PLAINTEXT: {
        f.plaintext = true;
        if (!plain_name || plain_name_size <= 0) return true;
        Block name;
        HRESULT hr = decoded_tail(line, 4, name);
        if (hr != 0) {
          plain_name[0] = 0;
          f.failure = ZK_TRACE(hr);
          return false;
        }
        util_strcpy(plain_name, plain_name_size, name.get());  // a cut name is kept
        return true;
      }
      case ZELKOR_STATUS_VALIDSIG: {
        if (!signer_fprs) return true;
        // The primary key's fingerprint is the line's last field (field
        // 11; gpg 1.4 and 2 both give it), so that a signature by a
        // subkey names the key it belongs to; the signing key's own
        // fingerprint (field 2) stands in when it is missing.
        const char *fpr = sv_pos(line, ' ', 11);
        if (*fpr == 0) fpr = sv_pos(line, ' ', 2);
        const char *end = std::strchr(fpr, ' ');
        int32_t n = static_cast<int32_t>(end ? end - fpr : std::strlen(fpr));
        HRESULT hr = stringlist_add_node_len(signer_fprs, fpr, n);
        if (hr != 0) {
          f.failure = ZK_TRACE(hr);
          return false;
        }
        return true;
      }
      default:
        return true;
    }
  });
  return f;
}

// Starts gpg decrypting path into out (the first run of a trial empties
// the agent's passphrase cache, a second started beside it keeps it).
HRESULT start_decryption(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                         const char *passphrase, const char *path, HANDLE out, bool second, zk::GpgJob &job) {
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd file(h);
  zelkor_gpg *raw = nullptr;
  hr = zk::gpg::create_decrypt(gpg, homedir, secring, keyring, 0, 0, passphrase, file.get(), out,
                               INVALID_HANDLE_VALUE, second, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  job.reset(raw);
  return 0;
}

// The finished decryption's verdict, with the out values it fills.
HRESULT verdict(const zelkor_gpg *job, stringlist *signers, stringlist *signer_fprs, char *plain_name,
                int32_t plain_name_size) {
  const stringlist *status = zelkor_gpg_get_statuslist(job);
  zk::query::StatusWitness::witness(status);
  bool any = false;
  for (stringlist_node *n = stringlist_get_head(status); n && !any; n = stringlist_get_next(n))
    any = stringlist_get_string(n)[0] != 0;
  if (!any) return ZK_TRACE(ZK_E_DECRYPTION_FAILED);

  Findings f = examine(status, signers, signer_fprs, plain_name, plain_name_size);
  if (f.bad_passphrase || f.symmetric_key_wrong()) return ZK_E_INVALID_PASSWORD;
  if (f.failure != 0) return ZK_TRACE(f.failure);
  if (!f.okay) return ZK_TRACE(ZK_E_DECRYPTION_FAILED);
  // DECRYPTION_OKAY speaks of one encrypted packet only: gpg may still
  // have refused what came with it (a second literal packet, a literal
  // packet outside the encryption: an ERROR line) and then exits
  // non-zero.  The one other reason for a non-zero exit after a good
  // decryption is a signature that could not be checked (the signer's
  // key is absent) or did not hold: the data is decrypted, and the
  // signature simply makes no signer.
  if (zelkor_gpg_get_exitcode(job) != 0 && (f.error || f.failed || f.bad_mdc || !f.signature))
    return ZK_TRACE(ZK_E_DECRYPTION_FAILED);
  return 0;
}

}  // namespace

namespace zk::query {

namespace {
thread_local StatusWitness *t_witness = nullptr;
}  // namespace

StatusWitness::StatusWitness() : outer_(t_witness) { t_witness = this; }
StatusWitness::~StatusWitness() { t_witness = outer_; }

void StatusWitness::witness(const stringlist *status) {
  if (!t_witness) return;
  try {
    std::vector<std::string> lines;
    for_each_status_line(status, [&](const char *line) {
      lines.emplace_back(line);
      return true;
    });
    t_witness->lines = std::move(lines);
  } catch (const std::bad_alloc &) {
    t_witness->lines.clear();  // nothing to tell beyond the verdict
  }
}

HRESULT decryption_verdict(const zelkor_gpg *job, stringlist *signers, stringlist *signer_fprs, char *plain_name,
                           int32_t plain_name_size) {
  return verdict(job, signers, signer_fprs, plain_name, plain_name_size);
}

}  // namespace zk::query

extern "C" {

ZK_API HRESULT zelkor_isdecryptverified(const char *gpg, const char *tar, const char *homedir,
                                        stringlist *secring, stringlist *keyring,
                                        const char *passphrase, const char *path,
                                        stringlist *signers, stringlist *signer_fprs,
                                        char *plain_name, int32_t plain_name_size,
                                        uint64_t *decrypted, int *is_tar) {
  if (decrypted) *decrypted = 0;
  if (is_tar) *is_tar = 0;

  // Pipe A carries gpg's plaintext to us.
  HANDLE a_read = INVALID_HANDLE_VALUE, a_write = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&a_read, &a_write);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd plain_in(a_read), gpg_out(a_write);
  // A wider pipe lets gpg write on while the plaintext is counted: fewer
  // switches between the two for the whole of a big file.  Best effort.
  (void)fcntl(plain_in.get(), F_SETPIPE_SZ, kPipeSize);
  zk::GpgJob gpg_job;
  hr = start_decryption(gpg, homedir, secring, keyring, passphrase, path, gpg_out.get(), false, gpg_job);
  if (hr != 0) return ZK_TRACE(hr);
  gpg_out.reset();

  // The run into the null device, when the count is not asked for.  One
  // that cannot be started leaves the run into the pipe to do it all.
  zk::GpgJob full_job;
  if (!decrypted) {
    zk::UniqueFd null_dev(open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (null_dev.valid() &&
        start_decryption(gpg, homedir, secring, keyring, passphrase, path, null_dev.get(), true, full_job) != 0)
      full_job.reset();
  }

  // Pipe B carries the plaintext on to the tar test.
  HANDLE b_write = INVALID_HANDLE_VALUE, b_read = INVALID_HANDLE_VALUE;
  hr = util_create_write_pipe(&b_write, &b_read);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd tar_in(b_write), tar_end(b_read);
  zelkor_cmd *tar_raw = nullptr;
  hr = zelkor_testtar_create(tar, tar_end.get(), INVALID_HANDLE_VALUE, &tar_raw);
  if (hr != 0) return ZK_TRACE(hr);
  zk::CmdJob tar_job(tar_raw);
  tar_end.reset();

  // Count everything; feed the tar test while it reads and while the
  // first block may still be a tar header.
  uint64_t total = 0;
  size_t first_len = 0;
  bool tar_magic = false;
  bool header_only = false;  // the first block was all the pipe run was for
  {
    // The plaintext passes through these buffers: wiped on every way out.
    zk::SecretBuffer first_buffer, chunk_buffer;
    if (!first_buffer.resize(kTarBlock) || !chunk_buffer.resize(kChunk)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
    char *first_block = first_buffer.data();
    char *chunk = chunk_buffer.data();
    for (;;) {
      long n = zk::read_some(plain_in.get(), chunk, kChunk);
      if (n < 0) {
        if (errno == EPIPE || errno == ECONNRESET) break;
        return zk::hresult_from_errno(errno);
      }
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      if (first_len < kTarBlock) {
        size_t take = std::min(kTarBlock - first_len, static_cast<size_t>(n));
        std::memcpy(first_block + first_len, chunk, take);
        first_len += take;
        if (first_len >= zk::query::kTarHead) {
          tar_magic = zk::query::has_tar_magic(first_block, first_len);
          // No archive: the tar test need not read the rest.
          if (!tar_magic) tar_in.reset();
          // An archive: this run feeds the tar test to the end and gives
          // the verdict; the run into the null device is not needed.
          if (tar_magic) full_job.reset();
          // No archive and a run into the null device: its verdict is the
          // one; this run ends here.
          if (!tar_magic && full_job) {
            header_only = true;
            break;
          }
        }
      }
      // The tar test stops reading when the data is no archive.
      if (tar_in.valid() && !zk::write_all(tar_in.get(), chunk, static_cast<size_t>(n)))
        tar_in.reset();
      if (!tar_in.valid() && first_len >= zk::query::kTarHead) {
        hr = count_rest(plain_in.get(), chunk, kChunk, total);
        if (hr != 0) return hr;
        break;
      }
    }
  }
  plain_in.reset();
  tar_in.reset();
  // gpg goes on decrypting after its output is gone: the pipe run that
  // was only wanted for its first block is ended now (it is reaped, and
  // the agent forgets, when it is released after the other run).
  if (header_only) (void)zk::terminate_process(zelkor_gpg_get_process_handle(gpg_job.get()));

  zelkor_gpg *run = gpg_job.get();
  if (header_only) {
    run = full_job.get();
  } else if (full_job) {
    // The pipe run went to its end before its first block was whole: the
    // run into the null device is not needed.
    full_job.reset();
  }
  hr = zelkor_gpg_finish(run);
  if (hr != 0) return ZK_TRACE(hr);
  hr = zelkor_cmd_finish(tar_job.get());
  if (hr != 0) return ZK_TRACE(hr);

  hr = verdict(run, signers, signer_fprs, plain_name, plain_name_size);
  if (hr != 0) return hr;
  if (is_tar && tar_magic && zelkor_cmd_get_exitcode(tar_job.get()) == 0) *is_tar = 1;
  if (decrypted) *decrypted = total;
  return 0;
}

}  // extern "C"
