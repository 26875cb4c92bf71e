// The engine handle: the paths of the outside programs, the GnuPG home,
// the user's own key and the state of its passphrase.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_genkey.h"
#include "zelkorw/zelkorw_handle.h"
#include "zelkor/zelkor_query_probe.h"
#include "zelkor/zelkor_query_validity.h"

// Creates, changes and frees the one state object that the flows pass around, and answers queries
// about it. Initialization copies the paths, then asks gpg for the user's own key and whether its
// passphrase must be asked for; the tool paths are filled in by separate calls afterwards. Setters
// replace owned copies, while the text getters lend pointers into the handle, which end with the
// next replacement or the release. The key fingerprint, its two flags and the passphrase describe
// one key, so a reload that finds another key resets them together.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

// Every text is a util_malloc block owned by the handle; the passphrase
// is in a secret buffer.
struct zelkorw_handle {
  char *gpg_path = nullptr;       // always set
  char *tar_path = nullptr;       // zelkorw_initialize_tar
  char *sevenzip_path = nullptr;  // zelkorw_initialize_7Zip
  char *nkf_path = nullptr;       // zelkorw_initialize_nkf
  char *conf_dir = nullptr;       // always set; gpg's --homedir
  char *pubkey_dir = nullptr;     // or null: the dialog's own default
  // Kept in step with my_fpr: 1 exactly when that is not null, so code that changes one must
  // change the other.
  int has_my_key = 0;             // the own key is known
  int need_passphrase = 0;        // protected and not yet confirmed; only with my_fpr
  char *my_fpr = nullptr;         // or null: no own key
  zk::SecretBuffer passphrase;    // the confirmed passphrase, or null
  int key_algorithm = ZELKOR_KEYALGO_RSA3072;  // of the next key generation
  std::string key_expiry;                       // of the next key generation, "" for never
  int encrypt_to_self = 1;                     // own key among the recipients
  int compression = ZK_COMPRESS_SAMPLE;
};

namespace {

// Works on a half-filled handle too, as a failed initialization leaves one, and so relies on
// util_free accepting null. The texts go first, because their pointers are members that end with
// the destructor call.
void destroy(zelkorw_handle *h) {
  for (char *text : {h->gpg_path, h->tar_path, h->sevenzip_path, h->nkf_path, h->conf_dir,
                     h->pubkey_dir, h->my_fpr})
    util_free(text);
  // The object was built by placement new in a util_malloc block, so its destructor is called by
  // hand, which ends the passphrase buffer and the expiry string, and the block goes back to
  // util_free; a plain delete would not match the allocation.
  h->~zelkorw_handle();
  util_free(h);
}

// Lets a unique_ptr own the handle while it is being built, so that each early return of
// zelkorw_initialize frees what was filled so far.
struct HandleRelease {
  void operator()(zelkorw_handle *h) const { destroy(h); }
};

// Replaces *field with a copy of path; null changes nothing.
HRESULT set_path(char *&field, const char *path) {
  if (!path) return 0;
  // Copied before the old text is freed: a failed allocation leaves the field as it was, and path
  // may be the very pointer a getter lent out.
  char *copy = util_strdup(path);
  if (!copy) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  util_free(field);
  field = copy;
  return 0;
}

// The member pointer picks which path to replace, so the three tool setters share one null check;
// it must come before h->*field is formed.
HRESULT set_tool(zelkorw_handle *h, char *zelkorw_handle::*field, const char *path) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = set_path(h->*field, path);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_initialize(zelkorw_handle **out, const char *gpg, const char *conf_dir,
                                  const char *pubkey_dir) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  // Returned untraced, unlike the other failures here; *out is already null by then, so the caller
  // never sees a stale handle.
  if (!gpg || !conf_dir) return ZK_E_INVALID_DATA;

  void *block = util_malloc(sizeof(zelkorw_handle));
  if (!block) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  std::unique_ptr<zelkorw_handle, HandleRelease> h(new (block) zelkorw_handle);
  h->gpg_path = util_strdup(gpg);
  h->conf_dir = util_strdup(conf_dir);
  if (!h->gpg_path || !h->conf_dir) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  if (pubkey_dir && !(h->pubkey_dir = util_strdup(pubkey_dir))) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  h->has_my_key = 0;
  h->need_passphrase = 0;

  struct stat st;
  // A failed stat, whatever its cause, counts as a home that does not exist and gives a usable
  // handle without an own key. A path that exists but is no directory is refused below.
  if (::stat(conf_dir, &st) != 0) {
    // No home yet: gpg fills it when the first key is made.
    *out = h.release();
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) return ZK_TRACE(ZK_E_INVALID_DATA);

