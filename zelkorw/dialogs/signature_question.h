// The question before a decrypted file is used: what its signatures are,
// read from gpg's status lines, each signer told apart by its primary
// fingerprint and its validity beside its user ID.
#ifndef ZK_ZELKORW_DIALOGS_SIGNATURE_QUESTION_H
#define ZK_ZELKORW_DIALOGS_SIGNATURE_QUESTION_H

#include <string>
#include <vector>

#include "zelkorw/base.h"

namespace zk::dialogs {

struct Signature {
  enum class State {
    good,         // GOODSIG: the data is as it was signed
    bad,          // BADSIG: the data was changed after it was signed
    no_key,       // ERRSIG / NO_PUBKEY: the signer's key is not in the keyring
    expired,      // EXPSIG: the signature itself has expired
    expired_key,  // EXPKEYSIG: made by a key that has expired since
    revoked_key,  // REVKEYSIG: made by a key that has been revoked
  };
  State state = State::good;
  std::string key_id;       // the long key ID gpg named
  std::string user_id;      // in the engine's code page (gpg's percent escapes decoded)
  std::string fingerprint;  // the primary key's (VALIDSIG), "" when gpg gave none
  std::string validity;     // the TRUST_ keyword's level: "ULTIMATE", "FULLY", "MARGINAL", "UNDEFINED",
                            // "NEVER"; "" when gpg gave none
};

// The signatures of a verification's status lines, in gpg's order.
std::vector<Signature> signatures_of(const std::vector<std::string> &status_lines);

// Gives each signature whose validity gpg did not state (its jobs trust
// every key) the validity the keyring of homedir computes for its key.
void fill_validity(std::vector<Signature> &signatures, const char *gpg, const char *homedir);

// The question's text, caption and box type (Yes/No, icon, default
// button) for signatures; false when nothing is to be asked: the own key
// (my_fpr) signed and no signature is bad.
struct SignatureQuestion {
  std::string text;
  const char *caption = "";
  unsigned type = 0;
};
bool signature_question(const std::vector<Signature> &signatures, const char *my_fpr, SignatureQuestion &out);

// Asks it: 0 to go on (also when nothing is asked), ZK_E_CANCELLED for No.
HRESULT ask_signatures(const std::vector<Signature> &signatures, const char *my_fpr);

}  // namespace zk::dialogs

#endif
