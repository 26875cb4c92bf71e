// The signature and armour members: zelkorw_detach_sign (1050),
// zelkorw_verify (1051) and zelkorw_armor (1052), each one gpg job with
// its error output shown.  The signature and the armoured or dearmoured
// file go into a private part file beside the output, which becomes the
// output only when gpg ended with 0 (and, for a signature, reported
// SIG_CREATED; --enarmor and --dearmor report no status at all).
#include <utility>

#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_ops.h"
#include "ops/ops_internal.h"

namespace zk::ops {

namespace {

// Members are filled by position from the braces in detach_sign, with {owner} going to the Record
// base, so the order here and there must change together. The two lists are held as bare pointers:
// this record neither copies nor frees them, so they must stay alive while the job uses them.
struct SignArgs : Record {
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text input;
  Text sigfile;
  SecretBuffer passphrase;
  int armor;
};

struct VerifyArgs : Record {
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  // Null when sigfile is a whole signed message; otherwise the file that the detached signature
  // covers.
  Text signedfile;
  Text sigfile;
  SecretBuffer passphrase;
};

struct ArmorArgs : Record {
  Text gpg_path;
  Text conf_dir;
  Text input;
  Text output;
  int enarmor;
};

// The input is checked by itself and is also handed to the output check, which thus knows both
// paths.
Checks sign_checks(const SignArgs &a) {
  return Checks("Sign Process Failed\n")
      .secret(a.passphrase.get())
      .input(a.input.get())
      .output(a.sigfile.get(), {a.input.value});
}

// A signed message alone, or a detached signature with the file it signs.
Checks verify_checks(const VerifyArgs &a) {
  // A named object rather than one chain, because the signed file joins the checks only when there
  // is one. The signature file is checked in both cases, so a null there is not skipped.
  Checks checks("Verify Process Failed\n");
  checks.secret(a.passphrase.get());
  if (a.signedfile.get()) checks.input(a.signedfile.get());
  return std::move(checks.input(a.sigfile.get()));
}

Checks armor_checks(const ArmorArgs &a) {
  // The failure text follows the direction here and again in armor_steps; a change to one needs
  // the same change in the other.
  return Checks(a.enarmor ? "Ascii Armor Failed\n" : "Ascii DeArmor Failed\n")
      .input(a.input.get())
      .output(a.output.get(), {a.input.value});
}

HRESULT sign_steps(void *window, SignArgs &a) {
  return gpg_into_part(
      window, a.input.get(), a.sigfile.get(),
      [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
        // The signature's path is not given to gpg: the job gets only the out handle, and
        // gpg_into_part alone knows the final name.
        return zelkor_gpg_create_sign(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.passphrase.get(),
                                      a.armor, 1, in, out, err, job);
      },
      [](const zelkor_gpg *job, const staging::PartFile &) { return has_status(job, ZELKOR_STATUS_SIG_CREATED); },
      {"Signature File Created\n", "Sign Process Failed\n"}, a);
}

// Nothing is written, so the job runs without a part file and the output handle stays unnamed. The
// signed file goes in through the in handle, while the signature is named by path.
HRESULT verify_steps(void *window, VerifyArgs &a) {
  return gpg_alone(
      window, a.signedfile.get(),
      [&](HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_verify(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                        a.passphrase.get(), a.sigfile.get(), in, err, job);
      },
      {"Signature Verified\n", "Verify Process Failed\n"}, a);
}

HRESULT armor_steps(void *window, ArmorArgs &a) {
  // With enarmor 0 the window ends with "Ascii DeArmored" or "Ascii DeArmor Failed"; any other
  // value picks the armour pair.
  const Closing closing = a.enarmor ? Closing{"Ascii Armored\n", "Ascii Armor Failed\n"}
                                    : Closing{"Ascii DeArmored\n", "Ascii DeArmor Failed\n"};
  return gpg_into_part(
      window, a.input.get(), a.output.get(),
      [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
        // No key lists or passphrase are passed, since changing the encoding uses no key.
        return zelkor_gpg_create_armor(a.gpg_path.get(), a.conf_dir.get(), a.enarmor, in, out, err, job);
      },
      [](const zelkor_gpg *, const staging::PartFile &) { return true; }, closing, a);
}

}  // namespace

// Each id must be paired with the record type that its member builds in run_member below. The id
// is a plain value, so the compiler does not notice a mismatch.
void register_sign_workers() {
  zelkorw_progress_register_worker(ZK_PM_DETACH_SIGN, worker<SignArgs, sign_checks, sign_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_VERIFY, worker<VerifyArgs, verify_checks, verify_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_ARMOR, worker<ArmorArgs, armor_checks, armor_steps>, nullptr);
}

Outcome detach_sign(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *input,
                    const char *sigfile, const char *passphrase, int armor) {
  // The record is built inside the callback; secring and keyring have the same type, so swapping
  // them would still compile.
  return run_member(ZK_PM_DETACH_SIGN, h, [&] {
    return SignArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                    input,   sigfile,               passphrase,            armor};
  });
}

Outcome verify(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *signedfile,
               const char *sigfile, const char *passphrase) {
  // Here signedfile comes before sigfile, both plain strings; swapped, the signature would be fed
  // in as the signed data.
  return run_member(ZK_PM_VERIFY, h, [&] {
    return VerifyArgs{{owner},    zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring,
                      keyring,    signedfile,            sigfile,               passphrase};
  });
}

Outcome armor(zelkorw_handle *h, void *owner, const char *input, const char *output, int enarmor) {
  return run_member(ZK_PM_ARMOR, h, [&] {
    return ArmorArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), input, output, enarmor};
  });
}

}  // namespace zk::ops

extern "C" {

// C callers receive only the status of the Outcome; C++ callers of detach_sign get the whole of
// it.
ZK_API HRESULT zelkorw_detach_sign(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                   const char *input, const char *sigfile, const char *passphrase, int armor) {
  return zk::ops::detach_sign(h, owner, secring, keyring, input, sigfile, passphrase, armor).status;
}

ZK_API HRESULT zelkorw_verify(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *signedfile, const char *sigfile, const char *passphrase) {
  return zk::ops::verify(h, owner, secring, keyring, signedfile, sigfile, passphrase).status;
}

ZK_API HRESULT zelkorw_armor(zelkorw_handle *h, void *owner, const char *input, const char *output, int enarmor) {
  return zk::ops::armor(h, owner, input, output, enarmor).status;
}

}  // extern "C"
