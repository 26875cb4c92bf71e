// The backup of a secret key: gpg exports it armoured, still protected by
// its passphrase.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_GPG_BACKUP_H
#define ZK_ZELKOR_ZELKOR_GPG_BACKUP_H

#include "zelkorw/base.h"

namespace zk {

// Writes "gpg --armor --export-secret-keys FPR" to out_fd, the passphrase
// (null: none) handed to gpg on its own pipe (gpg 2 asks it through
// "--pinentry-mode loopback" to unlock the key for the export); *good
// when gpg ended with exit code 0.  0, or the traced failure to start gpg
// or to wait for it.
HRESULT export_secret_key(const char *gpg, const char *homedir, const char *fpr, const char *passphrase, int out_fd,
                          bool *good);

}  // namespace zk

#endif
