// The passphrase change of the own key: the new passphrase asked twice in
// the input box, the key edit, and after a failure a fresh look at how
// the keys are protected; its C entry zelkorw_changeGpgPassphrase.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_query_protection.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

extern "C" {

ZK_API HRESULT zelkorw_changeGpgPassphrase(zelkorw_handle *h, void *owner, stringlist *secring,
                                           stringlist *keyring, const char *keyid) {
  using namespace zk::dialogs;
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  zk::SecretField entry;
  const std::string prompt = zk::strings::text(zk::strings::kNewPassphrasePrompt);
  HRESULT hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "New Passphrase(more than 8 chars)", entry.text(), 8,
                                  entry.size(), IB_CANCEL | IB_MASK | IB_CONFIRM);
  if (hr != 0) return hr;
  const char *cached = zelkorw_getPassphrase(h);
  if ((cached && std::strcmp(cached, entry.text()) == 0) || (!cached && !entry.text()[0])) return 0;
  const char *gpg = zelkorw_getGpgPath(h);
  const char *home = zelkorw_getConfDir(h);
  std::string old = cached ? cached : "";
  hr = zelkor_changepassphrase(gpg, home, secring, keyring, keyid, cached, entry.text());
  if (hr == 0) {
    zk::dialogs::wipe(old);
    return zelkorw_setPassphrase(h, entry.text()[0] ? entry.text() : nullptr);
  }
  // gpg 2 re-protects each secret key as soon as it is answered, so a
  // change that failed may have changed some of them: say what gpg says
  // now, and keep no passphrase in the handle that no longer opens them.
  const bool own = keyid && zelkorw_getMyFpr(h) && std::strcmp(keyid, zelkorw_getMyFpr(h)) == 0;
  switch (zk::look_again(gpg, home, keyid, old.c_str())) {
    case zk::ProtectionAfterChange::unchanged:
      message_box(zk::strings::text(zk::strings::kPassphraseNotChanged), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      break;
    case zk::ProtectionAfterChange::unprotected:
      message_box(zk::strings::text(zk::strings::kPassphraseNotChangedUnprotected), "Error",
                  ZK_MB_OK | ZK_MB_ICONWARNING);
      if (own) {
        zelkorw_setPassphrase(h, nullptr);
        zelkorw_setNeedPassphrase(h, 0);
      }
      break;
    case zk::ProtectionAfterChange::unknown:
      message_box(zk::strings::text(zk::strings::kPassphraseChangeUnfinished), "Error",
                  ZK_MB_OK | ZK_MB_ICONWARNING);
      if (own) {
        zelkorw_setPassphrase(h, nullptr);
        zelkorw_setNeedPassphrase(h, 1);
      }
      break;
  }
  zk::dialogs::wipe(old);
  return hr;
}

}  // extern "C"
