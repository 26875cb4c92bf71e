// The key members: zelkorw_import (1047), zelkorw_export (1048) and
// zelkorw_delete (1049), each one gpg job with its error output shown.
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

struct KeyArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  int reserved;     // import, delete: ignored
  Text key;         // export, delete: the key's name
  Text file;        // import: the key file; export: the output
  int armor;        // export
};

HRESULT import(void *window, KeyArgs &a) {
  UniqueFd keyfile;
  HRESULT hr = open_input(a.file.get(), keyfile);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_import(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                             keyfile.get(), err, out);
        keyfile.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Key Imported\n", "Key Import Process Failed\n");
  return 0;
}

HRESULT export_key(void *window, KeyArgs &a) {
  UniqueFd output;
  HRESULT hr = open_output(a.file.get(), output);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_export(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                             a.key.get(), a.armor, output.get(), err, out);
        output.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Key Exported\n", "Key Export Process Failed\n");
  return 0;
}

HRESULT delete_key(void *window, KeyArgs &a) {
  GpgJob job;
  HRESULT hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        return zelkor_gpg_create_deletekey(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, a.key.get(),
                                           err, out);
      },
      job);
  // A failed wait leaves the window without a closing line.
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Key Deleted\n", "Key Delete Process Failed\n");
  return 0;
}

template <HRESULT (*Step)(void *, KeyArgs &)>
unsigned key_worker(void *window) {
  begin(window);
  Step(window, args_of<KeyArgs>(window));
  end(window);
  return 0;
}

HRESULT run_key(uint32_t message, zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                int reserved, const char *key, const char *file, int armor) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    KeyArgs args{owner, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring, reserved, key, file, armor};
    HRESULT hr = run(message, owner, &args);
    if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
    return hr;
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // namespace

void register_key_workers() {
  zelkorw_progress_register_worker(ZK_PM_IMPORT, key_worker<import>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_EXPORT, key_worker<export_key>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_DELETE, key_worker<delete_key>, nullptr);
}

}  // namespace zk::ops

extern "C" {

ZK_API HRESULT zelkorw_import(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *keyfile) {
  return zk::ops::run_key(ZK_PM_IMPORT, h, owner, secring, keyring, reserved, nullptr, keyfile, 0);
}

ZK_API HRESULT zelkorw_export(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *key, const char *output, int armor) {
  return zk::ops::run_key(ZK_PM_EXPORT, h, owner, secring, keyring, 0, key, output, armor);
}

ZK_API HRESULT zelkorw_delete(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *key) {
  return zk::ops::run_key(ZK_PM_DELETE, h, owner, secring, keyring, reserved, key, nullptr, 0);
}

}  // extern "C"
