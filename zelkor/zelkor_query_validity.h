// Whether each key of a keyring can be used for encryption, and when it
// expires, read from one colon listing.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_VALIDITY_H
#define ZK_ZELKOR_ZELKOR_QUERY_VALIDITY_H

#include <cstdint>
#include <string>
#include <vector>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

namespace zk::query {

// What a key can do as a recipient, the first reason that stops it.
enum class KeyUse { usable, revoked, expired, disabled, no_encryption };

struct KeyState {
  std::string fingerprint;           // the primary key's, as gpg lists it
  std::string user_id;               // its first user ID, UTF-8 as gpg lists it (escapes kept)
  KeyUse use = KeyUse::usable;
  int64_t expires = 0;               // the primary key's expiry (seconds since 1970), 0 for never
  std::vector<std::string> key_ids;  // the primary's and every subkey's fingerprint and 16-digit ID
};

// The use of a key from its "pub" record's validity (field 2) and
// capabilities (field 12; a capital 'E' when some key of it encrypts).
KeyUse use_of(char validity, const std::string &capabilities);

// Every public key of homedir and the keyring lists (no_default_keyring
// names "--no-default-keyring"), in listing order.  0, or the failure to
// run gpg (traced).
HRESULT key_states(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                   int no_default_keyring, std::vector<KeyState> &out);

// The key of states one of whose IDs equals id or ends with it, ignoring
// case; null when none.
const KeyState *find_state(const std::vector<KeyState> &states, const std::string &id);

}  // namespace zk::query

#endif
