// zelkorw_decrypt (message 1042): gpg decrypts one file into another.
// gpg writes into a private part file beside the output, which becomes
// the output only when gpg reports a good decryption; otherwise the
// output stays as it was.
#include "zelkorw/zelkorw_ops.h"
#include "ops/decrypt_once.h"
#include "ops/ops_internal.h"

namespace zk::ops {

namespace {

struct DecryptArgs : Record {
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  SecretBuffer passphrase;
  Text input;
  Text output;
  // Set: the plaintext is staged already and only put in place.
  StagedDecryption *staged = nullptr;
  // Set: the window watches a decryption that runs elsewhere.
  OnceWatch *watch = nullptr;
};

Checks decrypt_checks(const DecryptArgs &a) {
  // The run was checked and started before its window.
  if (a.watch) return Checks("Decryption Failed\n");
  return Checks("Decryption Failed\n")
      .secret(a.passphrase.get())
      .input(a.input.get())
      .output(a.output.get(), {a.input.value});
}

HRESULT decrypt_steps(void *window, DecryptArgs &a) {
  a.naming_gpg = a.gpg_path.get();
  a.naming_home = a.conf_dir.get();
  if (a.watch) return follow_once(window, *a.watch, a);
  if (a.staged) return settle_file_steps(window, *a.staged, a.output.get(), a);
  return gpg_into_part(
      window, a.input.get(), a.output.get(),
      [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_decrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, 1,
                                         a.passphrase.get(), in, out, err, job);
      },
      [](const zelkor_gpg *job, const staging::PartFile &) { return gpg_decrypted(job); },
      {"Decryption Completed\n", "Decryption Failed\n"}, a);
}

}  // namespace

void register_decrypt_workers() {
  zelkorw_progress_register_worker(ZK_PM_DECRYPT, worker<DecryptArgs, decrypt_checks, decrypt_steps>, nullptr);
}

Outcome decrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *passphrase,
                const char *input, const char *output) {
  return run_member(ZK_PM_DECRYPT, h, [&] {
    return DecryptArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring, passphrase,
                       input,   output};
  });
}

Outcome settle_file(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *output) {
  return run_member(ZK_PM_DECRYPT, h, [&] {
    return DecryptArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), nullptr, nullptr, nullptr, input,
                       output,  &staged};
  });
}

Outcome watch_once(zelkorw_handle *h, void *owner, OnceWatch &watch) {
  return run_member(ZK_PM_DECRYPT, h, [&] {
    return DecryptArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, &watch};
  });
}

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_decrypt(zelkorw_handle *h, void *owner, stringlist *secring,
                                          stringlist *keyring, const char *passphrase, const char *input,
                                          const char *output) {
  return zk::ops::decrypt(h, owner, secring, keyring, passphrase, input, output).status;
}
