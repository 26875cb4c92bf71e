/*
 * The key generation job: gpg's unattended key generation ("--gen-key" in
 * batch mode) with the parameter block written to its standard input.
 *
 * Recipe: zelkor_genkey_create (gpg starts and waits for parameters);
 * write_key_parameters, or zelkor_genkey_write_param and
 * zelkor_genkey_write_cmd line by line; zelkor_genkey_close_write (gpg
 * starts generating); read the status pipe to its end; zelkor_genkey_finish;
 * zelkor_genkey_get_exitcode; zelkor_genkey_release.  Status lines (with
 * KEY_CREATED and the new key's fingerprint) come on the status handle
 * given to create; the job does not read them.
 */
#ifndef ZELKORW_ZELKOR_GENKEY_H
#define ZELKORW_ZELKOR_GENKEY_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

typedef struct zelkor_genkey zelkor_genkey;

/* The kinds of key pair a generation makes.  RSA 3072 (signing primary
 * key, encryption subkey of the same size) every gpg 1.4 and 2.x
 * correspondent can use; Ed25519 with a Cv25519 encryption subkey needs
 * gpg 2 (gpg 1.4 makes RSA 3072 instead). */
enum { ZELKOR_KEYALGO_RSA3072 = 0, ZELKOR_KEYALGO_ED25519 = 1 };

/* Starts gpg for key generation in homedir.  status is the child's end of
 * a status pipe, handed to gpg as "--status-fd" (the caller closes its
 * copy after this call), or INVALID_HANDLE_VALUE for none.  The two
 * keyring lists are not used.  *job must be null; on failure it stays
 * null.  Untraced: the callers trace. */
ZK_API HRESULT zelkor_genkey_create(const char *gpg, const char *homedir, const stringlist *secring,
                                    const stringlist *pubring, HANDLE status, zelkor_genkey **job);
/* Writes "key value\r\n" (key with its colon, as "Name-Real:").  A key or
 * value holding a line break is refused with ZK_E_INVALIDARG, since it
 * would add parameters of its own. */
ZK_API HRESULT zelkor_genkey_write_param(zelkor_genkey *job, const char *key, const char *value);
/* Writes text and a bare line feed (control lines such as "%commit"). */
ZK_API HRESULT zelkor_genkey_write_cmd(zelkor_genkey *job, const char *text);
/* Closes the parameter stream; again and again; always 0. */
ZK_API HRESULT zelkor_genkey_close_write(zelkor_genkey *job);
/* Waits for gpg to exit. */
ZK_API HRESULT zelkor_genkey_finish(zelkor_genkey *job);
/* gpg's exit code, valid after zelkor_genkey_finish. */
ZK_API uint32_t zelkor_genkey_get_exitcode(const zelkor_genkey *job);
/* gpg's process handle, for Cancel (INVALID_HANDLE_VALUE after finish). */
ZK_API HANDLE zelkor_genkey_get_process_handle(const zelkor_genkey *job);
/* Frees the job and sets *job to null; a gpg still running is ended
 * rather than left behind; always 0. */
ZK_API HRESULT zelkor_genkey_release(zelkor_genkey **job);

/* Chooses the kind of key pair write_key_parameters asks for
 * (ZELKOR_KEYALGO_*; the default is ZELKOR_KEYALGO_RSA3072).
 * ZK_E_INVALIDARG for an unknown kind. */
ZK_API HRESULT zelkor_genkey_set_algorithm(zelkor_genkey *job, int algorithm);

/* The expiry write_key_parameters gives the new key and its subkey, in
 * the form of gpg's "Expire-Date:": a count of days ("30"), weeks ("8w"),
 * months ("6m") or years ("2y"), up to 4 digits; null, "" or "0" for
 * never (the default).  ZK_E_INVALIDARG for any other text. */
ZK_API HRESULT zelkor_genkey_set_expiry(zelkor_genkey *job, const char *expiry);

/* Writes the whole parameter block: the key type lines of the chosen kind
 * (RSA 3072 for signing with an RSA 3072 encryption subkey, or EdDSA
 * Ed25519 with an ECDH Cv25519 subkey),
 * "Name-Real:", "Name-Email:" and "Name-Comment:" for the texts that are
 * not null or empty (name and comment UTF-8), "Expire-Date: 0", the
 * passphrase when there is one, and "%commit".  Without a passphrase gpg 2
 * also gets "%no-protection", so that the key is usable at once. */
ZK_API HRESULT write_key_parameters(zelkor_genkey *job, const char *name, const char *email,
                                    const char *comment, const char *passphrase);

ZK_END_DECLS

#endif