  // Success with my_fpr still null means that the home holds no own key; the handle is then
  // returned with both flags 0.
  HRESULT hr = zelkor_loadmyfpr(gpg, conf_dir, nullptr, nullptr, &h->my_fpr);
  if (hr != 0) return ZK_TRACE(hr);
  if (h->my_fpr) {
    h->has_my_key = 1;
    if (zk::probe_secret_key(gpg, conf_dir)) h->need_passphrase = 1;
  }
  *out = h.release();
  return hr;
}

ZK_API HRESULT zelkorw_initialize_tar(zelkorw_handle *h, const char *path) {
  return set_tool(h, &zelkorw_handle::tar_path, path);
}

ZK_API HRESULT zelkorw_initialize_7Zip(zelkorw_handle *h, const char *path) {
  return set_tool(h, &zelkorw_handle::sevenzip_path, path);
}

ZK_API HRESULT zelkorw_initialize_nkf(zelkorw_handle *h, const char *path) {
  return set_tool(h, &zelkorw_handle::nkf_path, path);
}

ZK_API HRESULT zelkorw_set_compression(zelkorw_handle *h, int mode) {
  // The range check takes ZK_COMPRESS_SAMPLE as the lowest mode and ZK_COMPRESS_NEVER as the
  // highest, so a new mode has to lie between them. A refused mode leaves the old one in force.
  if (!h || mode < ZK_COMPRESS_SAMPLE || mode > ZK_COMPRESS_NEVER) return ZK_TRACE(ZK_E_INVALIDARG);
  h->compression = mode;
  return 0;
}

ZK_API int zelkorw_get_compression(const zelkorw_handle *h) { return h ? h->compression : ZK_COMPRESS_SAMPLE; }

// Takes the address of the caller's pointer and nulls it, so a second release through the same
// variable does nothing.
ZK_API HRESULT zelkorw_release(zelkorw_handle **h) {
  if (!h || !*h) return 0;
  // The program ends its use of the engine: gpg-agent (gpg 2.x) forgets
  // every passphrase it still holds for the home, whatever the flows left.
  if ((*h)->gpg_path && (*h)->conf_dir) zelkor_gpg_forget_passphrases((*h)->gpg_path, (*h)->conf_dir);
  // Must follow the call above, which still reads both paths from the handle.
  destroy(*h);
  *h = nullptr;
  return 0;
}

ZK_API const char *zelkorw_getGpgPath(const zelkorw_handle *h) { return h ? h->gpg_path : nullptr; }
ZK_API const char *zelkorw_getTarPath(const zelkorw_handle *h) { return h ? h->tar_path : nullptr; }
ZK_API const char *zelkorw_get7ZipPath(const zelkorw_handle *h) { return h ? h->sevenzip_path : nullptr; }
ZK_API const char *zelkorw_getNkfPath(const zelkorw_handle *h) { return h ? h->nkf_path : nullptr; }
ZK_API const char *zelkorw_getConfDir(const zelkorw_handle *h) { return h ? h->conf_dir : nullptr; }
ZK_API const char *zelkorw_getPubKeyDir(const zelkorw_handle *h) { return h ? h->pubkey_dir : nullptr; }
ZK_API const char *zelkorw_getMyFpr(const zelkorw_handle *h) { return h ? h->my_fpr : nullptr; }
ZK_API int zelkorw_fNeedPassphrase(const zelkorw_handle *h) { return h ? h->need_passphrase : 0; }
ZK_API int zelkorw_fHasMyKey(const zelkorw_handle *h) { return h ? h->has_my_key : 0; }
// The pointer leads into the handle's secret buffer: do not keep it across zelkorw_setPassphrase,
// a zelkorw_reloadMyKey that finds another key, or the release.
ZK_API const char *zelkorw_getPassphrase(const zelkorw_handle *h) { return h ? h->passphrase.get() : nullptr; }

// Stores the text without trying it on the key and leaves need_passphrase alone; that flag has its
// own setter. Null and "" both clear the stored passphrase.
ZK_API HRESULT zelkorw_setPassphrase(zelkorw_handle *h, const char *passphrase) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // Filled first and moved in only on success, so running out of memory keeps the former
  // passphrase.
  zk::SecretBuffer copy;
  if (passphrase && *passphrase && !copy.assign(passphrase)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  h->passphrase = std::move(copy);
  return 0;
}

ZK_API HRESULT zelkorw_setNeedPassphrase(zelkorw_handle *h, int need) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // Only setting the flag requires an own key; clearing it is allowed at any time. Any nonzero
  // need is stored as 1.
  if (need && !h->my_fpr) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  h->need_passphrase = need ? 1 : 0;
  return 0;
}

