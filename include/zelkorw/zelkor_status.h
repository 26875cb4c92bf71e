/*
 * gpg's status-line protocol: classifying a status line, waiting for a
 * prompt, and the status collector every gpg job carries.
 *
 * A status line is "[GNUPG:]", one blank, a keyword and the keyword's
 * arguments, separated by single blanks.  A line is judged only by its
 * first two fields: anything else in it (a user ID that contains the text
 * "[GNUPG:] GOODSIG", percent escapes) is data of that line, never a
 * second status line.  Split the line into fields first, decode the
 * arguments afterwards (unescapePercent).
 *
 * Collector recipe (the gpg job builders follow it):
 *   1. zelkor_status_create; hand zelkor_status_get_write_handle to the
 *      child with cmdez_pass_handle and name it in "--status-fd";
 *   2. start the child, then zelkor_status_close_write;
 *   3. run zelkor_status_reader on a thread of its own until it returns;
 *   4. read zelkor_status_get_statuslist; zelkor_status_release.
 * The reader alone touches the list until it has returned.
 */
#ifndef ZELKORW_ZELKOR_STATUS_H
#define ZELKORW_ZELKOR_STATUS_H

#include "zelkorw/base.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

/* Status codes: the keywords in alphabetical order, an underscore sorting
 * before every letter; ZELKOR_STATUS_UNKNOWN for every other line. */
enum {
  ZELKOR_STATUS_ALREADY_SIGNED = 1,
  ZELKOR_STATUS_ATTRIBUTE = 2,
  ZELKOR_STATUS_BACKUP_KEY_CREATED = 3,
  ZELKOR_STATUS_BAD_PASSPHRASE = 4,
  ZELKOR_STATUS_BADARMOR = 5,
  ZELKOR_STATUS_BADSIG = 6,
  ZELKOR_STATUS_BEGIN_DECRYPTION = 7,
  ZELKOR_STATUS_BEGIN_ENCRYPTION = 8,
  ZELKOR_STATUS_BEGIN_STREAM = 9,
  ZELKOR_STATUS_CARDCTRL = 10,
  ZELKOR_STATUS_DECRYPTION_FAILED = 11,
  ZELKOR_STATUS_DECRYPTION_OKAY = 12,
  ZELKOR_STATUS_DELETE_PROBLEM = 13,
  ZELKOR_STATUS_ENC_TO = 14,
  ZELKOR_STATUS_END_DECRYPTION = 15,
  ZELKOR_STATUS_END_ENCRYPTION = 16,
  ZELKOR_STATUS_END_STREAM = 17,
  ZELKOR_STATUS_ERROR = 18,
  ZELKOR_STATUS_ERRSIG = 19,
  ZELKOR_STATUS_EXPKEYSIG = 20,
  ZELKOR_STATUS_EXPSIG = 21,
  ZELKOR_STATUS_FILE_DONE = 22,
  ZELKOR_STATUS_FILE_START = 23,
  ZELKOR_STATUS_GET_BOOL = 24,
  ZELKOR_STATUS_GET_HIDDEN = 25,
  ZELKOR_STATUS_GET_LINE = 26,
  ZELKOR_STATUS_GOOD_PASSPHRASE = 27,
  ZELKOR_STATUS_GOODSIG = 28,
  ZELKOR_STATUS_GOT_IT = 29,
  ZELKOR_STATUS_IMPORT_CHECK = 30,
  ZELKOR_STATUS_IMPORT_OK = 31,
  ZELKOR_STATUS_IMPORT_PROBLEM = 32,
  ZELKOR_STATUS_IMPORT_RES = 33,
  ZELKOR_STATUS_IMPORTED = 34,
  ZELKOR_STATUS_INV_RECP = 35,
  ZELKOR_STATUS_KEY_CREATED = 36,
  ZELKOR_STATUS_KEY_NOT_CREATED = 37,
  ZELKOR_STATUS_KEYEXPIRED = 38,
  ZELKOR_STATUS_KEYREVOKED = 39,
  ZELKOR_STATUS_MISSING_PASSPHRASE = 40,
  ZELKOR_STATUS_NEED_PASSPHRASE = 41,
  ZELKOR_STATUS_NEED_PASSPHRASE_PIN = 42,
  ZELKOR_STATUS_NEED_PASSPHRASE_SYM = 43,
  ZELKOR_STATUS_NEWSIG = 44,
  ZELKOR_STATUS_NO_PUBKEY = 45,
  ZELKOR_STATUS_NO_RECP = 46,
  ZELKOR_STATUS_NO_SECKEY = 47,
  ZELKOR_STATUS_NODATA = 48,
  ZELKOR_STATUS_NOTATION_DATA = 49,
  ZELKOR_STATUS_NOTATION_NAME = 50,
  ZELKOR_STATUS_PLAINTEXT = 51,
  ZELKOR_STATUS_PLAINTEXT_LENGTH = 52,
  ZELKOR_STATUS_POLICY_URL = 53,
  ZELKOR_STATUS_PROGRESS = 54,
  ZELKOR_STATUS_REVKEYSIG = 55,
  ZELKOR_STATUS_RSA_OR_IDEA = 56,
  ZELKOR_STATUS_SC_OP_FAILURE = 57,
  ZELKOR_STATUS_SC_OP_SUCCESS = 58,
  ZELKOR_STATUS_SESSION_KEY = 59,
  ZELKOR_STATUS_SHM_GET = 60,
  ZELKOR_STATUS_SHM_GET_BOOL = 61,
  ZELKOR_STATUS_SHM_GET_HIDDEN = 62,
  ZELKOR_STATUS_SHM_INFO = 63,
  ZELKOR_STATUS_SIG_CREATED = 64,
  ZELKOR_STATUS_SIG_ID = 65,
  ZELKOR_STATUS_SIG_SUBPACKET = 66,
  ZELKOR_STATUS_SIGEXPIRED = 67,
  ZELKOR_STATUS_TRUNCATED = 68,
  ZELKOR_STATUS_TRUST_FULLY = 69,
  ZELKOR_STATUS_TRUST_MARGINAL = 70,
  ZELKOR_STATUS_TRUST_NEVER = 71,
  ZELKOR_STATUS_TRUST_ULTIMATE = 72,
  ZELKOR_STATUS_TRUST_UNDEFINED = 73,
  ZELKOR_STATUS_UNEXPECTED = 74,
  ZELKOR_STATUS_USERID_HINT = 75,
  ZELKOR_STATUS_VALIDSIG = 76,
  ZELKOR_STATUS_UNKNOWN = 77
};

