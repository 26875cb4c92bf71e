/*
 * The flows: one user action from start to finish.  Each asks what it
 * needs in the engine's dialogs (zelkorw_dialogs.h), runs one or more
 * single-step operations in the progress window (zelkorw_ops.h) and
 * tells the user what came of it.
 *
 * Call them on the user-interface thread while a QApplication exists;
 * owner is the owning QWidget or null.  Texts and paths are in the
 * engine's code page.  secring and keyring are lists of extra secret and
 * public keyring files (null: none); the flows copy keyring before they
 * add to it, so the caller's list is never changed.  A user's cancel in a
 * dialog ends a flow quietly (0) unless a function says otherwise.
 * Failures are traced (ZK_TRACE) and returned.
 */
#ifndef ZELKORW_ZELKORW_FLOWS_H
#define ZELKORW_ZELKORW_FLOWS_H

#include <stddef.h>
#include <stdint.h>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_handle.h"

ZK_BEGIN_DECLS

/* ---- encrypting files and folders ----------------------------------------- */

/* Encrypts or archives the items of targets into one file the user names
 * in the save dialog of table's formats.  Public-key rows take their
 * recipients from recipients (copied, used unchanged), else from a public
 * key file the user picks (recipients_from_keyfile), else from the key
 * selection dialog; an empty recipient list is refused with "no
 * recipient" and never becomes symmetric encryption.  sign also signs
 * public-key output with the user's own key, whose passphrase is asked
 * first while it is needed (also with a key file).  An output inside a
 * chosen folder is refused.  One item that is a file is encrypted as
 * itself; a folder or several items go to gpg as one tar stream.  0 when
 * done, cancelled, or refused with a message (no recipient, "Incorrect
 * Passphrase", output inside a folder); a failure or the operation's
 * close-box status (ZK_E_CANCELLED) otherwise. */
ZK_API HRESULT zelkorw_zgpencrypt(zelkorw_handle *h, void *owner, const target_filelist *targets,
                                  stringlist *secring, stringlist *keyring, stringlist *recipients,
                                  int recipients_from_keyfile, int sign, const format_entry *table);

/* ---- decrypting and unpacking ---------------------------------------------- */

/* The status of prepare_decryption when the user gave up (the own
 * passphrase was not confirmed, or the key-file dialog was cancelled):
 * the flow then ends with 0 without decrypting. */
#define ZK_S_GAVE_UP ((HRESULT)1)

/* The type of name by its extension in table (up to its ARC_NONE row):
 * the first row whose extension, after a '.', ends name (letter case
 * ignored) and is shorter than name.  ARC_NONE when none matches. */
ZK_API int32_t match_archive_type(const char *name, const archive_type_entry *table);

/* Asks the user whether to go on after a trial decryption: 0 without a
 * question when one of fprs (primary-key fingerprints of valid
 * signatures) is my_fpr; else a Yes/No question listing signers (or
 * saying no signature was verified).  0 for Yes, ZK_E_CANCELLED for No. */
ZK_API HRESULT confirm_signatures(void *owner, const stringlist *signers, const stringlist *fprs,
                                  const char *my_fpr);

/* Learns what the gpg file at input holds before it is decrypted for
 * real: obtains the passphrase (*passphrase, an owned copy the caller
 * wipes and frees with zelkorw_free; null for an unprotected key),
 * decrypts in memory, fills name (name_size bytes) with the stored file
 * name ("" for none), *bytes with the plaintext's size and *is_tar with 1
 * when the plaintext is a tar archive, and with verify lets the user
 * confirm the signatures.  0 to go on; ZK_S_GAVE_UP when the user gave
 * up; a failure or cancel status otherwise (data that is not encrypted
 * is said to be so and gives ZK_E_DECRYPTION_FAILED). */
ZK_API HRESULT prepare_decryption(zelkorw_handle *h, void *owner, stringlist *secring,
                                  stringlist *keyring, int verify, int ask_keyfile,
                                  const char *input, char **passphrase, char *name,
                                  int32_t name_size, uint64_t *bytes, int *is_tar);

/* Decrypts and unpacks the file at input by its type in table: gpg files,
 * zip, 7z, lzh, cab and the tar family.  Archives go into a folder (dest,
 * overwriting, or one the user picks with an "overwrite" check box),
 * single files into a path the user names; a gpg file whose stored name
 * is "_CONSOLE" is only shown, as zelkorw_decrypt_fyeo shows it.  A gpg
 * file is decrypted once, before the signature question, the folder
 * chooser and the save dialog: its plaintext waits in a private staging
 * folder (mode 0700, beside the input when that folder can be written
 * and lies on dest's file system, else in the user's cache folder), or in
 * memory for "_CONSOLE", and whatever is staged is removed when the user
 * cancels or the decryption fails.  While a long decryption runs (one
 * whose pace leaves more than a moment to go) the progress window is up,
 * its bar following gpg through the input, and closes by itself when gpg
 * has finished; Cancel there (or Escape) ends gpg and bsdtar, says
 * "Decryption Failed" and returns ZK_E_DECRYPTION_FAILED after OK, the
 * close box returns ZK_E_CANCELLED.  ask_keyfile lets
 * the user add a public key file for the signature check; verify asks
 * about the signatures.  0, the operation's status, ZK_E_CANCELLED when
 * the folder chooser or a signature question was refused. */
