// The secret-key backup: gpg writes the armoured secret key to the
// descriptor given, the passphrase on its own pipe.
#include "zelkor/zelkor_gpg_backup.h"


#include "platform/platform.h"
#include "zelkor/zelkor_pass_command.h"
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
  job::PassCommand cmd;
  HRESULT hr = cmd.begin(gpg, homedir, passphrase, gpg2);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--armor --export-secret-keys", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd.get(), fpr, 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_set_handle(cmd.get(), 1, out_fd)) != 0) return ZK_TRACE(hr);
  if ((hr = cmd.run(good)) != 0) return ZK_TRACE(hr);
  return 0;
}

}  // namespace zk
