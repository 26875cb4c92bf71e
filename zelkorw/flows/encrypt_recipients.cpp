// Gathering the recipients of a public-key encryption, and the two things
// the encrypt flow tells the user when it cannot go on with them.
#include "dialogs/own_passphrase.h"
#include "flows/encrypt_recipients.h"

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::flows {

namespace {

// A dialog's status: a user's cancel (low word 1223) ends quietly.
HRESULT settled(HRESULT hr) {
  if (hr == 0) return 0;
  if ((static_cast<uint32_t>(hr) & 0xFFFFu) == 1223u) return kEndQuietly;
  return ZK_TRACE(hr);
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
  }
  return 0;
}

}  // namespace zk::flows
