/*
 * Pipes, handle closing, the line writer and the buffered line reader.
 *
 * Every descriptor is close-on-exec; the child's end of a pipe reaches a
 * child only when the command runner is told to hand it over.  The parent
 * closes its copy of a child end right after the start, so that end of
 * input depends only on the children.
 *
 * Reader recipe: CreateReadFileBuff on the parent's end; while
 * !fEofFileLine, ReadFileLine and handle the line; DetatchReadFileLine,
 * CloseHandleClean on the handle, ReleaseReadFileBuff.  A line ends at LF,
 * CR LF, a lone CR or a run of CRs; a terminated last line is followed by
 * one empty line; a broken pipe is end of input, never an error.
 */
#ifndef ZELKORW_READFILE_H
#define ZELKORW_READFILE_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

typedef struct ReadFileBuff ReadFileBuff;

/* A pipe the parent writes (*parent_write) and a child reads (*child_read).
 * 0 or the system error (untraced); on failure both are INVALID_HANDLE_VALUE. */
ZK_API HRESULT util_create_write_pipe(HANDLE *parent_write, HANDLE *child_read);
/* A pipe a child writes (*child_write) and the parent reads (*parent_read). */
ZK_API HRESULT util_create_read_pipe(HANDLE *parent_read, HANDLE *child_write);
/* Closes *h and sets it to INVALID_HANDLE_VALUE; 0 for an unset variable;
 * on failure *h is unchanged and the system error returned. */
ZK_API HRESULT CloseHandleClean(HANDLE *h);
/* Writes text and one "\n"; the failing write's error is traced. */
ZK_API HRESULT WriteFileLine1(HANDLE h, const char *text);

/* A new reader on h (not owned). */
ZK_API HRESULT CreateReadFileBuff(ReadFileBuff **r, HANDLE h);
/* Frees the reader, sets *r to null; the handle stays open. */
ZK_API HRESULT ReleaseReadFileBuff(ReadFileBuff **r);
/* Rebinds the reader to h and clears its state. */
ZK_API HRESULT AttachReadFileLine(ReadFileBuff *r, HANDLE h);
/* Unbinds the handle; only at end of input, else ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT DetatchReadFileLine(ReadFileBuff *r);
/* Non-zero at end of input. */
ZK_API int fEofFileLine(const ReadFileBuff *r);
/* The next line into line (cap bytes with terminator): 0, ZK_E_HANDLE_EOF
 * at end of input, or the system error of a failed read. */
ZK_API HRESULT ReadFileLine(ReadFileBuff *r, char *line, int32_t cap);
/* *empty = 1 when nothing is buffered or waiting in the pipe. */
ZK_API HRESULT testFileBuffEmpty(ReadFileBuff *r, int *empty);
/* The handle the reader is bound to. */
ZK_API HANDLE ReadFileBuff_get_handle(const ReadFileBuff *r);
/* Non-zero when the bytes read and not yet taken hold a whole line: the
 * next ReadFileLine returns it without reading the handle. */
ZK_API int ReadFileBuff_has_line(const ReadFileBuff *r);

ZK_END_DECLS

#endif
