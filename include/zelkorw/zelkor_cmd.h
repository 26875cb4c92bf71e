/*
 * Archiver and converter jobs: bsdtar, 7-Zip's console program and nkf,
 * each started with its fixed argument list through the command runner.
 *
 * Recipe: call a builder with the tool's path and the standard handles
 * the tool is to use (INVALID_HANDLE_VALUE: the null device); on success
 * the tool is running and *out holds the job, on failure *out is null and
 * nothing runs.  Close your copies of the handles you gave right after
 * the builder returns, move the data through your ends, then
 * zelkor_cmd_finish, zelkor_cmd_get_exitcode (0 means success) and
 * zelkor_cmd_release.  On Cancel end the tool through
 * zelkor_cmd_get_process_handle.  A tool's own failure shows only in its
 * exit code; the builders and zelkor_cmd_finish still return 0.
 *
 * Names and paths reach each tool as plain file names whatever their
 * first character: a name starting with "-" or "@" goes to bsdtar as
 * "./name"; 7-Zip is told not to expand wildcards ("-spd") and to end its
 * switches ("--") before the names, and an archive path starting with "-"
 * or "@" gets "./" in front.  7-Zip is also given "-r-" instead of "-r":
 * with "-r" a plain file name also picks up every file of that name in the
 * subfolders (named folders are added whole either way).  An output folder
 * holding "*" is given as -o"." (7-Zip would put the archive's name in
 * place of the star; the tool runs in that folder anyway).
 *
 * A selection too large for one command line reaches the tool as a list
 * in a sealed in-memory file that the tool opens as /dev/fd/<n>; never a
 * shell, never a file in a folder.  Too large means: one name longer than
 * the system allows for one argument (32 pages with its NUL), or all names
 * (each with its NUL and one pointer) beyond what remains of the limit for
 * a program's arguments and environment (sysconf(_SC_ARG_MAX), at most
 * 6 MiB) once the current environment and a reserve of 32 KiB for the
 * program, its options and paths are taken off.  bsdtar then gets
 * "--null -T /dev/fd/<n>" with every name as given, each ended by a NUL
 * (no "./" needed: bsdtar reads every entry of such a list as a file name,
 * "-C" included).  7-Zip gets "-scsWIN @/dev/fd/<n>" before its "--"; each
 * name stands on a line of its own in double quotes (7-Zip trims blanks
 * around a line and removes one pair of quotes), read in the system's
 * character set as the command line is; a name holding a line feed or a
 * carriage return, which no line can hold, stays an operand after "--"
 * (should those alone not fit, the start fails with the system's error).
 *
 * Passwords never stand on a command line: 7-Zip gets a bare "-p" when
 * creating and reads the password from its standard input, which the
 * builder feeds (one line) from a pipe of its own; when extracting, a
 * non-empty password is fed the same way without any "-p" (7-Zip asks for
 * it only when an entry needs one), and the empty password is the bare
 * "-p".  A password holding a line end cannot be passed that way and gives
 * ZK_E_INVALIDARG.
 *
 * Exit codes measured with the installed tools (7-Zip 26, bsdtar 3.6):
 * 7-Zip ends with 0 on success, 2 for a wrong password, a damaged archive
 * or a zip password outside ASCII (which 7-Zip refuses for zip), and 255
 * when a password is needed but its standard input ends first (so an
 * extraction without password never waits).  bsdtar ends with 0 on
 * success and 1 for an unreadable stream; its listing test also ends with
 * 0 for an empty stream and for a zip or 7z stream, which it reads too.
 *
 * Every failure is traced with source path zelkor/zelkor_gpg, except an
 * out-of-range format, which gives ZK_E_INVALID_DATA untraced.
 */
#ifndef ZELKORW_ZELKOR_CMD_H
#define ZELKORW_ZELKOR_CMD_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

typedef struct zelkor_cmd zelkor_cmd;

/* Tar formats of zelkor_tar_create. */
#define ZELKOR_TAR_PLAIN 0
#define ZELKOR_TAR_GZIP 1
#define ZELKOR_TAR_BZIP2 2

