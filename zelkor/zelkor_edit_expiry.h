// A new expiry for a key pair: the primary key and every subkey, with
// gpg 2's "--quick-set-expire".  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_EDIT_EXPIRY_H
#define ZK_ZELKOR_ZELKOR_EDIT_EXPIRY_H

#include "zelkorw/base.h"

namespace zk {

enum class ExpiryChange {
  done,          // gpg set the new expiry on the primary key and the subkeys
  refused,       // gpg ended with a failure (a wrong passphrase among them)
  not_in_gpg1,   // gpg 1.4 has no "--quick-set-expire"
};

// Sets the expiry of the key pair fpr to years years from now (1 to 50,
// each of 365 days as gpg counts them):
// "gpg --quick-set-expire FPR Ny" for the primary key, then the same with
// "*" for all its subkeys, the passphrase (null: none) handed to gpg on
// its own pipe each time.  *result tells how it went; 0, or the traced
// failure to start gpg or to wait for it.
HRESULT set_expiry_years(const char *gpg, const char *homedir, const char *fpr, const char *passphrase, int years,
                         ExpiryChange *result);

}  // namespace zk

#endif
