// How the secret keys are protected after a passphrase change that
// failed: gpg is asked again.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_PROTECTION_H
#define ZK_ZELKOR_ZELKOR_QUERY_PROTECTION_H

namespace zk {

// unchanged: the keys are protected and the old passphrase still opens
// them; unprotected: no secret key is protected; unknown: anything else
// (a failure on the way, no old passphrase, one that no longer opens
// them).
enum class ProtectionAfterChange { unchanged, unprotected, unknown };

// Asks gpg again: are the secret keys of keyid in the GnuPG home at home
// protected at all, and does old_passphrase still open them?  The agent
// forgets the passphrases it cached on the way, so that nothing cached
// answers for the user.
ProtectionAfterChange look_again(const char *gpg, const char *home, const char *keyid, const char *old_passphrase);

}  // namespace zk

#endif