/* Archive formats of zelkor_sevenzip_create. */
#define ZELKOR_7Z_ZIP 0         /* zip, password allowed */
#define ZELKOR_7Z_ZIP_AES256 1  /* zip with AES-256, password allowed */
#define ZELKOR_7Z_7Z 2          /* 7z, password allowed */
#define ZELKOR_7Z_ZIP_PLAIN 3   /* zip, never a password */
#define ZELKOR_7Z_7Z_PLAIN 4    /* 7z, never a password */
#define ZELKOR_7Z_SFX 5         /* self-extracting 7z, password allowed */

/* Waits for the tool and keeps its exit code. */
ZK_API HRESULT zelkor_cmd_finish(zelkor_cmd *job);
/* The tool's exit code after zelkor_cmd_finish; 0 means success. */
ZK_API uint32_t zelkor_cmd_get_exitcode(const zelkor_cmd *job);
/* The tool's process handle while it runs, INVALID_HANDLE_VALUE after. */
ZK_API HANDLE zelkor_cmd_get_process_handle(const zelkor_cmd *job);
/* The command line the tool was started with (owned by the job). */
ZK_API const char *zelkor_cmd_get_cmdline(zelkor_cmd *job);
/* Frees the job (a tool not yet finished is ended) and sets *job to null;
 * null is accepted. */
ZK_API HRESULT zelkor_cmd_release(zelkor_cmd **job);

/* bsdtar writes a tar stream of names (relative to workdir; null: none)
 * to stdout: "-cvf -", "-czvf -" or "-cjvf -" for format 0, 1 or 2,
 * then "--no-read-sparse --no-xattrs --no-acls --no-fflags" (the stream
 * carries no extended attributes, ACLs or file flags); any other format
 * gives ZK_E_INVALID_DATA.  Verbose lines go to stderr. */
ZK_API HRESULT zelkor_tar_create(const char *tar, int format, const char *workdir,
                                 const stringlist *names, HANDLE hstdout, HANDLE hstderr,
                                 zelkor_cmd **out);
/* bsdtar extracts the stream on stdin into workdir: "-xvf -", or
 * "-xkvf -" (existing files kept) when overwrite is 0, then "--no-xattrs
 * --no-acls --no-fflags" (none restored, whoever runs it). */
ZK_API HRESULT zelkor_untar_create(const char *tar, const char *workdir, int overwrite,
                                   HANDLE hstdin, HANDLE hstderr, zelkor_cmd **out);
/* bsdtar lists the stream on stdin ("-tf -") to the null device; exit
 * code 0 when it could read it. */
ZK_API HRESULT zelkor_testtar_create(const char *tar, HANDLE hstdin, HANDLE hstderr,
                                     zelkor_cmd **out);
/* 7-Zip creates archive from names (relative to workdir, not null) in
 * format 0..5 (ZELKOR_7Z_*; others give ZK_E_INVALID_DATA); the password
 * is used when the format allows one and it is neither null nor empty.
 * An existing file at archive is deleted first.  The self-extracting
 * module is 7zCon.sfx beside the real 7-Zip program. */
ZK_API HRESULT zelkor_sevenzip_create(const char *sevenzip, int format, const char *workdir,
                                      const stringlist *names, const char *password,
                                      const char *archive, HANDLE hstderr, zelkor_cmd **out);
/* 7-Zip extracts archive into outdir ("-aoa" overwrites, "-aos" skips
 * existing files); password null: none given. */
ZK_API HRESULT zelkor_unsevenzip_create(const char *sevenzip, const char *archive,
                                        const char *outdir, int overwrite, const char *password,
                                        HANDLE hstderr, zelkor_cmd **out);
/* 7-Zip extracts archive (a single compressed stream) to stdout. */
ZK_API HRESULT zelkor_unsevenzipunzip_create(const char *sevenzip, const char *archive,
                                             HANDLE hstdout, HANDLE hstderr, zelkor_cmd **out);
/* nkf converts stdin from charset ic to oc onto stdout, line ends CR LF. */
ZK_API HRESULT zelkor_nkf_create(const char *nkf, const char *ic, const char *oc, HANDLE hstdin,
                                 HANDLE hstdout, HANDLE hstderr, zelkor_cmd **out);

ZK_END_DECLS

#endif