ZK_API HRESULT zelkorw_zgpdecrypt(zelkorw_handle *h, void *owner, const char *input, const char *dest,
                                  stringlist *secring, stringlist *keyring, int ask_keyfile,
                                  int verify, const archive_type_entry *table);

/* Decrypts the gpg file at input into one file the user names (in dest
 * when given), whatever it holds; "_CONSOLE" content is only shown.  One
 * decryption, staged as zelkorw_zgpdecrypt stages it. */
ZK_API HRESULT zelkorw_zgpdecryptonly(zelkorw_handle *h, void *owner, const char *input,
                                      const char *dest, stringlist *secring, stringlist *keyring,
                                      int verify);

/* ---- signing, verifying, armouring ------------------------------------------ */

/* Makes a detached signature of input into a file the user names (the
 * format row picks plain or armoured).  reserved is ignored. */
ZK_API HRESULT zelkorw_zgpsign(zelkorw_handle *h, void *owner, const char *input, const char *reserved,
                               stringlist *secring, stringlist *keyring, const format_entry *table);
/* Checks signed against a signature file the user picks (and with
 * ask_keyfile a public key file read as one more keyring).  Only a
 * detached signature of signed is verified: gpg refuses a signed message
 * (clear-signed or not) given as the signature. */
ZK_API HRESULT zelkorw_zgpverify(zelkorw_handle *h, void *owner, const char *signed_path,
                                 stringlist *secring, stringlist *keyring, int ask_keyfile);
/* Verifies the file at input when it holds a signature instead of
 * encrypted data, and sets *handled to 1; *handled 0 (and nothing asked)
 * for any other file, which the caller decrypts as usual.  A detached
 * signature (binary or armoured) is checked against the file beside it
 * named without ".sig", ".asc" or ".gpg", else one the user picks; a
 * signed message or clear-signed text is checked as it stands and, when
 * its signature is good, its content is offered for saving into a file
 * the user names.  The progress window tells the outcome of the check.
 * 0 when done or cancelled; a failure otherwise. */
ZK_API HRESULT zelkorw_zgpverify_signed(zelkorw_handle *h, void *owner, const char *input,
                                        stringlist *secring, stringlist *keyring, int *handled);
/* The same, with the save dialog of the content starting in folder (null
 * or empty: the input's folder), for an input kept in a private place. */
ZK_API HRESULT zelkorw_zgpverify_signed_in(zelkorw_handle *h, void *owner, const char *input,
                                           const char *folder, stringlist *secring, stringlist *keyring,
                                           int *handled);
/* Armours input (enarmor) or removes its armour into a file the user
 * names.  Always 0: the window shows the outcome. */
ZK_API HRESULT zelkorw_zgparmor(zelkorw_handle *h, void *owner, const char *input, int enarmor);

/* ---- text and the clipboard ------------------------------------------------- */

/* The character sets text is decrypted into, as the choice dialog (135)
 * offers them; ZK_CHARSET_FALLBACK is UTF-8 and answers Cancel. */
enum {
  ZK_CHARSET_UTF8 = 0,
  ZK_CHARSET_UTF16 = 1,
  ZK_CHARSET_SJIS = 2,
  ZK_CHARSET_EUCJP = 3,
  ZK_CHARSET_JIS = 4,
  ZK_CHARSET_FALLBACK = 5
};

/* Result buffers: *out (freed by the caller with zelkorw_free, with room
 * for one more byte) and *out_len; null and 0 unless the call succeeds
 * with data.  charset is the character set of the text: "UTF-8",
 * "UTF-16", "Shift_JIS", "EUC-JP", "ISO-2022-JP" or the engine's code
 * page (zelkorw_codepage), letter case ignored; any other name gives
 * ZK_E_INVALIDARG before anything is asked.  Text goes through nkf
 * (the handle's, else ZK_E_INVALID_FUNCTION); a conversion in which nkf
 * could not read or could not write a character is said ("文字コードを
 * 変換できませんでした") and gives ZK_E_INVALID_DATA.  The plaintext is
 * wiped in the engine's own buffers; the caller's are the caller's. */

/* Encrypts len bytes of text (in charset) to the recipients or passphrase
 * the user chooses, as UTF-8 with CR LF line ends. */
ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_buff(zelkorw_handle *h, stringlist *secring,
                                                   stringlist *keyring, void *owner, const char *text,
                                                   size_t len, const char *charset, int sign, int armor,
                                                   char **out, size_t *out_len);
