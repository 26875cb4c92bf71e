// gpg jobs that sign and verify.
#include "zelkor/zelkor_gpg_job.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

using zk::gpg::JobBuilder;

extern "C" {

ZK_API HRESULT zelkor_gpg_create_sign(const char *gpg, const char *homedir, stringlist *secring,
                                      stringlist *keyring, int no_default_keyring,
                                      const char *passphrase, int armor, int detach, HANDLE hstdin,
                                      HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out, passphrase));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  if (armor) ZK_GPG_STEP(b.option("-a"));
  ZK_GPG_STEP(b.group());
  b.unlocks_secret_key();
  // A signature looks no key up.
  ZK_GPG_STEP(b.passphrase_and_status(false));
  ZK_GPG_STEP(b.option(detach ? "--detach-sign" : "--sign"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}

ZK_API HRESULT zelkor_gpg_create_verify(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring,
                                        const char *passphrase, const char *file, HANDLE hstdin,
                                        HANDLE hstderr, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out, passphrase));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.passphrase_and_status(true));
  ZK_GPG_STEP(b.option("--verify"));
  ZK_GPG_STEP(b.operand(file));
  // In batch mode gpg reads the data of a detached signature from standard
  // input only when "-" names it; without a standard input the file is
  // taken as a signed message.
  if (hstdin != INVALID_HANDLE_VALUE) ZK_GPG_STEP(b.raw_operand("-"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, INVALID_HANDLE_VALUE));
  ZK_GPG_STEP(b.start());
  return 0;
}

}  // extern "C"
