// The test signature that proves the passphrase of the user's own key.
// Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_TEST_SIGNATURE_H
#define ZK_ZELKOR_ZELKOR_QUERY_TEST_SIGNATURE_H

#include "zelkorw/base.h"

namespace zk {

// Signs empty data (detached, the signature discarded) with fpr as the
// local user and passphrase handed to gpg on a pipe; *good is true when
// gpg ended with exit code 0.  For gpg 2 the home's gpg-agent first
// forgets its cached passphrases, so that the passphrase given is the one
// checked.  0, or the traced failure to forget, to start gpg or to wait
// for it (then *good is false).
HRESULT test_signature(const char *gpg, const char *homedir, const char *fpr, const char *passphrase,
                       bool *good);

}  // namespace zk

#endif
