// Whether the user's secret key is protected by a passphrase.  Inside the
// library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_PROBE_H
#define ZK_ZELKOR_ZELKOR_QUERY_PROBE_H

namespace zk {

// True when the first secret key of the GnuPG home at homedir is
// protected.  gpg 1.4: the packets of homedir/secring.gpg, read until the
// first packet header that is not a secret key's, show an "encrypted"
// line.  gpg 2 (no secring.gpg; the agent keeps the secret keys): the
// agent's KEYINFO for the keygrip of the first secret key says "P".
// Failures on the way are traced; the answer is then what was found so
// far.  Never starts anything that could ask the user.
bool probe_secret_key(const char *gpg, const char *homedir);

}  // namespace zk

#endif
