// zelkorw_encrypt (message 1036): gpg encrypts one file into another.
// gpg writes into a private part file beside the output, which becomes
// the output only when gpg ended with 0 and reported END_ENCRYPTION.
#include <cstring>

#include "zelkor/zelkor_gpg_job.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_ops.h"
#include "ops/compression.h"
#include "ops/ops_internal.h"

namespace zk::ops {

namespace {

// Encrypts one file with gpg behind a progress window. The entry point gathers the handle's
// settings and the caller's arguments into one record and gives it to run_member under
// ZK_PM_ENCRYPT, the message the worker is registered for. That worker is built from the checks
// and the steps, which both work on the same record. The steps settle compression first, then
// leave the part file and the run to gpg_into_part.
struct EncryptArgs : Record {
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text input;
  Text output;
  stringlist *recipients;
  SecretBuffer passphrase;
  int sign;
  int armor;
  int compression;  // ZK_COMPRESS_*
};

// The file-name part of a path: what follows its last separator.
const char *file_name_part(const char *path) {
  // "/tmp/a.txt" gives "a.txt", a path without a separator comes back whole, and one ending in "/"
  // gives "". The result points into path and lives no longer than it.
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

Checks encrypt_checks(const EncryptArgs &a) {
  // The braces after the output list the user's files this run reads; an export passes none there.
  return Checks("Encryption Failed\n")
      .secret(a.passphrase.get())
      .input(a.input.get())
      .output(a.output.get(), {a.input.value});
}

HRESULT encrypt_steps(void *window, EncryptArgs &a) {
  a.naming_gpg = a.gpg_path.get();
  a.naming_home = a.conf_dir.get();
  const CompressionChoice choice = choose_compression(a.compression, a.input.get());
  // Written before gpg is started, so the line stands above the run's own output.
  if (!choice.line.empty()) progress_append(window, choice.line.c_str());
  return gpg_into_part(
      window, a.input.get(), a.output.get(),
      [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
        // The data comes through in, so gpg needs no path to open and is told only the file's own
        // name.
        return gpg::create_encrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.recipients,
                                   a.passphrase.get(), a.sign, a.armor, file_name_part(a.input.get()), choice.compress,
                                   in, out, err, job);
      },
      [](const zelkor_gpg *job, const staging::PartFile &) { return has_status(job, ZELKOR_STATUS_END_ENCRYPTION); },
      {"Encryption Completed\n", "Encryption Failed\n"}, a);
}

}  // namespace

void register_encrypt_workers() {
  zelkorw_progress_register_worker(ZK_PM_ENCRYPT, worker<EncryptArgs, encrypt_checks, encrypt_steps>, nullptr);
}

Outcome encrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *input,
                const char *output, stringlist *recipients, const char *passphrase, int sign, int armor) {
  return run_member(ZK_PM_ENCRYPT, h, [&] {
    // Filled by position: {owner} goes to the Record base and the rest must follow the order of
    // the fields. secring and keyring have the same type, so swapping them would still compile.
    return EncryptArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring, input,
                       output,  recipients,            passphrase,            sign,    armor,   zelkorw_get_compression(h)};
  });
}

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_encrypt(zelkorw_handle *h, void *owner, stringlist *secring,
                                          stringlist *keyring, const char *input, const char *output,
                                          stringlist *recipients, const char *passphrase, int sign, int armor) {
  // Only the status crosses the C interface; the rest of the Outcome is dropped here.
  return zk::ops::encrypt(h, owner, secring, keyring, input, output, recipients, passphrase, sign, armor).status;
}
