// Expired and revoked keys made with gpg.
#include "support/unusable_keys.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zk::test {
namespace {

std::string fingerprint_of(const GnupgHome &home, const std::string &user_id) {
  // The "=" asks gpg for an exact user ID match, so a longer ID that contains this one is not
  // taken.
  auto r = home.gpg({"--with-colons", "--list-keys", "=" + user_id});
  std::istringstream lines(r.out);
  std::string line;
  bool in_pub = false;
  while (std::getline(lines, line)) {
    // The first fpr record after pub belongs to the primary key; those of subkeys come later.
    if (line.rfind("pub:", 0) == 0) in_pub = true;
    else if (in_pub && line.rfind("fpr:", 0) == 0) {
      // The record ends in a colon: "fpr:::::::::ABCD:" loses it, and what follows the last
      // remaining colon is "ABCD".
      std::string f = line.substr(0, line.size() - 1);
      return f.substr(f.rfind(':') + 1);
    }
  }
  throw std::runtime_error("no key listed for " + user_id + ": " + r.describe());
}

void must(const RunResult &r, const char *what) {
  if (!r.ok()) throw std::runtime_error(std::string(what) + ": " + r.describe());
}

}  // namespace

std::string make_expired_key(const GnupgHome &home, const std::string &user_id) {
  // The clock is set to 2020 because gpg refuses an expiry date in the past; by the real clock the
  // key has then already expired. The "!" freezes the faked time.
  must(home.gpg({"--faked-system-time", "20200101T000000!", "--passphrase", "", "--quick-gen-key", user_id,
                 "future-default", "default", "2021-01-01"}),
       "gpg --quick-gen-key");
  return fingerprint_of(home, user_id);
}

std::string make_revoked_key(const GnupgHome &home, const std::string &user_id) {
  must(home.gpg({"--passphrase", "", "--quick-gen-key", user_id, "future-default", "default", "never"}),
       "gpg --quick-gen-key");
  const std::string fpr = fingerprint_of(home, user_id);
  // The certificate's armour line is guarded by a colon against an import
  // by mistake.
  std::ifstream in(home.path() + "/openpgp-revocs.d/" + fpr + ".rev");
  std::stringstream text;
  text << in.rdbuf();
  std::string cert = text.str();
  const size_t at = cert.find(":-----BEGIN");
  // An unreadable file leaves cert empty and ends here too.
  if (at == std::string::npos) throw std::runtime_error("no revocation certificate for " + fpr);
  // Only the colon goes; the explanatory text before the armour stays, as gpg skips it on import.
  cert.erase(at, 1);
  const std::string path = home.path() + "/revoke.asc";
  // The unnamed stream is closed at the end of this statement, so the file is complete before gpg
  // reads it.
  std::ofstream(path, std::ios::binary) << cert;
  must(home.gpg({"--import", path}), "gpg --import (revocation)");
  return fpr;
}

std::string listed_validity(const GnupgHome &home, const std::string &fpr) {
  auto r = home.gpg({"--with-colons", "--list-keys", fpr});
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("pub:", 0) == 0) {
      // For "pub:e:255:" a is 4 and the next colon is at 5, which gives "e".
      const size_t a = line.find(':') + 1;
      return line.substr(a, line.find(':', a) - a);
    }
  return {};
}

}  // namespace zk::test
