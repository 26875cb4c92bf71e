// The prompt for the passphrase of the user's own secret key: asked with
// the input box, proven by a test signature, kept in the engine handle.
// It names the key it asks for and says a refused passphrase before the
// next attempt.
#include "dialogs/own_passphrase.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_key_names.h"
#include "dialogs/dialog_support.h"
#include "dialogs/shown_text.h"
#include "dialogs/strings.h"
#include "zelkor/zelkor_query_test_signature.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_handle.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {
namespace {

// The first user ID of the own key, "" when the keyring does not say.
std::string own_user_id(zelkorw_handle *h) {
  const char *fpr = zelkorw_getMyFpr(h);
  if (!fpr) return {};
  std::vector<zk::query::KeyName> names;
  if (zk::query::key_names(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), {fpr}, names) != 0) return {};
  const zk::query::KeyName *key = zk::query::find_key(names, fpr);
  return key ? key->user_id : std::string();
}

}  // namespace

std::string own_passphrase_prompt(const std::string &fpr, const std::string &uid, int wrong_attempts,
                                  int attempts) {
  std::string text;
  if (wrong_attempts > 0) {
    char line[MAX_PATH];
    std::snprintf(line, sizeof line, strings::text(strings::kWrongPassphraseAttempt).c_str(), wrong_attempts + 1,
                  attempts);
    text = std::string(line) + "\n";
  }
  text += strings::text(strings::kOwnPassphrasePrompt);
  if (!fpr.empty() || !uid.empty()) {
    text += "\n" + strings::text(strings::kPassphraseOfKey);
    if (!uid.empty()) text += "\n" + user_id_line(uid);
    if (!fpr.empty()) text += "\n" + short_fingerprint(one_line(fpr));
  }
  return text;
}

OwnPassphrase ask_own_passphrase(zelkorw_handle *h, void *owner, int retries) {
  if (!h) {
    ZK_TRACE(ZK_E_INVALID_FUNCTION);
    return OwnPassphrase::failed;
  }
  if (!zelkorw_fNeedPassphrase(h)) return OwnPassphrase::usable;
  const std::string fpr = zelkorw_getMyFpr(h) ? zelkorw_getMyFpr(h) : "";
  const std::string uid = own_user_id(h);
  const int attempts = retries + 1;
  // Not cleared between attempts: a rejected passphrase is offered again,
  // masked, in the next prompt.
  zk::SecretField entry;
  for (int wrong = 0;; ++wrong) {
    const std::string prompt = own_passphrase_prompt(fpr, uid, wrong, attempts);
    HRESULT asked = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase", entry.text(), 0, entry.size(),
                                       IB_CANCEL | IB_MASK);
    if (asked == ZK_E_CANCELLED) return OwnPassphrase::cancelled;
    if (asked != 0) return OwnPassphrase::failed;
    if (zelkorw_setPassphrase(h, entry.text()) != 0) return OwnPassphrase::failed;
    bool good = false;
    HRESULT hr = test_signature(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), zelkorw_getMyFpr(h),
                                zelkorw_getPassphrase(h), &good);
    if (hr != 0) {
      // The entry stays in the handle, unconfirmed; the key stays locked.
      ZK_TRACE(hr);
      return OwnPassphrase::failed;
    }
    if (good) {
      zelkorw_setNeedPassphrase(h, 0);
      return OwnPassphrase::usable;
    }
    zelkorw_setPassphrase(h, nullptr);
    if (retries <= 0) return OwnPassphrase::wrong;
    --retries;
  }
}

bool own_passphrase_or_say(zelkorw_handle *h, void *owner) {
  switch (ask_own_passphrase(h, owner, 2)) {
    case OwnPassphrase::usable: return true;
    case OwnPassphrase::cancelled: return false;
    case OwnPassphrase::wrong:
    case OwnPassphrase::failed: break;
  }
  message_box("Incorrect Passphrase", "Error", ZK_MB_OK);
  return false;
}

}  // namespace zk::dialogs

extern "C" {

ZK_API int zelkorw_getPassphrseForPublicKeyEncryption(zelkorw_handle *h, void *owner, int retries) {
  return zk::dialogs::ask_own_passphrase(h, owner, retries) == zk::dialogs::OwnPassphrase::usable ? 1 : 0;
}

ZK_API int zelkorw_askOwnPassphrase(zelkorw_handle *h, void *owner) {
  return zk::dialogs::own_passphrase_or_say(h, owner) ? 1 : 0;
}

}  // extern "C"
