// The gpg runs of For Your Eyes Only: typed text through nkf into gpg and
// into the encrypted file, and an encrypted file through gpg into memory.
// The plaintext travels only through pipes and the engine's own buffers;
// no file, temporary or otherwise, ever holds it.  Inside the library
// only; failures are traced with source path zelkorw/zelkorw_fyeo.
#ifndef ZK_ZELKORW_FLOWS_FYEO_PIPELINE_H
#define ZK_ZELKORW_FLOWS_FYEO_PIPELINE_H

#include <string_view>

#include "zelkorw/base.h"
#include "flows/fyeo_secret.h"
#include "zelkorw/stringlist.h"

namespace zk::fyeo {

// The name stored in the literal data of text that is to be shown, never
// written out.
inline constexpr char kConsoleName[] = "_CONSOLE";

struct EncryptRun {
  const char *gpg = nullptr;
  const char *homedir = nullptr;
  const char *nkf = nullptr;
  stringlist *secring = nullptr;
  stringlist *keyring = nullptr;
  stringlist *recipients = nullptr;  // null or empty: symmetric with passphrase
  const char *passphrase = nullptr;  // the own key's, or the symmetric one; null: none
  bool sign = false;
  bool armor = false;
};

// Encrypts text (in the engine's code page) into output: nkf turns it
// into UTF-8 with CR LF line ends and feeds gpg, which stores it under
// "_CONSOLE" and writes a private part file beside output.  The part file
// becomes output only when nkf and gpg ended with 0 and gpg reported
// END_ENCRYPTION; otherwise it is deleted and nothing at output changes.
// The text is written on the calling thread: nothing flows back from the
// children, so they drain it.  0; ZK_E_ENCRYPTION_FAILED when a tool
// failed; ZK_E_INVALID_DATA for a code page nkf cannot read; a step's
// failure.
HRESULT encrypt_text(const EncryptRun &run, std::string_view text, const char *output);

struct DecryptRun {
  const char *gpg = nullptr;
  const char *homedir = nullptr;
  stringlist *secring = nullptr;
  stringlist *keyring = nullptr;
  const char *passphrase = nullptr;  // null: none
};

// Decrypts the file at path without verifying signatures; gpg's output
// comes through a pipe into plain.  0 with the plaintext in plain only
// when gpg ended with 0 and reported DECRYPTION_OKAY (and no
// DECRYPTION_FAILED); otherwise plain is wiped and the result is
// ZK_E_DECRYPTION_FAILED, or a step's failure.
HRESULT decrypt_file(const DecryptRun &run, const char *path, SecretBuffer &plain);

}  // namespace zk::fyeo

#endif
