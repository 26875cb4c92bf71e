/*
 * gpg's interactive key editor driven through its machine interface:
 * commands and answers go to gpg on "--command-fd", every question comes
 * back on "--status-fd" as "[GNUPG:] GET_LINE", "GET_HIDDEN" or
 * "GET_BOOL" and a keyword.  Standard input, output and error of gpg are
 * the null device; a passphrase only ever travels on the command stream.
 *
 * A dialogue is strictly sequential: the engine waits for the question it
 * expects, then answers it.  The first other question, an early end of
 * the status stream, or a "[GNUPG:] ERROR" report ends the dialogue with
 * ZK_E_INVALID_DATA before "save", the last answer, so gpg keeps its
 * keyring as it was (gpg 2's agent re-protects each secret key as soon
 * as it is answered, so a passphrase change that fails half-way may have
 * changed some keys already).  No function here judges gpg's exit code.
 * With gpg 2.x every dialogue and the general edit job leave gpg-agent
 * without a cached passphrase once gpg has ended.
 *
 * General edit job recipe: zelkor_gpg_editkey_create; for every step
 * zelkor_gpg_editkey_wait_write_command then zelkor_gpg_editkey_write_command;
 * zelkor_gpg_editkey_finish after "save" (or "quit");
 * zelkor_gpg_editkey_release always.
 */
#ifndef ZELKORW_ZELKOR_EDIT_H
#define ZELKORW_ZELKOR_EDIT_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

/* Replaces the first user ID of the key keyid (a fingerprint) by
 * "name (comment) <email>": adds the new one, deletes the old one, sets
 * the owner trust to ultimate and saves.  name and comment are UTF-8; an
 * empty comment is answered with an empty line.  passphrase unlocks a
 * protected secret key; with null, a key that needs one ends the
 * dialogue with ZK_E_INVALID_DATA.  The two keyring lists are not used.
 * Texts with a line break are refused with ZK_E_INVALIDARG. */
ZK_API HRESULT zelkor_changeuserid(const char *gpg, const char *homedir, const stringlist *secring,
                                   const stringlist *pubring, const char *keyid, const char *name,
                                   const char *email, const char *comment, const char *passphrase);

/* Changes the passphrase of every secret key of the key pair keyid from
 * old_passphrase (null or "" for an unprotected key) to new_passphrase
 * (null or "" leaves the keys without protection), then saves.  The
 * keyring lists add "--keyring" and "--secret-keyring" options. */
ZK_API HRESULT zelkor_changepassphrase(const char *gpg, const char *homedir, const stringlist *secring,
                                       const stringlist *pubring, const char *keyid,
                                       const char *old_passphrase, const char *new_passphrase);

typedef struct zelkor_gpg_editkey zelkor_gpg_editkey;

/* Starts gpg's key editor on keyid.  *job must be null; on failure it
 * stays null (failures traced under zelkor/zelkor_gpg). */
ZK_API HRESULT zelkor_gpg_editkey_create(const char *gpg, const char *homedir, const stringlist *secring,
                                         const stringlist *pubring, int no_default_keyring,
                                         const char *keyid, zelkor_gpg_editkey **job);
/* Reads status lines until one with status code code (ZELKOR_STATUS_GET_LINE
 * and so on) whose third field begins with keyword (null: any) arrives: 0.
 * ZK_E_INVALID_DATA, untraced, when gpg asks something else first or the
 * stream ends; a failed read is traced. */
ZK_API HRESULT zelkor_gpg_editkey_wait_write_command(zelkor_gpg_editkey *job, int32_t code,
                                                     const char *keyword);
/* Writes text and one line feed to the command stream. */
ZK_API HRESULT zelkor_gpg_editkey_write_command(zelkor_gpg_editkey *job, const char *text);
/* Closes the status and command streams and waits for gpg; then, with
 * gpg 2.x, gpg-agent forgets every cached passphrase. */
ZK_API HRESULT zelkor_gpg_editkey_finish(zelkor_gpg_editkey *job);
/* Closes the command stream, reads the status stream to its end, ends a
 * gpg still running and frees the job (gpg-agent forgets its cached
 * passphrases, as at the finish); sets *job to null; always 0. */
ZK_API HRESULT zelkor_gpg_editkey_release(zelkor_gpg_editkey **job);

ZK_END_DECLS

#endif
