/*
 * Single-step operations: one gpg, bsdtar or 7-Zip action (or a pipeline
 * of bsdtar and gpg) on files the caller has chosen, run inside the
 * progress window "Processing" (progress.h).
 *
 * Every member copies what it needs from the engine handle and its own
 * arguments into an argument record, runs the window with its message id
 * and returns the window's status: 0 after OK, 0x800704C7 after the close
 * box, a negative value when the window cannot be shown.  Whether the
 * child succeeded is told to the user by the closing line in the window
 * ("Encryption Completed" / "Encryption Failed" and the like), not to the
 * caller.  Call them on the user-interface thread while a QApplication
 * exists; owner is the owning QWidget or null.  Every pointer argument
 * must stay valid until the call returns (it does not return before its
 * worker has ended).
 *
 * Argument kinds: secring and keyring, lists of extra secret and public
 * keyring files (null: none); recipients, key names or fingerprints (null
 * or empty: symmetric encryption with passphrase); passphrase or
 * password, null for none; basedir and files, the folder the items lie in
 * and their names relative to it (archivers run in basedir); flags are 0
 * or non-zero.
 *
 * Nothing the user has is lost to a run that fails.  Every member that
 * writes a file (zelkorw_encrypt, zelkorw_tarencrypt, zelkorw_zipencrypt,
 * zelkorw_7zencrypt, zelkorw_tar, zelkorw_encryptsfx, zelkorw_decrypt,
 * zelkorw_7zgunzip, zelkorw_export, zelkorw_detach_sign, zelkorw_armor)
 * writes into a private file ".NAME.corvella-part-XXXXXX" beside the
 * output (7-Zip by its path) and renames it onto the output, with the mode
 * an existing output had, only when the deciding child succeeded: exit
 * code 0 and, for gpg, the status that proves the work done
 * (END_ENCRYPTION, DECRYPTION_OKAY, SIG_CREATED, a key exported; the
 * armour members have exit code 0 alone).  zelkorw_decrypttar,
 * zelkorw_untar and zelkorw_7zdecrypt extract into a private folder
 * ".corvella-stage-XXXXXX" inside the output folder and move the entries
 * into the folder only when every child succeeded, keeping existing
 * files when overwrite is 0.  After a failure, Cancel or the close box
 * the output is exactly as it was and no part file remains; an unpacking
 * member then says "Nothing was written: the data could not be verified."
 * and ends with its failure line.  The success line is shown only when
 * the result is in place.  Leftovers of an interrupted run are removed by
 * the next run of the same kind in that folder.  Symbolic links that an
 * archive holds are moved as links only when they point inside the
 * output folder.
 *
 * Before any child starts, every member refuses what would lose or leak
 * data: an input that is not a readable regular file (a FIFO, a device, a
 * folder; a FIFO is never opened, so nothing waits on it), an output that
 * is the same file as an input or a selected item (by path, "./x", a hard
 * link, a symbolic link), that lies inside a selected folder once links
 * are resolved, that is a link pointing nowhere or another user's link in
 * a sticky world-writable folder, an extraction's destination that is no
 * folder, a name too long for the system, and a passphrase or password
 * holding CR or LF (gpg and 7-Zip would read it only up to the line
 * break).  A refusal shows a line naming the path as given, then the
 * member's failure closing line (zelkorw_untar has none and shows the
 * line alone); nothing is started, created or changed, the window still
 * returns 0 after OK, and the outcome (zelkorw_ops_take_outcome) says not
 * succeeded.  A refusal is the user's to read and is not traced.
 *
 * Failures are traced with source path zelkorw/zelkorw.
 */
#ifndef ZELKORW_ZELKORW_OPS_H
#define ZELKORW_ZELKORW_OPS_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

ZK_BEGIN_DECLS

/* Makes sure the workers of messages 1035 to 1052 are registered with the
 * progress window (the library also does this when it is loaded); a
 * worker a caller has put in their place is replaced.  0. */
ZK_API HRESULT zelkorw_ops_register_workers(void);

/* What came of the last member (or zelkorw_genkey) that returned on the
 * calling thread, beyond the status it returned: *succeeded (when given)
 * 1 when the deciding child succeeded and its result is in place (the
 * output renamed onto the chosen path, the entries moved into the folder,
 * the key imported, exported, deleted or created, the signature good),
 * else 0; *status_lines (when given; must be null) a new list, released by
 * the caller, of the deciding gpg job's status lines, empty where no gpg
 * job decides.  Returns the member's status and forgets the outcome;
 * ZK_E_INVALID_FUNCTION (untraced) when there is none to take. */
