// What an input holds before it is decrypted: one list-only run of gpg
// ("--list-only --decrypt", no passphrase) tells whether the data holds
// an encrypted packet at all and whether it is encrypted to public keys.
// Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_ENCRYPTION_H
#define ZK_ZELKOR_ZELKOR_QUERY_ENCRYPTION_H

#include <string>
#include <vector>

#include "zelkorw/base.h"

namespace zk {

struct EncryptionProbe {
  // gpg reached an encrypted data packet (BEGIN_DECRYPTION, said by gpg
  // 1.4 and 2 alike for symmetric and public-key data).  A bare literal
  // packet, a signed or clear-signed text, a detached signature, a key or
  // data that is no OpenPGP at all leave it false.
  bool encrypted = false;
  // gpg named a recipient (ENC_TO).
  bool public_key = false;
  // The key IDs gpg named as recipients, in its order.
  std::vector<std::string> recipients;
};

// Runs the list-only job of gpg (with homedir, no keyrings) on the file
// at path and reads its status lines.  0, or the failure to open the file
// or run gpg (traced).  gpg's exit code is not examined.  gpg is given
// the file's first 16 MiB only: the recipients and the start of the
// encrypted packet come first, and gpg would otherwise read a big file
// to its end only to skip the encrypted packet.
HRESULT probe_encryption(const char *gpg, const char *homedir, const char *path, EncryptionProbe &out);

}  // namespace zk

#endif
