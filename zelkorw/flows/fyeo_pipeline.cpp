// The gpg runs of For Your Eyes Only.
#include "flows/fyeo_pipeline.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "ops/ops_internal.h"
#include "ops/part_file.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_checks.h"

// Both directions build their pipes first, start the children on them, and then close the parent's
// copies of the ends the children use, because end of file and broken pipes are only seen once
// those copies are gone. Encryption pushes the text in and judges the run after both children have
// finished; decryption drains the output until end of file before it waits for gpg. In both, a
// finished child alone is not success: exit codes or status lines decide.
static constexpr char kTraceSource[] = "zelkorw/zelkorw_fyeo";

namespace zk::fyeo {
namespace {

HRESULT pipe_pair(UniqueFd &read_end, UniqueFd &write_end) {
  if (!make_pipe(read_end, write_end)) return ZK_TRACE(hresult_from_errno(errno));
  return 0;
}

}  // namespace

HRESULT encrypt_text(const EncryptRun &run, std::string_view text, const char *output) {
  // Looked up before the part file is created, so an unsupported code page fails with nothing yet
  // written beside output.
  const char *charset = nkf_name_of_codepage();
  if (!charset) return ZK_TRACE(ZK_E_INVALID_DATA);
  if (!run.nkf || !run.gpg || !output) return ZK_TRACE(ZK_E_INVALIDARG);

  staging::PartFile part;
  HRESULT hr = part.create(output);
  if (hr != 0) return ZK_TRACE(hr);

  // Text -> nkf -> gpg -> the part file.
  UniqueFd text_read, text_write, utf8_read, utf8_write;
  if ((hr = pipe_pair(text_read, text_write)) != 0) return hr;
  if ((hr = pipe_pair(utf8_read, utf8_write)) != 0) return hr;

  CmdJob nkf;
  {
    zelkor_cmd *job = nullptr;
    hr = zelkor_nkf_create(run.nkf, charset, "UTF-8", text_read.get(), utf8_write.get(), INVALID_HANDLE_VALUE, &job);
    // The owner takes the job before hr is looked at, so whatever was handed back is released on
    // the failure path too.
    nkf.reset(job);
  }
  if (hr != 0) return ZK_TRACE(hr);
  text_read.reset();
  // While the parent held this end, gpg would never see the end of its input, even after nkf had
  // exited.
  utf8_write.reset();

  GpgJob gpg;
  {
    zelkor_gpg *job = nullptr;
    hr = zelkor_gpg_create_encrypt(run.gpg, run.homedir, run.secring, run.keyring, 0, run.recipients, run.passphrase,
                                   run.sign ? 1 : 0, run.armor ? 1 : 0, kConsoleName, utf8_read.get(), part.fd(),
                                   INVALID_HANDLE_VALUE, &job);
    gpg.reset(job);
  }
  if (hr != 0) return ZK_TRACE(hr);
  // With the parent's read end gone, nkf gets a broken pipe if gpg stops early, instead of
  // blocking on a full pipe.
  utf8_read.reset();

  // A child that stopped early makes the write fail; its exit code tells.
  const bool written = write_all(text_write.get(), text.data(), text.size());
  // Closing this end gives nkf its end of input; it must come before the waits below, or nkf and
  // the parent would wait for each other.
  text_write.reset();

  if ((hr = zelkor_cmd_finish(nkf.get())) != 0) return ZK_TRACE(hr);
  if ((hr = zelkor_gpg_finish(gpg.get())) != 0) return ZK_TRACE(hr);
  // All four conditions must hold: two exit codes of 0 without END_ENCRYPTION still discard the
  // part file.
  const bool ok = written && zelkor_cmd_get_exitcode(nkf.get()) == 0 && zelkor_gpg_get_exitcode(gpg.get()) == 0 &&
                  ops::has_status(gpg.get(), ZELKOR_STATUS_END_ENCRYPTION);
  if (!ok) {
    part.discard();
    return ZK_TRACE(ZK_E_ENCRYPTION_FAILED);
  }
  if ((hr = part.commit()) != 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT decrypt_file(const DecryptRun &run, const char *path, SecretBuffer &plain) {
  plain.clear();
  if (!run.gpg || !path) return ZK_TRACE(ZK_E_INVALIDARG);

  HANDLE in = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkorw_open_regular_input(path, &in);
  UniqueFd input(in);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd out_read, out_write;
  if ((hr = pipe_pair(out_read, out_write)) != 0) return hr;

  GpgJob gpg;
  {
    zelkor_gpg *job = nullptr;
    hr = zelkor_gpg_create_decrypt(run.gpg, run.homedir, run.secring, run.keyring, 0, 1, run.passphrase, input.get(),
                                   out_write.get(), INVALID_HANDLE_VALUE, &job);
    gpg.reset(job);
  }
  if (hr != 0) return ZK_TRACE(hr);
  input.reset();
  // The read loop ends only when no write end is open, so keeping this one would make it block
  // after gpg has exited.
  out_write.reset();

  char chunk[16384];
  HRESULT read_hr = 0;
  for (;;) {
    long n = read_some(out_read.get(), chunk, sizeof chunk);
    if (n < 0) {
      read_hr = hresult_from_errno(errno);
      break;
    }
    if (n == 0) break;
    if (!plain.append(chunk, static_cast<size_t>(n))) {
      read_hr = ZK_E_OUTOFMEMORY;
      break;
    }
  }
  wipe_bytes(chunk, sizeof chunk);
  // gpg sees a closed pipe if it still writes after a failed read.
  out_read.reset();

  hr = zelkor_gpg_finish(gpg.get());
  // A read failure takes precedence over gpg's own result, as it is the earlier cause.
  if (read_hr != 0 || hr != 0) {
    plain.clear();
    return ZK_TRACE(read_hr != 0 ? read_hr : hr);
  }
  if (!ops::gpg_decrypted(gpg.get())) {
    plain.clear();
    return ZK_TRACE(ZK_E_DECRYPTION_FAILED);
  }
  return 0;
}

}  // namespace zk::fyeo
