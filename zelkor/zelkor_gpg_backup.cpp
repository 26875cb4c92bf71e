// The secret-key backup: gpg writes the armoured secret key to the
// descriptor given, the passphrase on its own pipe.
#include "zelkor/zelkor_gpg_backup.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_gpg.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace zk {

HRESULT export_secret_key(const char *gpg, const char *homedir, const char *fpr, const char *passphrase, int out_fd,
                          bool *good) {
  *good = false;
  if (!gpg || !homedir || !fpr || !*fpr || out_fd < 0) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  const bool gpg2 = zelkor_gpg_dialect(gpg) >= 2;
  // Without this, gpg 2 exports with a passphrase the agent cached earlier.
  if (gpg2 && !zelkor_gpg_forget_passphrases(gpg, homedir)) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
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
  if ((hr = cmdez_add_option(cmd.get(), "--armor --export-secret-keys", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd.get(), fpr, 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_set_handle(cmd.get(), 1, out_fd)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_pass_handle(cmd.get(), pass_read.get())) != 0) return ZK_TRACE(hr);
  hr = cmdez_execute(cmd.get());
  pass_read.reset();
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_finish(cmd.get())) != 0) return ZK_TRACE(hr);
  *good = cmdez_get_exitcode(cmd.get()) == 0;
  return 0;
}

}  // namespace zk
