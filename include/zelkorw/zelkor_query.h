/*
 * Keyring queries: short, synchronous runs of gpg, bsdtar and 7-Zip that
 * answer questions about keys and files, and the two text forms in which
 * keys travel between the layers.
 *
 * Key entry: the key's fingerprint exactly as gpg prints it in the colon
 * listing (hexadecimal digits, no spaces), one ":", and the key's first
 * user ID converted from UTF-8 to the locale's character set (gpg's
 * backslash escapes such as "\x3a" are left as they stand; the user ID may
 * be empty).  Split an entry at its first ":".
 *
 * Key display form (the key list views): the own-key mark ("*" when the
 * fingerprint equals the user's own, else a space), then " " and each
 * group of four fingerprint characters (the last group may be shorter).
 * A 40-digit fingerprint gives 51 characters.
 *
 * Every gpg run takes two optional keyring lists: secring (one
 * "--secret-keyring" per file) and keyring (one "--keyring" per file);
 * null means none.  Result lists belong to the caller; the functions only
 * append to them, and entries appended before a failure stay.  Every call
 * blocks until its children have ended, shows no window and keeps no
 * state between calls.  Failures are traced with source path zelkor/zelkor
 * unless a function says otherwise.
 */
#ifndef ZELKORW_ZELKOR_QUERY_H
#define ZELKORW_ZELKOR_QUERY_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

#ifndef ZK_E_INVALID_PASSWORD
#define ZK_E_INVALID_PASSWORD ((HRESULT)0x80070056)   /* ERROR_INVALID_PASSWORD */
#endif
#ifndef ZK_E_ENCRYPTION_FAILED
#define ZK_E_ENCRYPTION_FAILED ((HRESULT)0x80071770)  /* ERROR_ENCRYPTION_FAILED */
#endif
#ifndef ZK_E_DECRYPTION_FAILED
#define ZK_E_DECRYPTION_FAILED ((HRESULT)0x80071771)  /* ERROR_DECRYPTION_FAILED */
#endif

/* Appends one key entry per primary key that gpg lists ("--list-keys", or
 * "--list-secret-keys" when secret is non-zero), in gpg's order, each
 * with its first user ID.  No key is filtered out (revoked, expired and
 * disabled keys are listed too; a designated revoker or a keygrip record
 * between a key and its user ID hides nothing).
 * A user ID too long for the listing's limits (512 UTF-16 code units or
 * 1,024 bytes in the locale's character set, or a colon record longer
 * than 1,023 bytes) is listed as empty.  out null gives
 * ZK_E_INVALID_FUNCTION (untraced); a user-ID record before the key's
 * fingerprint gives ZK_E_INVALID_DATA; an entry over 1,023 bytes
 * ZK_E_INSUFFICIENT_BUFFER.  gpg's exit code is not examined, so a home
 * without keys (or without a keyring) gives an empty list and 0. */
ZK_API HRESULT zelkor_listkeys(const char *gpg, const char *homedir, stringlist *secring,
                               stringlist *keyring, int no_default_keyring, int secret,
                               stringlist *out);

/* *out receives a util_malloc copy of the fingerprint of the first secret
 * key gpg lists, or null (with result 0) when there is none; the caller
 * frees it with util_free.  secring and keyring are ignored (pass null). */
ZK_API HRESULT zelkor_loadmyfpr(const char *gpg, const char *homedir, stringlist *secring,
                                stringlist *keyring, char **out);

/* *flag = 1 when the file at path is encrypted to at least one public key
 * (gpg's "--list-only --decrypt" reports a recipient), else 0: also for a
 * symmetrically encrypted file and for data that is not OpenPGP at all. */
ZK_API HRESULT zelkor_ispublicencrypted(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, const char *path, int *flag);

/* The same test for len bytes at data, fed to gpg through a pipe by a
 * writer thread.  A writer thread that cannot be started gives its
 * system error untraced. */
ZK_API HRESULT zelkor_ispublicencrypted_buff(const char *gpg, const char *homedir,
                                             stringlist *secring, stringlist *keyring,
                                             const void *data, size_t len, int *flag);

