// The fresh look at the protection of the secret keys after a passphrase
// change that failed.
#include "zelkor/zelkor_query_protection.h"

#include <vector>

#include "zelkor/zelkor_dialect.h"
#include "zelkor/zelkor_edit_internal.h"
#include "zelkor/zelkor_query_probe.h"

namespace zk {

// Settles the outcome in two stages: whether a key is protected, then, only if one is, whether the
// old passphrase still passes. Without gpg 2 the first stage rests on probe_secret_key, which
// takes no keyid.
ProtectionAfterChange look_again(const char *gpg, const char *home, const char *keyid, const char *old_passphrase) {
  bool protected_any = false;
  if (gpg::dialect_of(gpg) == gpg::Dialect::gpg2) {
    std::vector<edit::SecretKey> keys;
    // A failure must end here: protected_any is still false and would read as unprotected.
    if (edit::list_secret_keys(gpg, home, keyid, &keys) != 0 || edit::agent_keyinfo(gpg, home, &keys, true) != 0)
      return ProtectionAfterChange::unknown;
    for (const edit::SecretKey &k : keys) {
      // Anything but 'C' counts as protected, so keys with 'C' and 'P' give true.
      if (k.protection != 'C') protected_any = true;
    }
  } else {
    protected_any = probe_secret_key(gpg, home);
  }
  if (!protected_any) return ProtectionAfterChange::unprotected;
  if (!old_passphrase || !*old_passphrase) return ProtectionAfterChange::unknown;
  bool good = false;
  HRESULT hr = edit::verify_passphrase(gpg, home, keyid, old_passphrase, &good);
  // Runs whatever the check gave; its own failures leave the answer unchanged.
  if (gpg::dialect_of(gpg) == gpg::Dialect::gpg2) {
    std::vector<edit::SecretKey> keys;
    if (edit::list_secret_keys(gpg, home, keyid, &keys) == 0) edit::agent_keyinfo(gpg, home, &keys, true);
  }
  return hr == 0 && good ? ProtectionAfterChange::unchanged : ProtectionAfterChange::unknown;
}

}  // namespace zk
