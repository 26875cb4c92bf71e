// prepare_decryption and confirm_signatures: what a gpg file holds, learnt
// by a trial decryption in memory before the real one, with the
// passphrase it needs and the user's word on its signatures.  The decrypt
// flows take the same steps with their one decryption in the trial's
// place (zelkorw/flows/decrypt_prepare.h).
#include "flows/decrypt_prepare.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_status_witness.h"
#include "dialogs/dialog_support.h"
#include "dialogs/failure_text.h"
#include "dialogs/own_passphrase.h"
#include "dialogs/signature_question.h"
#include "dialogs/strings.h"
#include "zelkor/zelkor_query_encryption.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/flows/decrypt_prepare";

namespace {

using zk::dialogs::message_box;
using zk::flows::Decryption;
using zk::SecretBuffer;
using zk::SecretField;
namespace strings = zk::strings;

// The decryption, a failure said as what gpg found (its status lines are
// in lines when the job layer reports the failure; the wrong passphrase
// of symmetric data comes back untraced, for the caller to say).
HRESULT decrypt_telling(zelkorw_handle *h, const Decryption &decryption, stringlist *keyring, const char *passphrase,
                        stringlist *signers, stringlist *fprs, std::vector<std::string> &lines) {
  zk::query::StatusWitness seen;
  zk::TraceWords words([&](HRESULT) {
    return zk::failures::gpg_failure(seen.lines, zelkorw_getGpgPath(h), zelkorw_getConfDir(h));
  });
  HRESULT hr = decryption(keyring, passphrase, signers, fprs);
  lines = std::move(seen.lines);
  return hr;
}

// Data encrypted with a passphrase: asked once, tried once.
HRESULT prepare_symmetric(zelkorw_handle *h, void *owner, stringlist *keyring, SecretBuffer &passphrase,
                          const Decryption &trial) {
  {
    SecretField typed;
    // The prompt says whose passphrase it wants: this file's.
    const std::string prompt =
        strings::text(strings::kDecryptPassphrasePrompt) + "\n" + strings::text(strings::kPassphraseOfThisFile);
    HRESULT hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase", typed.text(), 0, typed.size(),
                                    IB_CANCEL | IB_MASK);
    if (hr == ZK_E_CANCELLED) return hr;
    if (hr != 0) return ZK_TRACE(hr);
    if (!passphrase.assign(typed.text())) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  std::vector<std::string> lines;
  HRESULT hr = decrypt_telling(h, trial, keyring, passphrase.get(), nullptr, nullptr, lines);
  if (hr == ZK_E_INVALID_PASSWORD) {
    // The user's slip, told once: there is one attempt.
    message_box(strings::text(strings::kIncorrectPassphrase), "Decryption Failed", ZK_MB_OK);
    return hr;
  }
  // Stopped by the user in its window, which told how it ended.
  if (hr == ZK_E_CANCELLED) return hr;
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// Data encrypted to public keys: the own key's passphrase, an optional
// key file for the signature check, the trial with the signers, and the
// user's word on them.
HRESULT prepare_public(zelkorw_handle *h, void *owner, stringlist *keyring, int verify, int ask_keyfile,
                       const std::vector<std::string> &recipients, SecretBuffer &passphrase,
                       const Decryption &trial) {
  const char *my_fpr = zelkorw_getMyFpr(h);
  // Nothing this user holds can decrypt it: said with the keys it is for.
  if (!my_fpr)
    return ZK_TRACE_SAY(ZK_E_DECRYPTION_FAILED,
                        zk::failures::for_other_keys(recipients, zelkorw_getGpgPath(h), zelkorw_getConfDir(h)));
  // A cancelled prompt is no wrong passphrase: only attempts that ran out are said.
  if (!zk::dialogs::own_passphrase_or_say(h, owner)) return ZK_S_GAVE_UP;
  if (const char *own = zelkorw_getPassphrase(h)) {
    if (!passphrase.assign(own)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  zk::StringListPtr own_keyring;
  if (ask_keyfile) {
    if (!keyring) {
      stringlist *raw = nullptr;
      if (HRESULT hr = stringlist_create(&raw); hr != 0) return ZK_TRACE(hr);
      own_keyring.reset(raw);
      keyring = raw;
    }
    HRESULT hr = select_pubkey_file(h, owner, keyring, nullptr);
    // No key file: the user gave up; nothing is decrypted.
    if (hr == ZK_E_CANCELLED) return ZK_S_GAVE_UP;
    if (hr != 0) return ZK_TRACE(hr);
  }
  stringlist *signers_raw = nullptr, *fprs_raw = nullptr;
  if (HRESULT hr = stringlist_create(&signers_raw); hr != 0) return ZK_TRACE(hr);
  zk::StringListPtr signers(signers_raw);
  if (HRESULT hr = stringlist_create(&fprs_raw); hr != 0) return ZK_TRACE(hr);
  zk::StringListPtr fprs(fprs_raw);
  std::vector<std::string> lines;
  HRESULT hr = decrypt_telling(h, trial, keyring, passphrase.get(), signers.get(), fprs.get(), lines);
  if (hr == ZK_E_CANCELLED) return hr;  // stopped by the user in its window
  if (hr != 0) return ZK_TRACE(hr);
  // The question from what gpg said of each signature.
  if (!verify) return 0;
  std::vector<zk::dialogs::Signature> signatures = zk::dialogs::signatures_of(lines);
  zk::dialogs::fill_validity(signatures, zelkorw_getGpgPath(h), zelkorw_getConfDir(h));
  return zk::dialogs::ask_signatures(signatures, my_fpr);
}

}  // namespace

namespace zk::flows {

HRESULT prepare_with(zelkorw_handle *h, void *owner, stringlist *keyring, int verify, int ask_keyfile,
                     const char *input, SecretBuffer &passphrase, const Decryption &decryption) {
  // Data gpg finds no encryption in is said to be so, and no passphrase
  // is asked for it.
  EncryptionProbe probe;
  HRESULT hr = probe_encryption(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), input, probe);
  if (hr != 0) return ZK_TRACE(hr);
  if (!probe.encrypted) {
    zk::dialogs::message_box(strings::text(strings::kNotEncrypted), "Decryption Failed", ZK_MB_OK);
    return ZK_E_DECRYPTION_FAILED;
  }
  return probe.public_key
             ? prepare_public(h, owner, keyring, verify, ask_keyfile, probe.recipients, passphrase, decryption)
             : prepare_symmetric(h, owner, keyring, passphrase, decryption);
}

}  // namespace zk::flows

extern "C" {

ZK_API HRESULT confirm_signatures(void *owner, const stringlist *signers, const stringlist *fprs,
                                  const char *my_fpr) {
  (void)owner;  // the engine's message box has no owner of its own
  // Good signatures: the user IDs, and the valid signatures' fingerprints
  // beside them where the two lists pair up.
  std::vector<zk::dialogs::Signature> signatures;
  const bool paired = signers && fprs && stringlist_get_len(signers) == stringlist_get_len(fprs);
  stringlist_node *f = paired ? stringlist_get_head(fprs) : nullptr;
  for (stringlist_node *n = signers ? stringlist_get_head(signers) : nullptr; n; n = stringlist_get_next(n)) {
    zk::dialogs::Signature s;
    s.user_id = stringlist_get_string(n);
    if (f) {
      s.fingerprint = stringlist_get_string(f);
      f = stringlist_get_next(f);
    }
    signatures.push_back(std::move(s));
  }
  // A valid signature by the own key passes, named in the list or not.
  for (stringlist_node *n = fprs ? stringlist_get_head(fprs) : nullptr; n && my_fpr && !signatures.empty();
       n = stringlist_get_next(n))
    if (std::strcmp(stringlist_get_string(n), my_fpr) == 0) return 0;
  return zk::dialogs::ask_signatures(signatures, my_fpr);
}

ZK_API HRESULT prepare_decryption(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  int verify, int ask_keyfile, const char *input, char **passphrase, char *name,
                                  int32_t name_size, uint64_t *bytes, int *is_tar) {
  if (passphrase) *passphrase = nullptr;
  if (name && name_size > 0) name[0] = 0;
  if (bytes) *bytes = 0;
  if (is_tar) *is_tar = 0;
  if (!h || !input || !passphrase) return ZK_TRACE(ZK_E_INVALIDARG);

  // The trial decryption with the handle's programs and home.
  const Decryption trial = [&](stringlist *ring, const char *pass, stringlist *signers, stringlist *fprs) {
    return zelkor_isdecryptverified(zelkorw_getGpgPath(h), zelkorw_getTarPath(h), zelkorw_getConfDir(h), secring,
                                    ring, pass, input, signers, fprs, name, name_size, bytes, is_tar);
  };
  SecretBuffer pass;
  HRESULT hr = zk::flows::prepare_with(h, owner, keyring, verify, ask_keyfile, input, pass, trial);
  if (hr != 0) {
    // Nothing learnt is kept from a preparation that did not succeed.
    if (name && name_size > 0) name[0] = 0;
    if (bytes) *bytes = 0;
    if (is_tar) *is_tar = 0;
    return hr;
  }
  // The caller's copy: a util_malloc block it wipes and frees.
  if (pass.get() && !(*passphrase = util_strdup(pass.get()))) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  return 0;
}

}  // extern "C"
