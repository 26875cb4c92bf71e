// The test signature that the own-passphrase prompt asks for: gpg signs
// nothing with the own key, the passphrase on its own pipe, never on the
// command line.
#include "zelkor/zelkor_query_test_signature.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_gpg.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk {

HRESULT test_signature(const char *gpg, const char *homedir, const char *fpr, const char *passphrase,
                       bool *good) {
  *good = false;
  if (!gpg || !homedir || !fpr) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const bool gpg2 = zelkor_gpg_dialect(gpg) >= 2;
  // Without this, gpg 2 signs with a passphrase the agent cached earlier
  // and any passphrase would pass.
  if (gpg2 && !zelkor_gpg_forget_passphrases(gpg, homedir)) return ZK_TRACE(ZK_E_INVALID_FUNCTION);

  // The passphrase pipe is filled before the start: one line is far below
  // a pipe's capacity, and gpg reads only the first line.
  UniqueFd pass_read, pass_write;
  if (!make_pipe(pass_read, pass_write)) return ZK_TRACE(hresult_from_errno(errno));
  const char *secret = passphrase ? passphrase : "";
  if (!write_all(pass_write.get(), secret, std::strlen(secret)) || !write_all(pass_write.get(), "\n", 1))
    return ZK_TRACE(hresult_from_errno(errno));
  pass_write.reset();

  char fd_text[12];
  util_itoa(pass_read.get(), fd_text, 10);
  cmdez *raw = nullptr;
  HRESULT hr = cmdez_initialize(&raw, gpg, nullptr);
  CmdezPtr cmd(raw);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--homedir", homedir, 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--batch --no-tty --yes", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if (gpg2 && (hr = cmdez_add_option2(cmd.get(), "--pinentry-mode", "loopback", " ", 0)) != 0)
    return ZK_TRACE(hr);
  if ((hr = cmdez_add_option2(cmd.get(), "--passphrase-fd", fd_text, " ", 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option2(cmd.get(), "--local-user", fpr, " ", 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--detach-sign", nullptr, 0)) != 0) return ZK_TRACE(hr);
  // Standard input, output and error stay unset: the null device.  gpg
  // signs empty input and its signature is discarded.
  if ((hr = cmdez_pass_handle(cmd.get(), pass_read.get())) != 0) return ZK_TRACE(hr);
  hr = cmdez_execute(cmd.get());
  pass_read.reset();
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_finish(cmd.get())) != 0) return ZK_TRACE(hr);
  *good = cmdez_get_exitcode(cmd.get()) == 0;
  return 0;
}

}  // namespace zk
