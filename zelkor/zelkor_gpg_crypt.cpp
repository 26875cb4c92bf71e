// gpg jobs that encrypt and decrypt.
#include "zelkor/zelkor_gpg_job.h"

// Builds and starts the gpg runs that decrypt, encrypt, or only list what an encrypted message
// holds. Each run goes through one JobBuilder in a fixed order: begin, keyrings and options,
// passphrase and status, the gpg command, the handles, then start. The exported encrypt and
// decrypt entry points forward to the functions in zk::gpg with one argument fixed, while the
// list-only one drives the builder itself.
static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

using zk::gpg::JobBuilder;

namespace zk::gpg {

HRESULT create_decrypt(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                       int no_default_keyring, int skip_verify, const char *passphrase, HANDLE hstdin,
                       HANDLE hstdout, HANDLE hstderr, bool cache_emptied, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out, passphrase));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  ZK_GPG_STEP(b.group());
  if (skip_verify) ZK_GPG_STEP(b.option("--skip-verify"));
  // Decryption is marked this way on each call, whereas create_encrypt does it only when signing.
  b.unlocks_secret_key();
  // Pass cache_emptied as true only when the agent's passphrase cache has been cleared just before
  // this call.
  if (cache_emptied) b.cache_just_emptied();
  ZK_GPG_STEP(b.passphrase_and_status(true));
  // Without an output handle this step is left out, though handles below still receives the
  // invalid value.
  if (hstdout != INVALID_HANDLE_VALUE) ZK_GPG_STEP(b.plaintext_to_stdout());
  ZK_GPG_STEP(b.option("--decrypt"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}

HRESULT create_encrypt(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                       int no_default_keyring, stringlist *recipients, const char *passphrase, int sign, int armor,
                       const char *set_filename, bool compress, HANDLE hstdin, HANDLE hstdout, HANDLE hstderr,
                       zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out, passphrase));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  // Two entries give two --recipient options; a null or empty list gives none and leads to
  // --symmetric further down.
  if (recipients) {
    for (stringlist_node *n = stringlist_get_head(recipients); n; n = stringlist_get_next(n))
      ZK_GPG_STEP(b.option("--recipient", stringlist_get_string(n), true));
  }
  if (sign) {
    ZK_GPG_STEP(b.option("--sign"));
    // Encrypting to recipients needs only their public keys, so a secret key comes into play only
    // through the signature.
    b.unlocks_secret_key();
  }
  if (armor) ZK_GPG_STEP(b.option("-a"));
  // Only null leaves the option out; an empty name is still handed to gpg.
  if (set_filename) ZK_GPG_STEP(b.option("--set-filename", set_filename, true));
  // Level 0: gpg writes the literal data without a compressed packet
  // (gpg 1.4 and 2.x alike).
  if (!compress) ZK_GPG_STEP(b.option("-z 0"));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.passphrase_and_status(true));
  // The list decides the mode, not the passphrase: one recipient gives --encrypt, even when a
  // passphrase is also passed. With sign set and no recipients, gpg gets both --sign and
  // --symmetric.
  bool to_recipients = recipients && stringlist_get_len(recipients) > 0;
  ZK_GPG_STEP(b.option(to_recipients ? "--encrypt" : "--symmetric"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}

}  // namespace zk::gpg

extern "C" {

ZK_API HRESULT zelkor_gpg_create_encrypt(const char *gpg, const char *homedir, stringlist *secring,
                                         stringlist *keyring, int no_default_keyring,
                                         stringlist *recipients, const char *passphrase, int sign,
                                         int armor, const char *set_filename, HANDLE hstdin,
                                         HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out) {
  // The fixed true keeps gpg's own compression setting, since -z 0 is added only when compress is
  // false.
  return zk::gpg::create_encrypt(gpg, homedir, secring, keyring, no_default_keyring, recipients, passphrase, sign,
                                 armor, set_filename, true, hstdin, hstdout, hstderr, out);
}

ZK_API HRESULT zelkor_gpg_create_decrypt(const char *gpg, const char *homedir, stringlist *secring,
                                         stringlist *keyring, int no_default_keyring, int skip_verify,
                                         const char *passphrase, HANDLE hstdin, HANDLE hstdout,
                                         HANDLE hstderr, zelkor_gpg **out) {
  // The fixed false makes no claim about the agent's cache; a caller that has just emptied it uses
  // create_decrypt directly.
  return zk::gpg::create_decrypt(gpg, homedir, secring, keyring, no_default_keyring, skip_verify, passphrase,
                                 hstdin, hstdout, hstderr, false, out);
}

ZK_API HRESULT zelkor_gpg_create_decrypt_listonly(const char *gpg, const char *homedir,
                                                  stringlist *secring, stringlist *keyring,
                                                  int no_default_keyring, const char *passphrase,
                                                  HANDLE hstdin, HANDLE hstdout, HANDLE hstderr,
                                                  zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out, passphrase));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.passphrase_and_status(true));
  // With --list-only gpg reads the packets but skips the actual decryption, so this run neither
  // marks a secret key as unlocked nor asks for plaintext on standard output.
  ZK_GPG_STEP(b.option("--list-only --decrypt"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}

}  // extern "C"