ZK_API HRESULT zelkorw_reloadMyKey(zelkorw_handle *h) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  struct stat st;
  // Without a home directory there is nothing to read, so the key state stays as it is and the
  // call succeeds.
  if (::stat(h->conf_dir, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  char *fpr = nullptr;
  HRESULT hr = zelkor_loadmyfpr(h->gpg_path, h->conf_dir, nullptr, nullptr, &fpr);
  if (hr != 0) return ZK_TRACE(hr);
  // An unchanged fingerprint keeps the passphrase and need_passphrase, so the user is not asked
  // again. Two nulls do not count as same: that case runs on and merely sets the empty state
  // again.
  const bool same = fpr && h->my_fpr && std::strcmp(fpr, h->my_fpr) == 0;
  if (same) {
    util_free(fpr);
    return 0;
  }
  util_free(h->my_fpr);
  h->my_fpr = fpr;
  h->has_my_key = fpr ? 1 : 0;
  // Groups as (fpr && probe) ? 1 : 0, so gpg is probed only when there is a key.
  h->need_passphrase = fpr && zk::probe_secret_key(h->gpg_path, h->conf_dir) ? 1 : 0;
  // The stored passphrase belonged to the former key. Clearing needs no allocation and h was
  // checked above, so this returns 0.
  return zelkorw_setPassphrase(h, nullptr);
}

ZK_API HRESULT zelkorw_setKeyAlgorithm(zelkorw_handle *h, int key_algorithm) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (key_algorithm != ZELKOR_KEYALGO_RSA3072 && key_algorithm != ZELKOR_KEYALGO_ED25519)
    return ZK_TRACE(ZK_E_INVALIDARG);
  h->key_algorithm = key_algorithm;
  return 0;
}

ZK_API int zelkorw_getKeyAlgorithm(const zelkorw_handle *h) { return h ? h->key_algorithm : ZELKOR_KEYALGO_RSA3072; }

// Asks gpg anew on each call instead of keeping the date in the handle. *expires is also 0 when
// there is no own key or the listing does not contain it, so 0 alone does not prove that a key was
// found.
ZK_API HRESULT zelkorw_getMyKeyExpiry(zelkorw_handle *h, int64_t *expires) {
  if (!h || !expires) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  *expires = 0;
  if (!h->my_fpr) return 0;
  std::vector<zk::query::KeyState> states;
  if (HRESULT hr = zk::query::key_states(h->gpg_path, h->conf_dir, nullptr, nullptr, 0, states); hr != 0)
    return ZK_TRACE(hr);
  if (const zk::query::KeyState *own = zk::query::find_state(states, h->my_fpr)) *expires = own->expires;
  return 0;
}

ZK_API HRESULT zelkorw_setKeyExpiry(zelkorw_handle *h, const char *expiry) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // Null is stored as "", and the text is taken without checking its form.
  h->key_expiry = expiry ? expiry : "";
  return 0;
}

ZK_API const char *zelkorw_getKeyExpiry(const zelkorw_handle *h) { return h ? h->key_expiry.c_str() : ""; }

ZK_API HRESULT zelkorw_setEncryptToSelf(zelkorw_handle *h, int encrypt_to_self) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  h->encrypt_to_self = encrypt_to_self ? 1 : 0;
  return 0;
}

// A null handle gives 0 here, although a fresh handle starts with 1.
ZK_API int zelkorw_fEncryptToSelf(const zelkorw_handle *h) { return h ? h->encrypt_to_self : 0; }

ZK_API HRESULT zelkorw_setMyFpr(zelkorw_handle *h, const char *fpr) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!fpr) {
    util_free(h->my_fpr);
    h->my_fpr = nullptr;
    h->has_my_key = 0;
    // The flag may only stand beside a fingerprint, the same rule that zelkorw_setNeedPassphrase
    // enforces.
    h->need_passphrase = 0;
    return 0;
  }
  char *copy = util_strdup(fpr);
  if (!copy) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  util_free(h->my_fpr);
  h->my_fpr = copy;
  h->has_my_key = 1;
  return 0;
}

ZK_API HRESULT zelkorw_listkeys(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                int no_default_keyring, int secret, stringlist *out) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = zelkor_listkeys(h->gpg_path, h->conf_dir, secring, keyring, no_default_keyring, secret, out);
  // A missing output list is the caller's slip, passed on as the listing
  // reports it: untraced.
  if (hr != 0 && out) return ZK_TRACE(hr);
  return hr;
}

// For util_malloc blocks that the engine has handed over to the caller. Texts from the getters
// still belong to the handle and would be freed twice.
ZK_API void zelkorw_free(void *block) { util_free(block); }

}  // extern "C"
