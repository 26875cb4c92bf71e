// Keys gpg will not encrypt to, made with real gpg in a test's home: one
// that expired a year after it was made in 2020, one revoked with the
// revocation certificate gpg wrote when it made it.
#ifndef ZK_TESTS_SUPPORT_UNUSABLE_KEYS_H
#define ZK_TESTS_SUPPORT_UNUSABLE_KEYS_H

#include <string>

#include "support/gnupg_fixture.h"

namespace zk::test {

// Makes a key pair for user_id (gpg 2, no passphrase) that expired on
// 2021-01-01; its fingerprint.  Throws std::runtime_error when gpg fails.
std::string make_expired_key(const GnupgHome &home, const std::string &user_id);

// Makes a key pair for user_id (gpg 2, no passphrase) and revokes it; its
// fingerprint.  Throws std::runtime_error when gpg fails.
std::string make_revoked_key(const GnupgHome &home, const std::string &user_id);

// Field 2 (the validity) of the "pub" record gpg lists for fpr, "" when
// it lists none.
std::string listed_validity(const GnupgHome &home, const std::string &fpr);

}  // namespace zk::test

#endif
