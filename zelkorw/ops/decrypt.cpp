// zelkorw_decrypt (message 1042): gpg decrypts one file into another.
// gpg writes into a private part file beside the output, which becomes
// the output only when gpg reports a good decryption; otherwise the
// output stays as it was.
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"
#include "zelkorw/ops/staging.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

struct DecryptArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text passphrase;
  Text input;
  Text output;
};

HRESULT decrypt(void *window, DecryptArgs &a) {
  UniqueFd input;
  HRESULT hr = open_input(a.input.get(), input);
  if (hr < 0) return ZK_TRACE(hr);
  staging::PartFile part;
  if ((hr = part.create(a.output.get())) < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_decrypt(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0, 1,
                                              a.passphrase.get(), input.get(), part.fd(), err, out);
        input.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  bool ok = gpg_decrypted(job.get());
  HRESULT committed = 0;
  // On the user-interface thread, so that a close box either came before
  // (and nothing is written) or comes after the output is complete.
  on_ui_thread(window, [&](bool closed) {
    if (ok && !closed) committed = part.commit();
  });
  if (committed < 0) {
    ZK_TRACE(committed);
    ok = false;
  }
  closing_line(window, ok, "Decryption Completed\n", "Decryption Failed\n");
  return 0;
}

unsigned decrypt_worker(void *window) {
  begin(window);
  decrypt(window, args_of<DecryptArgs>(window));
  end(window);
  return 0;
}

}  // namespace

void register_decrypt_workers() { zelkorw_progress_register_worker(ZK_PM_DECRYPT, decrypt_worker, nullptr); }

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_decrypt(zelkorw_handle *h, void *owner, stringlist *secring,
                                          stringlist *keyring, const char *passphrase, const char *input,
                                          const char *output) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    zk::ops::DecryptArgs args{owner,   zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring,
                              keyring, passphrase,            input,                 output};
    HRESULT hr = zk::ops::run(ZK_PM_DECRYPT, owner, &args);
    if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
    return hr;
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}
