// The revocation of a key pair: gpg makes a revocation certificate with
// the chosen reason and imports it.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_GPG_REVOKE_H
#define ZK_ZELKOR_ZELKOR_GPG_REVOKE_H

#include "zelkorw/base.h"

namespace zk {

// The reasons gpg knows, numbered as gpg asks them.
enum class RevokeReason { none = 0, compromised = 1, superseded = 2, no_longer_used = 3 };

// Revokes the key pair fpr in homedir: "gpg --gen-revoke FPR" answered on
// its command pipe (yes, the reason, an empty description, yes), the
// passphrase (null: none) on its own pipe, the certificate written to a
// private file in homedir and imported there with "gpg --import", then
// removed.  gpg 1.4 asks the same questions and takes the passphrase
// without the loopback mode.  *good when both ended with exit code 0.  0, or the traced
// failure to start gpg or to wait for it.
HRESULT revoke_key(const char *gpg, const char *homedir, const char *fpr, const char *passphrase,
                   RevokeReason reason, bool *good);

}  // namespace zk

#endif
