/*
 * gpg jobs: one builder per gpg action, each fixing its exact argument
 * list, starting gpg and attaching a status collector.
 *
 * gpg never asks the user anything: every list carries the option group
 * "--cipher-algo=aes256 --batch --no-tty --yes --always-trust".  A
 * passphrase travels through a pipe of its own ("--passphrase-fd"), never
 * on the command line; the status lines through another ("--status-fd").
 * Operands (file names, keys) follow "--", so that no name is ever taken
 * for an option.  gpg 1.4 gets the lists as they stand; gpg 2.x gets the
 * few additions it needs to behave the same, decided once per gpg path
 * from "gpg --version" (zelkor_gpg_dialect):
 *   - "--pinentry-mode=loopback" where a passphrase is given and
 *     "--pinentry-mode=error" where none is, on every job that may need
 *     one (encrypt, decrypt, list-only decrypt, sign, verify), so that
 *     gpg-agent never asks the user;
 *   - "--disable-dirmngr" on the jobs that may look keys up (encrypt,
 *     decrypt, list-only decrypt, verify): no network;
 *   - before a job that unlocks a secret key (sign, decrypt, encrypt with
 *     sign), gpg-agent forgets its cached passphrases, so that the
 *     passphrase handed over is the one checked; and again once gpg has
 *     ended (at zelkor_gpg_finish, or at zelkor_gpg_release of a job
 *     whose gpg still ran), so that no other process of the user can use
 *     the key without the passphrase.
 * Results differ where gpg 2.x words them differently: a wrong passphrase
 * for a secret key gives "ERROR pkdecrypt_failed" or "FAILURE sign" with
 * error code 11 in the low 16 bits instead of BAD_PASSPHRASE.
 *
 * Recipe:
 *   1. open or create the handles for gpg (zelkor_open_file_inherit_read /
 *      _write, or the child's end of a pipe); INVALID_HANDLE_VALUE gives gpg
 *      the null device;
 *   2. call the builder; on success close your copies of the handles you
 *      gave gpg (CloseHandleClean), so that gpg holds the only ones;
 *   3. move the data (write gpg's input, read its output and error until
 *      end of file);
 *   4. zelkor_gpg_finish; read zelkor_gpg_get_exitcode (0 is success) and
 *      zelkor_gpg_get_statuslist;
 *   5. zelkor_gpg_release.
 * The builders never close the caller's handles, also not on failure.
 * gpg failing is no failure of the builder or of the finish: judge the
 * exit code and the status lines.  Failures are traced with source path
 * zelkor/zelkor_gpg.
 *
 * Common parameters: gpg, the program; homedir, the GnuPG home; secring
 * and keyring, lists of secret and public keyring files (null: none);
 * no_default_keyring, normally 0; passphrase, null when none is given
 * (one holding a carriage return or line feed is refused with
 * ZK_E_INVALIDARG, traced, before anything starts: gpg would read it only
 * up to the line feed);
 * out, the address of a null job pointer, which receives the job on
 * success and stays null on failure.
 */
#ifndef ZELKORW_ZELKOR_GPG_H
#define ZELKORW_ZELKOR_GPG_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

typedef struct zelkor_gpg zelkor_gpg;

/* Encrypts standard input to standard output: to the recipients when the
 * list holds any ("--encrypt"), else with the passphrase ("--symmetric");
 * also signs with sign, armours with armor, and stores set_filename (null:
 * none) as the literal data's name. */
ZK_API HRESULT zelkor_gpg_create_encrypt(const char *gpg, const char *homedir, stringlist *secring,
                                         stringlist *keyring, int no_default_keyring,
                                         stringlist *recipients, const char *passphrase, int sign,
                                         int armor, const char *set_filename, HANDLE hstdin,
                                         HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out);
/* Decrypts standard input to standard output, verifying signatures unless
 * skip_verify. */
ZK_API HRESULT zelkor_gpg_create_decrypt(const char *gpg, const char *homedir, stringlist *secring,
                                         stringlist *keyring, int no_default_keyring, int skip_verify,
                                         const char *passphrase, HANDLE hstdin, HANDLE hstdout,
                                         HANDLE hstderr, zelkor_gpg **out);
/* Lists the recipients of the encrypted standard input (ENC_TO lines)
 * without decrypting it. */
ZK_API HRESULT zelkor_gpg_create_decrypt_listonly(const char *gpg, const char *homedir,
                                                  stringlist *secring, stringlist *keyring,
                                                  int no_default_keyring, const char *passphrase,
                                                  HANDLE hstdin, HANDLE hstdout, HANDLE hstderr,
                                                  zelkor_gpg **out);
