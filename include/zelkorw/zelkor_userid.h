/*
 * User-ID rules: the checks the key dialogs apply to a new user ID's
 * name, e-mail address and comment, and the splitters that take an
 * existing user ID "Name (comment) <address>" apart again.
 *
 * Every text is in the engine's code page (a double-byte character counts
 * as two bytes) and is checked before any conversion to UTF-8.  All six
 * functions are pure string functions, safe on any thread, and trace
 * nothing: a splitter's failure is an answer the caller decides about.
 *
 * Validators return 0 when the text is acceptable, 1 for a length or
 * structure fault, 2 for a forbidden character; callers only tell zero
 * from non-zero.
 *
 * Splitters write into out (size bytes, terminator included) and always
 * start by storing the empty text there.  Results: 0; ZK_E_INVALID_DATA
 * when the user ID is not of the expected form; ZK_E_INVALIDARG when size
 * is 0 (out untouched), or when the part between its delimiters holds
 * only blanks; ZK_E_INSUFFICIENT_BUFFER when the part was cut to fit (at a
 * character boundary).
 */
#ifndef ZELKORW_ZELKOR_USERID_H
#define ZELKORW_ZELKOR_USERID_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

/* Name: 1 when shorter than 5 bytes; 2 when it starts with an ASCII digit
 * or holds "(", ")", "<" or ">"; else 0. */
ZK_API int ValidateNameForGpg(const char *name);
/* E-mail address: 1 when empty, starting with "@", ending in "@" or ".",
 * holding "..", or not exactly one "@"; then the first character outside
 * ASCII letters, digits and "@.+-_" decides: 2 for a non-ASCII one, 1 for
 * any other; else 0. */
ZK_API int ValidateEmailForGpg(const char *email);
/* Comment: 2 when it holds "(" or ")", else 0 (an empty comment is valid). */
ZK_API int ValidateCommentForGpg(const char *comment);

/* The name: the text before the first "(" or "<" without the blanks
 * around it; empty (success) when the user ID has neither delimiter;
 * ZK_E_INVALID_DATA when only blanks stand before the delimiter. */
ZK_API HRESULT GetNameFromGpgId(const char *userid, char *out, int32_t size);
/* The e-mail address: the text between "<" and the next ">" without
 * blanks at its ends (no ">": ZK_E_INVALID_DATA); without "<" the whole
 * user ID trimmed of blanks (empty or all blanks: ZK_E_INVALID_DATA). */
ZK_API HRESULT GetEmailFromGpgId(const char *userid, char *out, int32_t size);
/* The comment: the text between the first "(" and the next ")" without
 * blanks at its ends (no ")": ZK_E_INVALID_DATA); empty (success) when the
 * user ID has no "(". */
ZK_API HRESULT GetCommentFromGpgId(const char *userid, char *out, int32_t size);

ZK_END_DECLS

#endif
