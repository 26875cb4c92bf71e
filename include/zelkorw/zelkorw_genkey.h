/*
 * The key generation run: creates the user's key pair in the progress
 * window "Processing", with gpg's unattended key generation (the job of
 * zelkor_genkey.h) on the window's worker thread.
 *
 * Recipe (on the user-interface thread, while no other operation runs):
 *   1. char *fpr = NULL;
 *      status = zelkorw_genkey(h, owner, NULL, NULL, name, email, comment,
 *                              passphrase, &fpr);
 *   2. fpr non-null: gpg reported the key as created; it is the new key's
 *      fingerprint (zelkorw_setMyFpr, say), then zelkorw_free(fpr).
 *      fpr null: no key was made, whatever status says.
 *
 * What the window shows: gpg's progress characters as they come, then
 * "Key Created.\n", the fingerprint and a line feed, or "Key Not
 * Created.\n".  The worker ends the window itself (status 0) once gpg has
 * closed its status stream and been waited for: after a created key, after
 * gpg ended without a word, and after Cancel ended gpg.  It leaves the
 * window open, OK enabled, for the user to read: after "Key Not
 * Created.\n" (gpg is then ended without waiting), and after a failure of
 * its own (traced), such as a gpg that cannot be started or a status
 * field that does not fit (a fingerprint of 260 bytes or more, a progress
 * mark longer than one character).
 *
 * The passphrase reaches gpg only on its standard input, inside the
 * parameter block; it is on no command line.
 */
#ifndef ZELKORW_ZELKORW_GENKEY_H
#define ZELKORW_ZELKORW_GENKEY_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

ZK_BEGIN_DECLS

/* Runs the key generation for the handle's gpg program and home folder in
 * the progress window (owner: the owning QWidget, or null).  name and
 * comment are UTF-8; name, email, comment and passphrase may each be null
 * or empty (then left out; without a passphrase the key is unprotected).
 * The two keyring lists are not used (pass null).  fpr (may be null) is
 * set to null first and receives a util_malloc copy of the fingerprint
 * when gpg reports the key as created; the caller frees it.
 * Returns 0 when the window ended normally (by the worker or by OK, also
 * after a failed generation), 0x800704C7 after the close box (gpg is then
 * ended; *fpr is set only when gpg had reported the key before), -1
 * (traced) when the window cannot be created, ZK_E_INVALID_FUNCTION
 * (traced) for a null handle and ZK_E_OUTOFMEMORY.  It returns only
 * after the worker has ended. */
ZK_API HRESULT zelkorw_genkey(zelkorw_handle *h, void *owner, const stringlist *secring,
                              const stringlist *pubring, const char *name, const char *email,
                              const char *comment, const char *passphrase, char **fpr);

ZK_END_DECLS

#endif
