// The key members: zelkorw_import (1047), zelkorw_export (1048) and
// zelkorw_delete (1049), each one gpg job with its error output shown.
// The export goes into a private part file beside the output, which
// becomes the output only when a key was written: gpg ends with 0 also for
// a key it does not have, writing nothing.
#include <sys/stat.h>

#include <utility>

#include "zelkorw/zelkorw_ops.h"
#include "ops/ops_internal.h"

namespace zk::ops {

namespace {

struct KeyArgs : Record {
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  int reserved;  // import, delete: ignored
  Text key;      // export, delete: the key's name
  Text file;     // import: the key file; export: the output
  int armor;     // export
};

// A key was written: gpg 2 reports each one with EXPORTED (and the count
// with EXPORT_RES); gpg 1.4 reports neither, and then the output must hold
// something.
bool key_written(const zelkor_gpg *job, const staging::PartFile &part) {
  if (has_keyword(job, "EXPORTED")) return true;
  if (has_keyword(job, "EXPORT_RES")) return false;
  struct stat st;
  return ::fstat(part.fd(), &st) == 0 && st.st_size > 0;
}

Checks import_checks(const KeyArgs &a) { return std::move(Checks("Key Import Process Failed\n").input(a.file.get())); }

// An export reads no file of the user's.
Checks export_checks(const KeyArgs &a) {
  return std::move(Checks("Key Export Process Failed\n").output(a.file.get(), {}));
}

Checks delete_checks(const KeyArgs &) { return Checks("Key Delete Process Failed\n"); }

HRESULT import_steps(void *window, KeyArgs &a) {
  return gpg_alone(
      window, a.file.get(),
      [&](HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_import(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, in, err, job);
      },
      {"Key Imported\n", "Key Import Process Failed\n"}, a);
}

HRESULT export_steps(void *window, KeyArgs &a) {
  return gpg_into_part(
      window, nullptr, a.file.get(),
      [&](HANDLE, HANDLE out, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_export(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.key.get(),
                                        a.armor, out, err, job);
      },
      key_written, {"Key Exported\n", "Key Export Process Failed\n"}, a);
}

// A failed wait leaves the window without a closing line.
HRESULT delete_steps(void *window, KeyArgs &a) {
  return gpg_alone(
      window, nullptr,
      [&](HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_deletekey(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.key.get(),
                                           err, job);
      },
      {"Key Deleted\n", "Key Delete Process Failed\n"}, a);
}

Outcome run_key(uint32_t message, zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                int reserved, const char *key, const char *file, int armor) {
  return run_member(message, h, [&] {
    return KeyArgs{{owner}, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring, reserved, key, file, armor};
  });
}

}  // namespace

void register_key_workers() {
  zelkorw_progress_register_worker(ZK_PM_IMPORT, worker<KeyArgs, import_checks, import_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_EXPORT, worker<KeyArgs, export_checks, export_steps>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_DELETE, worker<KeyArgs, delete_checks, delete_steps>, nullptr);
}

Outcome import_keys(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, int reserved,
                    const char *keyfile) {
  return run_key(ZK_PM_IMPORT, h, owner, secring, keyring, reserved, nullptr, keyfile, 0);
}

Outcome export_keys(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, const char *key,
                    const char *output, int armor) {
  return run_key(ZK_PM_EXPORT, h, owner, secring, keyring, 0, key, output, armor);
}

Outcome delete_key(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring, int reserved,
                   const char *key) {
  return run_key(ZK_PM_DELETE, h, owner, secring, keyring, reserved, key, nullptr, 0);
}

}  // namespace zk::ops

extern "C" {

ZK_API HRESULT zelkorw_import(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *keyfile) {
  return zk::ops::import_keys(h, owner, secring, keyring, reserved, keyfile).status;
}

ZK_API HRESULT zelkorw_export(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *key, const char *output, int armor) {
  return zk::ops::export_keys(h, owner, secring, keyring, key, output, armor).status;
}

ZK_API HRESULT zelkorw_delete(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *key) {
  return zk::ops::delete_key(h, owner, secring, keyring, reserved, key).status;
}

}  // extern "C"
