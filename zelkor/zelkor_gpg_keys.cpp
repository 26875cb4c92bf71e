// gpg jobs that import, export and delete keys.
#include "zelkor/zelkor_gpg_job.h"

// Builds and starts the gpg runs that import, export and delete keys. None of them hands a
// passphrase to begin, so they add the status descriptor directly and leave out the pinentry and
// dirmngr options. The key to export or delete is an operand and therefore comes after the command
// option.
static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

using zk::gpg::JobBuilder;

extern "C" {

ZK_API HRESULT zelkor_gpg_create_import(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring, HANDLE hstdin,
                                        HANDLE hstderr, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.status());
  ZK_GPG_STEP(b.option("--import"));
  // No operand names a file, so gpg reads the keys to import from standard input.
  ZK_GPG_STEP(b.handles(hstderr, hstdin, INVALID_HANDLE_VALUE));
  ZK_GPG_STEP(b.start());
  return 0;
}

ZK_API HRESULT zelkor_gpg_create_export(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring, const char *key,
                                        int armor, HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  if (armor) ZK_GPG_STEP(b.option("-a"));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.status());
  ZK_GPG_STEP(b.option("--export"));
  // A null key fails here, before gpg starts. That matters because --export without a name would
  // export every key of the keyrings.
  ZK_GPG_STEP(b.operand(key));
  ZK_GPG_STEP(b.handles(hstderr, INVALID_HANDLE_VALUE, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}

ZK_API HRESULT zelkor_gpg_create_deletekey(const char *gpg, const char *homedir, stringlist *secring,
                                           stringlist *keyring, int no_default_keyring,
                                           const char *key, HANDLE hstderr, zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out));
  ZK_GPG_STEP(b.keyrings(secring, keyring, no_default_keyring));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.status());
  // In batch mode gpg wants --yes or a fingerprint before it deletes a key; the fixed group
  // supplies --yes.
  ZK_GPG_STEP(b.option("--delete-key"));
  ZK_GPG_STEP(b.operand(key));
  ZK_GPG_STEP(b.handles(hstderr, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE));
  ZK_GPG_STEP(b.start());
  return 0;
}

}  // extern "C"
