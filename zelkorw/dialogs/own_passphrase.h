// The prompt for the own key's passphrase as the flows use it: it names
// the key, says a wrong passphrase before the next attempt, and tells a
// cancel from attempts that ran out.
#ifndef ZK_ZELKORW_DIALOGS_OWN_PASSPHRASE_H
#define ZK_ZELKORW_DIALOGS_OWN_PASSPHRASE_H

#include <string>

#include "zelkorw/zelkorw_handle.h"

namespace zk::dialogs {

enum class OwnPassphrase {
  usable,     // unlocked now or before, or not protected
  cancelled,  // the user pressed Cancel or closed the prompt
  wrong,      // every attempt was refused by the test signature
  failed,     // the test signature could not be run (traced)
};

// zelkorw_getPassphrseForPublicKeyEncryption with the reason it gave up.
OwnPassphrase ask_own_passphrase(zelkorw_handle *h, void *owner, int retries);

// The prompt's text for the key with fingerprint fpr and user ID uid
// (UTF-8; empty when the keyring does not say), after wrong_attempts
// refused ones of attempts in all.
std::string own_passphrase_prompt(const std::string &fpr, const std::string &uid, int wrong_attempts,
                                  int attempts);

// The prompt with the flows' two retries; true when the passphrase is
// usable.  Attempts that ran out are told ("Incorrect Passphrase"); a
// cancel is not.
bool own_passphrase_or_say(zelkorw_handle *h, void *owner);

}  // namespace zk::dialogs

#endif
