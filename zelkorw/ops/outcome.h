// The single-step operations as the flows call them: one entry per member,
// each taking the exported member's arguments and returning what came of
// it, not only the window's status.  Inside the library only.
//
//   zk::ops::Outcome o = zk::ops::decrypt(h, owner, nullptr, nullptr, pass, in, out);
//   if (o.status != 0) ...              // close box (ZK_E_CANCELLED) or no window
//   else if (o.succeeded) ...           // the plaintext is at out
//   for (const auto &line : o.status_lines) ...   // "[GNUPG:] DECRYPTION_OKAY", ...
//
// Each runs the progress window as the exported member does and returns
// after its worker has ended.  The exported members return status alone.
#ifndef ZK_ZELKORW_OPS_OUTCOME_H
#define ZK_ZELKORW_OPS_OUTCOME_H

#include <string>
#include <vector>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

namespace zk::ops {

struct Outcome {
  // The window's status: 0 after OK, ZK_E_CANCELLED after the close box,
  // a failure (traced) when it could not run.
  HRESULT status = 0;
  // The deciding child succeeded and its result is in place (the output
  // renamed onto the chosen path, the entries moved into the folder, the
  // key imported, exported, deleted or created, the signature good).
  bool succeeded = false;
  // The status lines of the deciding gpg job, in order; empty where no gpg
  // job decides.
  std::vector<std::string> status_lines;
  // After a failure, the sentence the window showed to say why (the keys
  // the data is for, a recipient key that cannot be used, a full disk);
  // empty when gpg's status lines told nothing of that kind.
  std::string failure;
};

// zelkorw_encrypt (1036).
Outcome encrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *input,
                const char *output, stringlist *recipients, const char *passphrase, int sign, int armor);
// zelkorw_tarencrypt (1037): succeeded needs bsdtar and gpg to succeed.
Outcome tarencrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *basedir,
                   stringlist *files, const char *output, stringlist *recipients, const char *passphrase, int sign,
                   int armor);
// zelkorw_zipencrypt (1038).
Outcome zipencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
                   const char *password);
// zelkorw_7zencrypt (1039).
Outcome sevenzip_encrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                         const char *archive, const char *password, int mode);
// zelkorw_tar (1040).
Outcome tar(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
            int compression);
// zelkorw_encryptsfx (1041).
Outcome encryptsfx(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files, const char *archive,
                   const char *password);
// zelkorw_decrypt (1042).
Outcome decrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *passphrase,
                const char *input, const char *output);
// zelkorw_decrypttar (1043): succeeded needs gpg, bsdtar and the move of
// the entries to succeed.
Outcome decrypttar(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                   const char *passphrase, const char *input, const char *outdir, int overwrite);
// zelkorw_7zdecrypt (1044).
Outcome sevenzip_decrypt(zelkorw_handle *h, void *owner, const char *password, const char *archive,
                         const char *outdir, int overwrite);
// zelkorw_untar (1045).
Outcome untar(zelkorw_handle *h, void *owner, const char *archive, const char *outdir, int compression,
              int overwrite);
// zelkorw_7zgunzip (1046).
Outcome sevenzip_gunzip(zelkorw_handle *h, void *owner, const char *archive, const char *output);
// zelkorw_import (1047).
Outcome import_keys(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, int reserved,
                    const char *keyfile);
// zelkorw_export (1048): succeeded only when a key was written.
Outcome export_keys(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *key,
                    const char *output, int armor);
// zelkorw_delete (1049).
Outcome delete_key(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, int reserved,
                   const char *key);
// zelkorw_detach_sign (1050).
Outcome detach_sign(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *input,
                    const char *sigfile, const char *passphrase, int armor);
// zelkorw_verify (1051): succeeded when gpg ended with 0; the flows read
// the signatures from status_lines.
Outcome verify(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *signedfile,
               const char *sigfile, const char *passphrase);
// zelkorw_armor (1052).
Outcome armor(zelkorw_handle *h, void *owner, const char *input, const char *output, int enarmor);
// zelkorw_genkey (1035): succeeded when gpg reported the key created (its
// fingerprint then in *fpr when fpr is given); status_lines are gpg's.
Outcome genkey(zelkorw_handle *h, void *owner, const stringlist *secring, const stringlist *pubring,
               const char *name, const char *email, const char *comment, const char *passphrase, char **fpr);

}  // namespace zk::ops

#endif
