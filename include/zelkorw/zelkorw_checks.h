/*
 * The checks an operation makes before any child starts, for callers that
 * want to refuse early: an input that is not a regular file, an output
 * that would destroy an input or follow a link the system would not let
 * this user follow, a name too long for the system, a secret that cannot
 * be handed over.  Nothing is created or changed.
 *
 * Each zelkorw_check_ function sets *line (which must be null) to a
 * util_malloc copy of the line the progress window shows when the
 * operation must not start ("...\n", English, naming the path as given),
 * or leaves it null when the operation may start.  0; ZK_E_INVALIDARG
 * for a null line or a *line not null; ZK_E_OUTOFMEMORY.
 */
#ifndef ZELKORW_ZELKORW_CHECKS_H
#define ZELKORW_ZELKORW_CHECKS_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

/* path, where a regular file is to be read: refused when missing or
 * unreadable, a folder, a FIFO, a device, a socket, or too long a name. */
ZK_API HRESULT zelkorw_check_input_file(const char *path, char **line);
/* output, where a file is to be written while the paths of inputs (null:
 * none; a folder stands for everything below it) are read: refused when it
 * is the same file as an input (same device and inode), lies below an
 * input folder once links are resolved, is a folder or not a regular file,
 * is a link pointing nowhere or another user's link in a sticky,
 * world-writable folder, has no folder to go into, or is too long a name.
 * An output that does not exist yet passes. */
ZK_API HRESULT zelkorw_check_output_file(const char *output, const stringlist *inputs, char **line);
/* outdir, an extraction's destination: refused when it is not a folder,
 * a link pointing nowhere or one the shared-folder rule forbids, or too
 * long a name; one that does not exist yet passes.  inputs are accepted
 * and not consulted (extraction is staged inside the destination). */
ZK_API HRESULT zelkorw_check_output_folder(const char *outdir, const stringlist *inputs, char **line);
/* A passphrase or password holding CR or LF is refused; null passes. */
ZK_API HRESULT zelkorw_check_secret(const char *secret, char **line);
/* *paths (which must be null) receives a new list of the selected items
 * as paths: basedir joined with each name of files.  Release it with
 * stringlist_release. */
ZK_API HRESULT zelkorw_selection_paths(const char *basedir, const stringlist *files, stringlist **paths);
/* Opens the regular file path for a child to read (close-on-exec,
 * blocking) without ever blocking: a FIFO or device is never opened.
 * *h receives the descriptor (close it with CloseHandleClean), or
 * INVALID_HANDLE_VALUE with HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)
 * for a file that is not regular, or the failed call's error.  Traced. */
ZK_API HRESULT zelkorw_open_regular_input(const char *path, HANDLE *h);

ZK_END_DECLS

#endif