/* The same, armoured, onto the clipboard. */
ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_clipboard(zelkorw_handle *h, stringlist *secring,
                                                        stringlist *keyring, void *owner,
                                                        const char *text, size_t len,
                                                        const char *charset, int sign);
/* The same into a file the user names in the save dialog of table. */
ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_file(zelkorw_handle *h, stringlist *secring,
                                                   stringlist *keyring, void *owner, const char *text,
                                                   size_t len, const char *charset, int sign,
                                                   const format_entry *table);
/* Replaces the clipboard's text, taken in the engine's code page, by its
 * armoured encryption as plain text.  No text, or a character the code
 * page cannot hold, is said and gives ZK_E_INVALID_DATA. */
ZK_API HRESULT zelkorw_zgpencrypt_clipboard_text(zelkorw_handle *h, stringlist *secring,
                                                 stringlist *keyring, void *owner, int sign);
/* Decrypts len bytes of data into the character set the user picks
 * (dialog 135; Cancel picks UTF-8); charset is the plaintext's own.
 * Public-key data asks the own passphrase when it is still needed (a
 * wrong one: "Incorrect Passphrase" and 0) and fails with
 * ZK_E_DECRYPTION_FAILED, asking nothing, when there is no own key;
 * other data asks a passphrase (Cancel: ZK_E_CANCELLED).  Only gpg's
 * exit code 0 with DECRYPTION_OKAY is a decryption: a wrong passphrase
 * gives ZK_E_DECRYPTION_FAILED, and data that is not encrypted is said
 * to be so and gives ZK_E_DECRYPTION_FAILED. */
ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_buff(zelkorw_handle *h, stringlist *secring,
                                                     stringlist *keyring, const void *data, size_t len,
                                                     void *owner, int verify, const char *charset,
                                                     char **out, size_t *out_len);
/* The same with the clipboard's text as data. */
ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_clipboard(zelkorw_handle *h, stringlist *secring,
                                                          stringlist *keyring, void *owner, int verify,
                                                          const char *charset, char **out,
                                                          size_t *out_len);
/* The same with a file the user picks as data. */
ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_file(zelkorw_handle *h, stringlist *secring,
                                                     stringlist *keyring, void *owner, int verify,
                                                     const char *charset, char **out, size_t *out_len);
/* Replaces the clipboard's text by its decryption, decoded from the
 * chosen character set into text and marked secret for clipboard
 * managers ("x-kde-passwordManagerHint" = "secret").  No text on the
 * clipboard is said and gives ZK_E_INVALID_DATA. */
ZK_API HRESULT zelkorw_zgpdecrypt_clipboard_text(zelkorw_handle *h, stringlist *secring,
                                                 stringlist *keyring, void *owner, const char *charset,
                                                 int verify);

/* ---- For Your Eyes Only ------------------------------------------------------ */

/* Lets the user type a message and encrypts it into a file the user names
 * (table's gpg rows), stored under the name "_CONSOLE" so that it is
 * shown, never written out, when decrypted.  The text goes from the
 * window through nkf (the engine's code page to UTF-8, CR LF) into gpg by
 * pipes; gpg writes a private part file beside the chosen path, which
 * takes its place only when gpg succeeded, so a failed run leaves no file
 * and an existing one untouched.  Public-key rows take their recipients
 * from recipients (copied), else from a public key file the user picks
 * (keyfile), else from the key selection dialog; none at all is refused
 * with "no recipient".  They are signed with the own key when the handle
 * has one; sign asks for its passphrase first when it is needed.
 * Symmetric rows ask for a passphrase twice (at least the row's
 * min_passphrase bytes).  The handle needs nkf.  0 when done or abandoned
 * in a file or key dialog; ZK_E_CANCELLED when the text window is
 * cancelled or closed; -1 when it cannot be shown; a failure status
 * otherwise (ZK_E_ENCRYPTION_FAILED when gpg or nkf failed). */
ZK_API HRESULT zelkorw_encrypt_fyeo(zelkorw_handle *h, void *owner, stringlist *secring,
                                    stringlist *keyring, stringlist *recipients, int keyfile, int sign,
                                    const format_entry *table);
/* Decrypts the file at path in memory (gpg's output through a pipe) and
 * shows its text, converted into the engine's code page, as plain text in
 * the read-only window "For Your Eyes Only"; nothing is written anywhere
 * and the text is wiped when the window closes.  The text is shown only
 * when gpg reported DECRYPTION_OKAY and ended with 0.  passphrase (null:
 * none) is the symmetric or own key's one.  0 when the window was closed,
 * -1 when it cannot be shown; a failed decryption is traced and leaves
 * the window empty. */
ZK_API HRESULT zelkorw_decrypt_fyeo(zelkorw_handle *h, void *owner, stringlist *secring,
                                    stringlist *keyring, const char *passphrase, const char *path);

ZK_END_DECLS

#endif
