/*
 * The engine handle: the one object a program creates to use the
 * operations of the engine.  It holds the paths of the outside programs
 * (gpg, bsdtar, 7-Zip, nkf), the GnuPG home folder, the user's own key
 * and the state of the passphrase that protects it.
 *
 * Recipe:
 *   1. zelkorw_initialize (gpg path, home folder, public-key folder or
 *      null); it learns the user's own key and whether it is protected;
 *   2. zelkorw_initialize_tar, zelkorw_initialize_7Zip and
 *      zelkorw_initialize_nkf right after it, before any operation that
 *      needs the program (null leaves a program unset);
 *   3. pass the handle to the operations; read it through the accessors;
 *   4. zelkorw_release when the program ends.
 *
 * States: no own key (zelkorw_getMyFpr null, both flags 0); own key,
 * unprotected (has_my_key 1, need_passphrase 0, no passphrase); own key,
 * locked (need_passphrase 1, no passphrase); own key, unlocked
 * (need_passphrase 0, the confirmed passphrase kept for the run).
 *
 * Every text the handle keeps is its own copy; a pointer an accessor
 * returns stays valid until that field is set again or the handle is
 * released, and is never freed by the caller.  The handle belongs to the
 * user-interface thread; operations copy what they need before their
 * worker starts.  Failures are traced with source path zelkorw/zelkorw.
 */
#ifndef ZELKORW_ZELKORW_HANDLE_H
#define ZELKORW_ZELKORW_HANDLE_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

typedef struct zelkorw_handle zelkorw_handle;

/* Creates the handle; *out is set to null first and receives the handle
 * on success.  gpg or conf_dir null gives ZK_E_INVALID_DATA (untraced).
 * A home folder that does not exist gives a handle without own key
 * (success); one that is not a folder gives ZK_E_INVALID_DATA (traced).
 * Otherwise the own fingerprint is the first secret key gpg lists, and
 * the handle is locked when that key is protected by a passphrase (gpg
 * 1.4: its secret key packet in secring.gpg; gpg 2: gpg-agent's KEYINFO
 * for the key's keygrip).  A failure of the protection test is traced
 * and leaves the handle unprotected; it never fails the call. */
ZK_API HRESULT zelkorw_initialize(zelkorw_handle **out, const char *gpg, const char *conf_dir,
                                  const char *pubkey_dir);
/* Sets the path of bsdtar; null changes nothing.  ZK_E_OUTOFMEMORY. */
ZK_API HRESULT zelkorw_initialize_tar(zelkorw_handle *h, const char *path);
/* Sets the path of 7-Zip's console program; null changes nothing. */
ZK_API HRESULT zelkorw_initialize_7Zip(zelkorw_handle *h, const char *path);
/* Sets the path of nkf; null changes nothing. */
ZK_API HRESULT zelkorw_initialize_nkf(zelkorw_handle *h, const char *path);
/* gpg's compression for the encryptions (zelkorw_encrypt and
 * zelkorw_tarencrypt): ZK_COMPRESS_SAMPLE (the default) looks at a sample
 * of the input first and encrypts without compression when zlib would
 * save less than a few per cent (photos, videos, archives, encrypted
 * data), with the decision and its reason in the progress window;
 * ZK_COMPRESS_ALWAYS compresses as gpg does by default; ZK_COMPRESS_NEVER
 * never compresses.  ZK_E_INVALIDARG for another mode or no handle. */
#define ZK_COMPRESS_SAMPLE 0
#define ZK_COMPRESS_ALWAYS 1
#define ZK_COMPRESS_NEVER 2
ZK_API HRESULT zelkorw_set_compression(zelkorw_handle *h, int mode);
/* The mode set (ZK_COMPRESS_SAMPLE for none or no handle). */
ZK_API int zelkorw_get_compression(const zelkorw_handle *h);
/* Frees the handle and everything it holds (the passphrase is wiped
 * first) and sets *h to null; always 0, also when *h is null.  With gpg
 * 2.x the home's gpg-agent first forgets every cached passphrase (an
 * agent that does not run is not started). */
ZK_API HRESULT zelkorw_release(zelkorw_handle **h);

/* The gpg program; never null for a handle. */
ZK_API const char *zelkorw_getGpgPath(const zelkorw_handle *h);
/* The bsdtar program, or null when none was set. */
ZK_API const char *zelkorw_getTarPath(const zelkorw_handle *h);
/* 7-Zip's console program, or null when none was set (the companion
 * program offers no 7-Zip format then). */
