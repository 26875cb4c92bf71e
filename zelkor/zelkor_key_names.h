// Who a key ID belongs to: the keyring's primary fingerprint, first user
// ID and validity for the key IDs and fingerprints gpg names in its
// status lines (recipients, signers).  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_KEY_NAMES_H
#define ZK_ZELKOR_ZELKOR_KEY_NAMES_H

#include <string>
#include <vector>

#include "zelkorw/base.h"

namespace zk::query {

struct KeyName {
  std::string fingerprint;           // the primary key's, as gpg lists it
  std::string user_id;               // its first user ID, UTF-8, gpg's \xHH escapes decoded
  char validity = 0;                 // field 2 of the "pub" record: 'u', 'f', 'm', 'n', 'e', 'r', '-', ...
  std::string capabilities;          // field 12 of the "pub" record: "scESC"; 'E' when some key encrypts
  std::vector<std::string> key_ids;  // the primary's and every subkey's fingerprint and 16-digit ID
};

// Looks the keys named by ids (key IDs or fingerprints) up in the public
// keyring of homedir with one colon listing.  IDs the keyring does not
// know are left out of out.  0, or the failure to run gpg (traced).
HRESULT key_names(const char *gpg, const char *homedir, const std::vector<std::string> &ids,
                  std::vector<KeyName> &out);

// The key of names one of whose IDs equals id or ends with it (a short key
// ID), ignoring case; null when none.
const KeyName *find_key(const std::vector<KeyName> &names, const std::string &id);

}  // namespace zk::query

#endif
