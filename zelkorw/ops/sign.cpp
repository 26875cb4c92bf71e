// The signature and armour members: zelkorw_detach_sign (1050),
// zelkorw_verify (1051) and zelkorw_armor (1052), each one gpg job with
// its error output shown.
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

struct SignArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text input;
  Text sigfile;
  Text passphrase;
  int armor;
};

struct VerifyArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  stringlist *secring;
  stringlist *keyring;
  Text signedfile;
  Text sigfile;
  Text passphrase;
};

struct ArmorArgs {
  void *owner;
  Text gpg_path;
  Text conf_dir;
  Text input;
  Text output;
  int enarmor;
};

HRESULT detach_sign(void *window, SignArgs &a) {
  UniqueFd input, output;
  HRESULT hr = open_input(a.input.get(), input);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = open_output(a.sigfile.get(), output)) < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_sign(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                           a.passphrase.get(), a.armor, 1, input.get(), output.get(), err, out);
        input.reset();
        output.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Signature File Created\n", "Sign Process Failed\n");
  return 0;
}

HRESULT verify(void *window, VerifyArgs &a) {
  UniqueFd data;
  HRESULT hr = open_input(a.signedfile.get(), data);
  if (hr < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_verify(a.gpg_path.get(), a.conf_dir.get(), a.secring, a.keyring, 0,
                                             a.passphrase.get(), a.sigfile.get(), data.get(), err, out);
        data.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  closing_line(window, zelkor_gpg_get_exitcode(job.get()) == 0, "Signature Verified\n", "Verify Process Failed\n");
  return 0;
}

HRESULT armor(void *window, ArmorArgs &a) {
  UniqueFd input, output;
  HRESULT hr = open_input(a.input.get(), input);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = open_output(a.output.get(), output)) < 0) return ZK_TRACE(hr);
  GpgJob job;
  hr = run_gpg_pumped(
      window,
      [&](HANDLE err, zelkor_gpg **out) {
        HRESULT r = zelkor_gpg_create_armor(a.gpg_path.get(), a.conf_dir.get(), a.enarmor, input.get(), output.get(),
                                            err, out);
        input.reset();
        output.reset();
        return r;
      },
      job);
  if (hr < 0) return ZK_TRACE(hr);
  const bool ok = zelkor_gpg_get_exitcode(job.get()) == 0;
  if (a.enarmor)
    closing_line(window, ok, "Ascii Armored\n", "Ascii Armor Failed\n");
  else
    closing_line(window, ok, "Ascii DeArmored\n", "Ascii DeArmor Failed\n");
  return 0;
}

template <typename Args, HRESULT (*Step)(void *, Args &)>
unsigned worker(void *window) {
  begin(window);
  Step(window, args_of<Args>(window));
  end(window);
  return 0;
}

template <typename Args>
HRESULT run_member(uint32_t message, void *owner, Args &args) {
  HRESULT hr = run(message, owner, &args);
  if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
  return hr;
}

}  // namespace

void register_sign_workers() {
  zelkorw_progress_register_worker(ZK_PM_DETACH_SIGN, worker<SignArgs, detach_sign>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_VERIFY, worker<VerifyArgs, verify>, nullptr);
  zelkorw_progress_register_worker(ZK_PM_ARMOR, worker<ArmorArgs, armor>, nullptr);
}

}  // namespace zk::ops

using namespace zk::ops;

extern "C" {

ZK_API HRESULT zelkorw_detach_sign(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                   const char *input, const char *sigfile, const char *passphrase, int armor) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    SignArgs args{owner, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                  input, sigfile,               passphrase,            armor};
    return run_member(ZK_PM_DETACH_SIGN, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_verify(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *signedfile, const char *sigfile, const char *passphrase) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    VerifyArgs args{owner,   zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring,
                    keyring, signedfile,            sigfile,               passphrase};
    return run_member(ZK_PM_VERIFY, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkorw_armor(zelkorw_handle *h, void *owner, const char *input, const char *output, int enarmor) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  try {
    ArmorArgs args{owner, zelkorw_getGpgPath(h), zelkorw_getConfDir(h), input, output, enarmor};
    return run_member(ZK_PM_ARMOR, owner, args);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
