// The passphrase change of the own key: the new passphrase asked twice in
// the input box, the key edit, and after a failure a fresh look at how
// the keys are protected; its C entry zelkorw_changeGpgPassphrase.
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkor/zelkor_edit_internal.h"
#include "zelkor/zelkor_query_probe.h"
#include "zelkorw/dialogs/dialog_support.h"
#include "zelkorw/dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {
namespace {

// How the key pair is protected after a change that failed.
enum class After { unchanged, unprotected, unknown };

// Asks gpg again: are the secret keys protected at all, and does the
// passphrase the handle holds still open them?  The agent forgets the
// passphrases it cached on the way, so that nothing cached answers for
// the user.
After look_again(const char *gpg, const char *home, const char *keyid, const char *old_passphrase) {
  bool protected_any = false;
  if (gpg::dialect_of(gpg) == gpg::Dialect::gpg2) {
    std::vector<edit::SecretKey> keys;
    if (edit::list_secret_keys(gpg, home, keyid, &keys) != 0 || edit::agent_keyinfo(gpg, home, &keys, true) != 0)
      return After::unknown;
    for (const edit::SecretKey &k : keys) {
      if (k.protection != 'C') protected_any = true;
    }
  } else {
    protected_any = probe_secret_key(gpg, home);
  }
  if (!protected_any) return After::unprotected;
  if (!old_passphrase || !*old_passphrase) return After::unknown;
  bool good = false;
  HRESULT hr = edit::verify_passphrase(gpg, home, keyid, old_passphrase, &good);
  if (gpg::dialect_of(gpg) == gpg::Dialect::gpg2) {
    std::vector<edit::SecretKey> keys;
    if (edit::list_secret_keys(gpg, home, keyid, &keys) == 0) edit::agent_keyinfo(gpg, home, &keys, true);
  }
  return hr == 0 && good ? After::unchanged : After::unknown;
}

}  // namespace
}  // namespace zk::dialogs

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
  switch (look_again(gpg, home, keyid, old.c_str())) {
    case After::unchanged:
      message_box(zk::strings::text(zk::strings::kPassphraseNotChanged), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      break;
    case After::unprotected:
      message_box(zk::strings::text(zk::strings::kPassphraseNotChangedUnprotected), "Error",
                  ZK_MB_OK | ZK_MB_ICONWARNING);
      if (own) {
        zelkorw_setPassphrase(h, nullptr);
        zelkorw_setNeedPassphrase(h, 0);
      }
      break;
    case After::unknown:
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
