// The trial decryption of zelkor_isdecryptverified with the status lines
// of the deciding gpg run, so that a caller can tell the user what gpg
// found (who signed, why it failed).  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_TRIAL_H
#define ZK_ZELKOR_ZELKOR_TRIAL_H

#include <string>
#include <vector>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

namespace zk::query {

// zelkor_isdecryptverified; status_lines (when not null) receives the
// deciding run's status lines, in order, also when the trial fails after
// gpg ran.
HRESULT decrypt_verified(const char *gpg, const char *tar, const char *homedir, stringlist *secring,
                         stringlist *keyring, const char *passphrase, const char *path, stringlist *signers,
                         stringlist *signer_fprs, char *plain_name, int32_t plain_name_size, uint64_t *decrypted,
                         int *is_tar, std::vector<std::string> *status_lines);

}  // namespace zk::query

#endif