ZK_API HRESULT zelkorw_ops_take_outcome(int *succeeded, stringlist **status_lines);

/* 1036: gpg encrypts input into output (created or emptied), to the
 * recipients or with passphrase, signing with sign, armouring with armor;
 * the literal data's name is input's file-name part. */
ZK_API HRESULT zelkorw_encrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                               const char *input, const char *output, stringlist *recipients,
                               const char *passphrase, int sign, int armor);
/* 1037: bsdtar packs files (of basedir) into a tar stream that gpg
 * encrypts into output; the embedded name is the first item's name with
 * ".tar" in place of its extension.  Cancel ends bsdtar. */
ZK_API HRESULT zelkorw_tarencrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *basedir, stringlist *files, const char *output,
                                  stringlist *recipients, const char *passphrase, int sign, int armor);
/* 1038: 7-Zip makes a zip archive of files, with password when not empty. */
ZK_API HRESULT zelkorw_zipencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password);
/* 1039: 7-Zip makes an archive of files in mode 0..5 (ZELKOR_7Z_*). */
ZK_API HRESULT zelkorw_7zencrypt(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                 const char *archive, const char *password, int mode);
/* 1040: bsdtar packs files into archive (created or emptied) with
 * compression 0 none, 1 gzip, 2 bzip2. */
ZK_API HRESULT zelkorw_tar(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                           const char *archive, int compression);
/* 1041: 7-Zip makes a self-extracting 7z archive of files. */
ZK_API HRESULT zelkorw_encryptsfx(zelkorw_handle *h, void *owner, const char *basedir, stringlist *files,
                                  const char *archive, const char *password);
/* 1042: gpg decrypts input (signatures not checked) into output. */
ZK_API HRESULT zelkorw_decrypt(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                               const char *passphrase, const char *input, const char *output);
/* 1043: gpg decrypts input into a tar stream that bsdtar unpacks into
 * the folder outdir; overwrite 0 keeps existing files.  Cancel ends gpg. */
ZK_API HRESULT zelkorw_decrypttar(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  const char *passphrase, const char *input, const char *outdir,
                                  int overwrite);
/* 1044: 7-Zip extracts archive into outdir (password null: none). */
ZK_API HRESULT zelkorw_7zdecrypt(zelkorw_handle *h, void *owner, const char *password, const char *archive,
                                 const char *outdir, int overwrite);
/* 1045: bsdtar unpacks archive into outdir; compression is accepted and
 * not used (bsdtar recognises it).  No closing line; an archive that
 * cannot be opened leaves the window empty. */
ZK_API HRESULT zelkorw_untar(zelkorw_handle *h, void *owner, const char *archive, const char *outdir,
                             int compression, int overwrite);
/* 1046: 7-Zip extracts the single stream of archive into output. */
ZK_API HRESULT zelkorw_7zgunzip(zelkorw_handle *h, void *owner, const char *archive, const char *output);
/* 1047: gpg imports the keys of keyfile; reserved is ignored. */
ZK_API HRESULT zelkorw_import(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *keyfile);
/* 1048: gpg exports the public key named key into output; "Key Exported"
 * only when a key was written (gpg ends with 0 also for a key it does not
 * have), otherwise the output stays as it was. */
ZK_API HRESULT zelkorw_export(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *key, const char *output, int armor);
/* 1049: gpg deletes the public key named key; reserved is ignored. */
ZK_API HRESULT zelkorw_delete(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              int reserved, const char *key);
/* 1050: gpg writes a detached signature of input into sigfile. */
ZK_API HRESULT zelkorw_detach_sign(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                   const char *input, const char *sigfile, const char *passphrase, int armor);
/* 1051: gpg verifies the detached signature sigfile over signedfile. */
ZK_API HRESULT zelkorw_verify(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                              const char *signedfile, const char *sigfile, const char *passphrase);
/* 1052: gpg wraps input in ASCII armour (enarmor non-zero) or removes it,
 * into output. */
ZK_API HRESULT zelkorw_armor(zelkorw_handle *h, void *owner, const char *input, const char *output,
                             int enarmor);

ZK_END_DECLS

#endif