typedef struct zelkor_status zelkor_status;

/* The status code of line: its first field must be exactly "[GNUPG:]" and
 * its second a keyword of the table (case matters); ZELKOR_STATUS_UNKNOWN
 * (77) otherwise.  Never fails; keeps no state. */
ZK_API int32_t zelkor_interpret_status(const char *line);
/* The keyword of a status code ("NODATA" for 48), or null for a code
 * outside 1..76.  For traces and logs. */
ZK_API const char *zelkor_status_keyword(int32_t code);

/* Reads lines from reader until one begins with expected: 0 with that
 * line in line (cap bytes).  ZK_E_INVALID_DATA, untraced, when gpg asks
 * another question first (a line beginning "[GNUPG:] GET_LINE",
 * "[GNUPG:] GET_HIDDEN" or "[GNUPG:] GET_BOOL") or the stream ends; the
 * reader's error, traced, when a read fails (ZK_E_HANDLE_EOF when the
 * reader was already at end of input).  An expected prompt kind such as
 * "[GNUPG:] GET_LINE" accepts every prompt of that kind. */
ZK_API HRESULT zelkor_ReadFileLine(ReadFileBuff *reader, char *line, int32_t cap, const char *expected);

/* Sets the process-wide status log path (cut to 259 characters; "" or
 * null switches the log off).  Call before any job runs.  Each reader
 * empties the log when it starts and writes every line it reads. */
ZK_API void zelkor_setstatuslog(const char *path);

/* Creates a collector: the status pipe (the parent reads, a child writes)
 * and an empty status list.  *st must be null, else ZK_E_INVALID_FUNCTION.
 * On failure (the pipe's system error, ZK_E_OUTOFMEMORY) nothing stays
 * open and *st is null. */
ZK_API HRESULT zelkor_status_create(zelkor_status **st);
/* The child's end of the status pipe, for "--status-fd" and
 * cmdez_pass_handle; INVALID_HANDLE_VALUE once closed. */
ZK_API HANDLE zelkor_status_get_write_handle(const zelkor_status *st);
/* Closes the parent's copy of the child's end; call right after the
 * child's start.  0, also when already closed. */
ZK_API HRESULT zelkor_status_close_write(zelkor_status *st);
/* The thread routine: reads every line of the status pipe into the list
 * (and the status log) until end of input, then closes the read end.
 * Returns 0, or the Win32 error number of the failure that stopped it
 * (traced on the reader's thread; the list keeps the lines read so far). */
ZK_API uint32_t zelkor_status_reader(zelkor_status *st);
/* The lines read, in arrival order, owned by the collector.  Read it only
 * after the reader has returned. */
ZK_API stringlist *zelkor_status_get_statuslist(const zelkor_status *st);
/* Closes whichever pipe end is still open, frees the list and the
 * collector, sets *st to null; 0, also for null.  Only after the reader
 * has returned (or when none was started). */
ZK_API HRESULT zelkor_status_release(zelkor_status **st);

ZK_END_DECLS

#endif
