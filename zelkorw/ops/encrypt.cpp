// zelkorw_encrypt (message 1036): gpg encrypts one file into another.
#include <cstring>

#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

struct EncryptArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text input;
  Text output;
  stringlist *recipients;
  Text passphrase;
  int sign;
  int armor;
};

// The file-name part of a path: what follows its last separator.
const char *file_name_part(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

HRESULT encrypt(void *window, EncryptArgs &a) {
  UniqueFd input, output;
  HRESULT hr = open_input(a.input.get(), input);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = open_output(a.output.get(), output)) < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_encrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                              a.recipients, a.passphrase.get(), a.sign, a.armor,
                                              file_name_part(a.input.get()), input.get(), output.get(), err, out);
        input.reset();
        output.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Encryption Completed\n", "Encryption Failed\n");
  return 0;
}

unsigned encrypt_worker(void *window) {
  begin(window);
  encrypt(window, args_of<EncryptArgs>(window));
  end(window);
  return 0;
}

}  // namespace

void register_encrypt_workers() { zelkorw_progress_register_worker(ZK_PM_ENCRYPT, encrypt_worker, nullptr); }

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_encrypt(zelkorw_handle *h, void *owner, stringlist *secring,
                                          stringlist *keyring, const char *input, const char *output,
                                          stringlist *recipients, const char *passphrase, int sign, int armor) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    zk::ops::EncryptArgs args{owner,  zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring, input,
                              output, recipients,            passphrase,            sign,    armor};
    HRESULT hr = zk::ops::run(ZK_PM_ENCRYPT, owner, &args);
    if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
    return hr;
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}
