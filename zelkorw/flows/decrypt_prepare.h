// The steps of prepare_decryption with the decryption in them given by
// the caller: the trial decryption for prepare_decryption, the flows' one
// decryption for the decrypt flows.  Inside the library only.
#ifndef ZK_ZELKORW_FLOWS_DECRYPT_PREPARE_H
#define ZK_ZELKORW_FLOWS_DECRYPT_PREPARE_H

#include <functional>

#include "util/secret.h"
#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

namespace zk::flows {

// The decryption: with keyring (the caller's, or with the key file the
// user added), the passphrase and, for data encrypted to public keys, the
// lists that get the good signatures' user IDs and the valid signatures'
// fingerprints (null for data encrypted with a passphrase).  Its result
// as zelkor_isdecryptverified's, or ZK_E_CANCELLED (passed on untraced)
// when the user stopped it in its window.
using Decryption = std::function<HRESULT(stringlist *keyring, const char *passphrase, stringlist *signers,
                                         stringlist *fprs)>;

// The encryption probe, the passphrase (kept in passphrase), the optional
// key file, decryption, and with verify the signature question, in
// prepare_decryption's order and with its messages and results: 0 to go
// on; ZK_S_GAVE_UP when the user gave up; ZK_E_CANCELLED for a refused
// signature or a cancelled passphrase box; a failure otherwise.
HRESULT prepare_with(zelkorw_handle *h, void *owner, stringlist *keyring, int verify, int ask_keyfile,
                     const char *input, SecretBuffer &passphrase, const Decryption &decryption);

}  // namespace zk::flows

#endif
