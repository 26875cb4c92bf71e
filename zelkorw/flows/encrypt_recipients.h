// The recipients of a public-key encryption as the encrypt flow gathers
// them: given in advance, read from a public key file the user picks, or
// chosen in the key selection dialog, with the user's own passphrase
// confirmed first wherever gpg will sign with it.
#ifndef ZK_ZELKORW_FLOWS_ENCRYPT_RECIPIENTS_H
#define ZK_ZELKORW_FLOWS_ENCRYPT_RECIPIENTS_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_handle.h"

namespace zk::flows {

// The result of a gathering that ended quietly: the user cancelled, or
// was told why the flow stops ("Incorrect Passphrase", no recipient).
inline constexpr HRESULT kEndQuietly = 1;

// Makes sure the handle's own passphrase is usable, asking for it (three
// attempts) while it is needed; false after telling the user "Incorrect
// Passphrase" (caption "Error").
bool own_passphrase_ready(zelkorw_handle *h, void *owner);

// Looks every recipient up in the keyrings the key selection lists and, when some cannot be used for encryption (revoked,
// expired, disabled, no encryption key), tells the user which and why
// ("Error") and gives kEndQuietly; 0 when all can be used or the listing
// fails (gpg then decides).  Recipients the keyrings do not hold are left
// to gpg.
HRESULT refuse_unusable(zelkorw_handle *h, stringlist *secring, stringlist *keyring, const stringlist *recipients);

// Tells the user that no recipient is left ("Error").
void tell_no_recipients();

// With the handle's encrypt_to_self and an own key, appends the own
// fingerprint to a recipient list that is not empty and does not hold it
// yet, so that the sender can open what it sent.  Recipients read from a
// key file are left alone: gpg then reads that file alone, which does not
// hold the own key.  0 or ZK_E_OUTOFMEMORY.
HRESULT add_own_key(const zelkorw_handle *h, stringlist *recipients);

struct RecipientSources {
  const stringlist *preset = nullptr;  // recipients given in advance, or null
  bool from_keyfile = false;           // read them from a key file the user picks
  bool sign = false;                   // gpg also signs with the own key
  const format_entry *export_table = nullptr;  // for the key selection's key manager
};

// Appends the recipients to out.  With from_keyfile the chosen key file is
// appended to keyring (the flow's own copy) and every key in it becomes a
// recipient; the own passphrase is confirmed first when signing.  Without
// it the own passphrase is confirmed first when needed, then preset is
// copied or the key selection dialog asked.  0 with at least one
// recipient in out; kEndQuietly after a cancel, an own passphrase not
// confirmed, or an empty list (the user told, kNoRecipients): an empty
// recipient list never reaches gpg, which would encrypt symmetrically
// with the passphrase given.  A failure otherwise (traced).
HRESULT gather_recipients(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                          const RecipientSources &sources, stringlist *out);

}  // namespace zk::flows

#endif
