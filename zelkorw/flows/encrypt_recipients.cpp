// Gathering the recipients of a public-key encryption, and the two things
// the encrypt flow tells the user when it cannot go on with them.
#include "dialogs/own_passphrase.h"
#include "flows/encrypt_recipients.h"

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/shown_text.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/util.h"
#include "zelkor/zelkor_query_validity.h"

#include <new>
#include <string>
#include <vector>

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::flows {

namespace {

// A dialog's status: a user's cancel (low word 1223) ends quietly.
HRESULT settled(HRESULT hr) {
  if (hr == 0) return 0;
  if ((static_cast<uint32_t>(hr) & 0xFFFFu) == 1223u) return kEndQuietly;
  return ZK_TRACE(hr);
}

// Why a key cannot be used for encryption, as a clause.
std::string reason_text(zk::query::KeyUse use) {
  using zk::query::KeyUse;
  switch (use) {
    case KeyUse::revoked: return strings::text(strings::kReasonRevoked);
    case KeyUse::expired: return strings::text(strings::kReasonExpired);
    case KeyUse::disabled: return strings::text(strings::kReasonDisabled);
    case KeyUse::no_encryption: return strings::text(strings::kReasonNoEncryptionKey);
    case KeyUse::usable: break;
  }
  return {};
}

}  // namespace

bool own_passphrase_ready(zelkorw_handle *h, void *owner) {
  return dialogs::own_passphrase_or_say(h, owner);
}

HRESULT add_own_key(const zelkorw_handle *h, stringlist *recipients) {
  const char *own = zelkorw_getMyFpr(h);
  if (!zelkorw_fEncryptToSelf(h) || !own || !*own || stringlist_get_len(recipients) == 0) return 0;
  for (stringlist_node *n = stringlist_get_head(recipients); n; n = stringlist_get_next(n))
    if (util_stricmp(stringlist_get_string(n), own) == 0) return 0;
  return stringlist_add_node(recipients, own);
}

HRESULT refuse_unusable(zelkorw_handle *h, stringlist *secring, stringlist *keyring, const stringlist *recipients) {
  std::vector<zk::query::KeyState> states;
  try {
    if (HRESULT hr = zk::query::key_states(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                           1, states);
        hr != 0)
      return 0;  // not known here: gpg still decides
    std::string lines;
    for (stringlist_node *n = stringlist_get_head(recipients); n; n = stringlist_get_next(n)) {
      const zk::query::KeyState *key = zk::query::find_state(states, stringlist_get_string(n));
      if (!key || key->use == zk::query::KeyUse::usable) continue;
      if (!lines.empty()) lines += "\n";
      lines += dialogs::user_id_line(key->user_id) + "  (" + dialogs::grouped(key->fingerprint) + "): " +
               reason_text(key->use);
    }
    if (lines.empty()) return 0;
    std::string text = strings::text(strings::kRecipientUnusable);
    const size_t at = text.find("%s");
    if (at == std::string::npos) text += "\n" + lines;
    else text.replace(at, 2, lines);
    dialogs::message_box(text, "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return kEndQuietly;
}

void tell_no_recipients() { dialogs::message_box(strings::text(strings::kNoRecipients), "Error", ZK_MB_OK); }

HRESULT gather_recipients(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                          const RecipientSources &sources, stringlist *out) {
  HRESULT hr = 0;
  if (sources.from_keyfile) {
    // gpg signs with the own key here too: its passphrase first.
    if (sources.sign && zelkorw_fNeedPassphrase(h) && !own_passphrase_ready(h, owner)) return kEndQuietly;
    hr = settled(select_pubkey_file(h, owner, keyring, out));
  } else {
    if (zelkorw_fNeedPassphrase(h) && !own_passphrase_ready(h, owner)) return kEndQuietly;
    if (sources.preset) {
      if (HRESULT copied = stringlist_concat(out, sources.preset); copied != 0) hr = ZK_TRACE(copied);
    } else {
      hr = settled(zelkorw_selectGpgKey(h, owner, secring, keyring, out, sources.export_table));
    }
  }
  if (hr != 0) return hr;
  // A key file without a readable key (an armoured one named .gpg among
  // them) or an empty list given in advance.
  if (stringlist_get_len(out) == 0) {
    tell_no_recipients();
    return kEndQuietly;
  }
  if (!sources.from_keyfile) {
    if (HRESULT added = add_own_key(h, out); added != 0) return ZK_TRACE(added);
    // A recipient gpg would refuse stops the flow before anything starts.
    if (HRESULT refused = refuse_unusable(h, secring, keyring, out); refused != 0) return refused;
  }
  return 0;
}

}  // namespace zk::flows
