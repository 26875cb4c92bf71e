/*
 * Memory, bounded string primitives, comparison, decimal conversion,
 * separated values and the error trace.
 *
 * Texts are terminated byte strings in the locale's character set; lengths
 * and capacities count bytes.  "cap" is the capacity of a destination,
 * terminator included.  A bounded copy never writes past cap: a result
 * that does not fit is cut, terminated and reported with
 * ZK_E_INSUFFICIENT_BUFFER.
 *
 * Failure reporting: a failing site calls DebugError(0, code, file, line)
 * once and returns the code; every caller that passes a failure on traces
 * it again.  The first report after arming is shown in a message box
 * (through the handlers of zelkorw/platform.h) and starts the debug log;
 * later reports of the chain add "Error Trace file:line" lines to the log.
 * With a handler of boxes with detailed text installed, the box says the
 * failure as a sentence (DebugErrorSay's, or the engine's wording of the
 * code) and keeps the trace text with its position as its details; a
 * plain handler is given the trace text.
 */
#ifndef ZELKORW_UTIL_H
#define ZELKORW_UTIL_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

/* A zero-filled block of size bytes, or null with last error ERROR_OUTOFMEMORY. */
ZK_API void *util_malloc(size_t size);
/* Releases a block of util_malloc; null is ignored. */
ZK_API void util_free(void *block);

/* Length of s, or -1 when it is limit or more; limit -1 means none. */
ZK_API int32_t util_strlen(const char *s, int32_t limit);
/* StringCchCopyA: 0, ZK_E_INSUFFICIENT_BUFFER (cut) or ZK_E_INVALIDARG. */
ZK_API HRESULT util_strcpy(char *dst, int32_t cap, const char *src);
/* StringCchCopyNA: copies at most n characters of src. */
ZK_API HRESULT util_strncpy(char *dst, int32_t cap, const char *src, int32_t n);
/* StringCchCatA: appends src after the terminator dst holds within cap. */
ZK_API HRESULT util_strcat(char *dst, int32_t cap, const char *src);
/* A util_malloc copy of s; null when short of memory or s has 65535+ chars. */
ZK_API char *util_strdup(const char *s);
/* A block of n + 2 bytes holding at most n characters of s, terminated. */
ZK_API char *util_strndup(const char *s, int32_t n);
/* First byte equal to c; bytes 0x80..0xFF and 0 are never found. */
ZK_API char *util_strchr(const char *s, int c);

/* Locale order, -1/0/+1; only identical texts give 0 (byte order breaks ties). */
ZK_API int util_strcmp(const char *a, const char *b);
/* As util_strcmp, ignoring case. */
ZK_API int util_stricmp(const char *a, const char *b);
/* At most the first n characters of each. */
ZK_API int util_strncmp(const char *a, const char *b, int32_t n);
/* At most the first n characters of each, ignoring case. */
ZK_API int util_strnicmp(const char *a, const char *b, int32_t n);
/* 0 when s begins with p. */
ZK_API int util_strncmpl(const char *p, const char *s);

/* Decimal digits of value (>= 0) into buf; empty text and
 * ERROR_ARITHMETIC_OVERFLOW when more than digits are needed. Returns buf. */
ZK_API char *util_itoa(int32_t value, char *buf, int32_t digits);
/* Optional "-" and decimal digits; 0 and ERROR_ARITHMETIC_OVERFLOW when a
 * value above 107374182 would take a further digit. */
ZK_API int32_t util_atoi(const char *s);

/* Start of field k of s split by sep, or the terminator when s has fewer
 * than k separators. */
ZK_API const char *sv_pos(const char *s, char sep, int32_t k);
/* Copies field k into out: 0, ZK_E_INSUFFICIENT_BUFFER (cut) or
 * ZK_E_INVALID_DATA (no such field; out untouched). */
ZK_API HRESULT sv_get(const char *s, char sep, int32_t k, char *out, int32_t cap);
/* 1 when field k equals text exactly, else 0. */
ZK_API int sv_cmp(const char *s, char sep, int32_t k, const char *text);

/* Sets the debug-log path ("" switches the log off) and clears the
 * reported flag; an open log stays open. */
ZK_API void InitDebugError(const char *path);
/* Clears the reported flag and closes the log, so the next failure starts
 * a new log and shows a new box. */
ZK_API void ResetDebugError(void);
/* Reports one failure at file:line (file relative to the source root,
 * without extension).  Safe from any thread. */
ZK_API int DebugError(void *owner, HRESULT code, const char *file, int line);
/* As DebugError, with sentence (null: the engine's wording of code) as the
 * line the user reads: a box with detailed text shows it as its message
 * and the trace text as its details. */
ZK_API int DebugErrorSay(void *owner, HRESULT code, const char *sentence, const char *file, int line);

/* Adds the line text to the debug log when one is set, without showing a
 * box or starting a new log: a note of something done, not a failure. */
ZK_API void util_trace_note(const char *text);

/* The calling thread's last error (a Win32 error number). */
ZK_API uint32_t util_get_last_error(void);
/* Sets the calling thread's last error. */
ZK_API void util_set_last_error(uint32_t error);

ZK_END_DECLS

#endif
