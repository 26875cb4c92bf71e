// The prompt for the passphrase of the user's own secret key: asked with
// the input box, proven by a test signature, kept in the engine handle.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_query_test_signature.h"
#include "dialogs/strings.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_handle.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

extern "C" {

ZK_API int zelkorw_getPassphrseForPublicKeyEncryption(zelkorw_handle *h, void *owner, int retries) {
  if (!h) {
    ZK_TRACE(ZK_E_INVALID_FUNCTION);
    return 0;
  }
  if (!zelkorw_fNeedPassphrase(h)) return 1;
  const std::string prompt = zk::strings::text(zk::strings::kOwnPassphrasePrompt);
  // Not cleared between attempts: a rejected passphrase is offered again,
  // masked, in the next prompt.
  zk::SecretField entry;
  for (;;) {
    if (zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase", entry.text(), 0, entry.size(),
                           IB_CANCEL | IB_MASK) != 0)
      return 0;
    if (zelkorw_setPassphrase(h, entry.text()) != 0) return 0;
    bool good = false;
    HRESULT hr = zk::test_signature(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), zelkorw_getMyFpr(h),
                                    zelkorw_getPassphrase(h), &good);
    if (hr != 0) {
      // The entry stays in the handle, unconfirmed; the key stays locked.
      ZK_TRACE(hr);
      return 0;
    }
    if (good) {
      zelkorw_setNeedPassphrase(h, 0);
      return 1;
    }
    zelkorw_setPassphrase(h, nullptr);
    if (retries <= 0) return 0;
    --retries;
  }
}

}  // extern "C"