/* Imports the keys of standard input. */
ZK_API HRESULT zelkor_gpg_create_import(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring, HANDLE hstdin,
                                        HANDLE hstderr, zelkor_gpg **out);
/* Exports the public key named by key to standard output, armoured with armor. */
ZK_API HRESULT zelkor_gpg_create_export(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring, const char *key,
                                        int armor, HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out);
/* Deletes the public key named by key (gpg refuses while its secret key
 * is present). */
ZK_API HRESULT zelkor_gpg_create_deletekey(const char *gpg, const char *homedir, stringlist *secring,
                                           stringlist *keyring, int no_default_keyring,
                                           const char *key, HANDLE hstderr, zelkor_gpg **out);
/* Signs standard input to standard output with the default secret key:
 * a detached signature with detach, armoured with armor. */
ZK_API HRESULT zelkor_gpg_create_sign(const char *gpg, const char *homedir, stringlist *secring,
                                      stringlist *keyring, int no_default_keyring,
                                      const char *passphrase, int armor, int detach, HANDLE hstdin,
                                      HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out);
/* Verifies the signature in file.  With a standard input, file is a
 * detached signature over the data read from it ("-" follows file, since
 * gpg in batch mode reads a detached signature's data from standard input
 * only when so told); without one (INVALID_HANDLE_VALUE), file is a signed
 * message. */
ZK_API HRESULT zelkor_gpg_create_verify(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, int no_default_keyring,
                                        const char *passphrase, const char *file, HANDLE hstdin,
                                        HANDLE hstderr, zelkor_gpg **out);
/* Wraps standard input in ASCII armour (enarmor non-zero) or removes it. */
ZK_API HRESULT zelkor_gpg_create_armor(const char *gpg, const char *homedir, int enarmor, HANDLE hstdin,
                                       HANDLE hstdout, HANDLE hstderr, zelkor_gpg **out);

/* Waits for gpg, then for the status reader.  0; a failed wait's error
 * (traced); or HRESULT_FROM_WIN32 of the reader's error (untraced; the
 * reader traced it). */
ZK_API HRESULT zelkor_gpg_finish(zelkor_gpg *job);
/* gpg's exit code after zelkor_gpg_finish; 0 is success.  0xFFFFFFFF when
 * gpg was killed. */
ZK_API uint32_t zelkor_gpg_get_exitcode(const zelkor_gpg *job);
/* gpg's process handle while it runs (for Cancel: cmdez_terminate_process);
 * INVALID_HANDLE_VALUE after zelkor_gpg_finish. */
ZK_API HANDLE zelkor_gpg_get_process_handle(const zelkor_gpg *job);
/* The status lines in arrival order, owned by the job; valid only after
 * zelkor_gpg_finish returned 0. */
ZK_API stringlist *zelkor_gpg_get_statuslist(const zelkor_gpg *job);
/* The command line gpg was started with (passphrase never in it); owned
 * by the job. */
ZK_API const char *zelkor_gpg_get_cmdline(zelkor_gpg *job);
/* Releases the job and sets *job to null; null is accepted.  A gpg still
 * running is killed and reaped first and its status reader joined, so a
 * job may be released at any point after its builder succeeded. */
ZK_API HRESULT zelkor_gpg_release(zelkor_gpg **job);

/* The major version of the gpg at path as the builders treat it: 2 for
 * gpg 2.x, 1 for gpg 1.4 (also for a program that cannot be asked).
 * Asked once per path ("--version") and remembered; any thread. */
ZK_API int zelkor_gpg_dialect(const char *gpg);
/* For gpg 2.x: makes the gpg-agent of homedir forget the passphrases it
 * has cached, so that the next passphrase handed over is checked again
 * (the builders do this before every job that unlocks a secret key).
 * 1 when done or not needed (gpg 1.4), 0 when it could not be done. */
ZK_API int zelkor_gpg_forget_passphrases(const char *gpg, const char *homedir);

/* Opens an existing file for reading, for a child's standard handle.  *h
 * receives it, or INVALID_HANDLE_VALUE with the system error as result
 * (untraced). */
ZK_API HRESULT zelkor_open_file_inherit_read(HANDLE *h, const char *path);
/* Creates or empties a file for writing, for a child's standard handle. */
ZK_API HRESULT zelkor_open_file_inherit_write(HANDLE *h, const char *path);

ZK_END_DECLS

#endif