/* Decrypts the file at path in memory and reports what it holds, writing
 * nothing to disk.  gpg verifies signatures; its plaintext is counted and
 * fed to "bsdtar -tf -" (tar) while its first block may be a tar header.
 * The plaintext is wiped from the buffers it passed through.  On 0:
 *   - signers (null: not wanted) gets each good signature's user ID,
 *     signer_fprs (null: not wanted) the fingerprint of each valid
 *     signature's primary key (the last field of VALIDSIG), so that a
 *     signature by a subkey names the key it belongs to;
 *   - plain_name (plain_name_size bytes) the file name stored in the
 *     encrypted data, cut to fit;
 *   - *decrypted (null: not wanted) the plaintext's size in bytes;
 *   - *is_tar (null: not wanted) 1 when the plaintext is a tar archive:
 *     its first block carries the tar magic "ustar" at offset 257 and
 *     bsdtar read it as an archive (an empty plaintext, a zip or any other
 *     format bsdtar reads is no tar).
 * Both out values are 0 until then.  A wrong or missing passphrase, for
 * a secret key or for symmetric data, gives ZK_E_INVALID_PASSWORD
 * (untraced; BAD_PASSPHRASE or MISSING_PASSPHRASE, gpg 2's "ERROR
 * pkdecrypt_failed", "ERROR symkey_decrypt.maybe_error" or "ERROR
 * get_passphrase" with GnuPG's bad-passphrase codes, gpg 1.4's symmetric
 * decryption that fails before any literal data without BADMDC); a run
 * without DECRYPTION_OKAY, or one whose gpg exits non-zero (a second
 * literal packet, a literal packet outside the encryption, a signature
 * that cannot be checked), gives ZK_E_DECRYPTION_FAILED; a failed read of
 * the plaintext its system error (untraced).  Only whole status lines
 * count: a piece of a line longer than the status reader's lines is never
 * read as a status line of its own. */
ZK_API HRESULT zelkor_isdecryptverified(const char *gpg, const char *tar, const char *homedir,
                                        stringlist *secring, stringlist *keyring,
                                        const char *passphrase, const char *path,
                                        stringlist *signers, stringlist *signer_fprs,
                                        char *plain_name, int32_t plain_name_size,
                                        uint64_t *decrypted, int *is_tar);

/* Tests the archive with "t -y" while 7-Zip's standard input is the null
 * device, so that it can be given no password.  Exit codes of the 7-Zip
 * installed (26): 0 sets *flag to 0 (not encrypted); 255 (a password was
 * needed and its input ended) sets it to 1; any other code (2: not an
 * archive, damaged or missing) leaves it 0 and gives ZK_E_INVALID_FUNCTION
 * untraced.  The archive path reaches 7-Zip as one file name whatever its
 * characters ("-spd", "--"). */
ZK_API HRESULT zelkor_is7zencrypted(const char *sevenzip, const char *archive, int *flag);

/* gpg wraps the file at in in ASCII armour (enarmor non-zero) or removes
 * the armour, writing the file at out (created or emptied).  A non-zero
 * exit code of gpg gives ZK_E_ENCRYPTION_FAILED. */
ZK_API HRESULT zelkor_armor(const char *gpg, const char *homedir, const char *in, const char *out,
                            int enarmor);

/* The display form of fpr into out (size bytes, at least
 * ((n + 3) / 4) * 5 + 2 for n fingerprint characters, else
 * ZK_E_INVALID_DATA untraced); my_fpr null or different gives the blank
 * mark. */
ZK_API HRESULT format_fpr_for_list(char *out, int32_t size, const char *fpr, const char *my_fpr);

/* The bare fingerprint of a display form: its first two characters and
 * every blank dropped.  out needs at least (4 * n - 8) / 5 + 1 bytes for a
 * display text of n characters, else ZK_E_INVALID_DATA untraced. */
ZK_API HRESULT parse_fpr_from_list(char *out, int32_t size, const char *display);

/* What kind of signature the file at path holds, in *kind:
 * ZK_SIGNED_DETACHED for a detached signature (binary or armoured),
 * ZK_SIGNED_MESSAGE for a signed message that carries its data (binary or
 * armoured, compressed or not), ZK_SIGNED_CLEARTEXT for clear-signed text,
 * ZK_SIGNED_NONE for anything else (encrypted data, keys, other files).
 * Only the file's first packet is looked at (gpg lists the packets of a
 * compressed one); nothing is decrypted and no signature is checked.
 * What is no regular file (a folder, a FIFO) is ZK_SIGNED_NONE unread. */
enum {
  ZK_SIGNED_NONE = 0,
  ZK_SIGNED_DETACHED = 1,
  ZK_SIGNED_MESSAGE = 2,
  ZK_SIGNED_CLEARTEXT = 3
};
ZK_API HRESULT zelkor_signature_kind(const char *gpg, const char *homedir, const char *path, int *kind);

/* gpg writes the content of the signed, unencrypted data at path (a
 * signed message or a clear-signed text) to out, which the caller keeps
 * and closes; *written = 1 when gpg ended with 0 after literal data and
 * found nothing encrypted, else 0 (what reached out is then not to be
 * kept).  The signature is not checked here. */
ZK_API HRESULT zelkor_signed_content(const char *gpg, const char *homedir, const char *path, HANDLE out,
                                     int *written);

ZK_END_DECLS

#endif