ZK_API const char *zelkorw_get7ZipPath(const zelkorw_handle *h);
/* The nkf program, or null when none was set. */
ZK_API const char *zelkorw_getNkfPath(const zelkorw_handle *h);
/* The GnuPG home folder, passed to every gpg job as "--homedir". */
ZK_API const char *zelkorw_getConfDir(const zelkorw_handle *h);
/* The first folder of the dialogs that ask for a public-key file, or null
 * for the dialog's own default. */
ZK_API const char *zelkorw_getPubKeyDir(const zelkorw_handle *h);
/* The fingerprint of the user's own key, or null when there is none. */
ZK_API const char *zelkorw_getMyFpr(const zelkorw_handle *h);
/* 1 while the own secret key is protected by a passphrase not yet
 * confirmed in this run, else 0. */
ZK_API int zelkorw_fNeedPassphrase(const zelkorw_handle *h);
/* 1 once the user's own key is known (found at start or created). */
ZK_API int zelkorw_fHasMyKey(const zelkorw_handle *h);
/* The confirmed passphrase of the own secret key, or null (none confirmed,
 * or the key is not protected: operations then give gpg no passphrase). */
ZK_API const char *zelkorw_getPassphrase(const zelkorw_handle *h);

/* Writers for the dialogs that change the handle (the passphrase prompt,
 * the passphrase change and the key generation), on the user-interface
 * thread while no operation runs.  Each returns 0, ZK_E_INVALID_FUNCTION
 * for a null handle, or ZK_E_OUTOFMEMORY (the field then unchanged). */

/* Keeps a copy of passphrase as the confirmed one (null or "" keeps
 * none); the former one is wiped and freed. */
ZK_API HRESULT zelkorw_setPassphrase(zelkorw_handle *h, const char *passphrase);
/* Sets need_passphrase (any non-zero value is 1).  Setting it while there
 * is no own fingerprint gives ZK_E_INVALID_FUNCTION: only an own key can
 * be locked. */
ZK_API HRESULT zelkorw_setNeedPassphrase(zelkorw_handle *h, int need);
/* Keeps a copy of fpr as the own fingerprint and sets has_my_key to 1 (a
 * newly created own key); null forgets the own key: has_my_key and
 * need_passphrase become 0. */
ZK_API HRESULT zelkorw_setMyFpr(zelkorw_handle *h, const char *fpr);

/* The choices the program's settings make for the engine, on the
 * user-interface thread while no operation runs.  key_algorithm is the
 * kind of key pair a key generation makes (ZELKOR_KEYALGO_*, default
 * ZELKOR_KEYALGO_RSA3072); encrypt_to_self, 1 by default, adds the own key
 * to the recipients of every public-key encryption so that the sender can
 * open what it sent.  A setter gives ZK_E_INVALID_FUNCTION for a null
 * handle and ZK_E_INVALIDARG for an unknown algorithm. */
ZK_API HRESULT zelkorw_setKeyAlgorithm(zelkorw_handle *h, int key_algorithm);
ZK_API int zelkorw_getKeyAlgorithm(const zelkorw_handle *h);
/* *expires receives when the own key's primary key expires (seconds
 * since 1970, as an outside "gpg --with-colons" lists it), 0 for never
 * and when there is no own key.  0, or the traced failure to run gpg. */
ZK_API HRESULT zelkorw_getMyKeyExpiry(zelkorw_handle *h, int64_t *expires);
/* The expiry a key generation gives the new key, in the form of
 * zelkor_genkey_set_expiry ("2y", "90"; null or "" for never, the
 * default); a form gpg does not take fails that key generation with
 * ZK_E_INVALIDARG before gpg is given the parameters.  The getter's text lives
 * as long as the handle or the next set. */
ZK_API HRESULT zelkorw_setKeyExpiry(zelkorw_handle *h, const char *expiry);
ZK_API const char *zelkorw_getKeyExpiry(const zelkorw_handle *h);
ZK_API HRESULT zelkorw_setEncryptToSelf(zelkorw_handle *h, int encrypt_to_self);
ZK_API int zelkorw_fEncryptToSelf(const zelkorw_handle *h);

/* Looks the own key up again in the home folder, as zelkorw_initialize
 * does (after keys were imported or made outside the key generation):
 * my_fpr, has_my_key and need_passphrase follow what the home holds; a
 * confirmed passphrase is kept only while the own key stays the same. */
ZK_API HRESULT zelkorw_reloadMyKey(zelkorw_handle *h);

/* zelkor_listkeys with the handle's gpg program and home folder. */
ZK_API HRESULT zelkorw_listkeys(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                int no_default_keyring, int secret, stringlist *out);
/* Releases a block the engine allocated and handed to the caller
 * (util_free); null is ignored. */
ZK_API void zelkorw_free(void *block);

ZK_END_DECLS

#endif
