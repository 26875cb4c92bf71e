// The test signature that the own-passphrase prompt asks for: gpg signs
// nothing with the own key, the passphrase on its own pipe, never on the
// command line.
#include "zelkor/zelkor_query_test_signature.h"


#include "platform/platform.h"
#include "zelkor/zelkor_pass_command.h"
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

  job::PassCommand cmd;
  HRESULT hr = cmd.begin(gpg, homedir, passphrase, gpg2);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option2(cmd.get(), "--local-user", fpr, " ", 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--detach-sign", nullptr, 0)) != 0) return ZK_TRACE(hr);
  // Standard input, output and error stay unset: the null device.  gpg
  // signs empty input and its signature is discarded.
  if ((hr = cmd.run(good)) != 0) return ZK_TRACE(hr);
  return 0;
}

}  // namespace zk
