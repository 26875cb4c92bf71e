/*
 * Text and path helpers: line-end conversion, code-page conversion,
 * folder creation, extensions, the inside-a-folder test and the escape
 * decoders of gpg (percent) and bsdtar (backslash).  New texts come from
 * util_malloc; release them with util_free.
 */
#ifndef ZELKORW_TEXT_H
#define ZELKORW_TEXT_H

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

ZK_BEGIN_DECLS

/* "--" followed by text; null when text has 65533+ characters. */
ZK_API char *push_dh(const char *text);
/* A CR before every LF that does not follow a CR. */
ZK_API HRESULT util_lftocrlf(const char *text, char **out);
/* Locale character set to UTF-8; invalid input is replaced, never refused. */
ZK_API HRESULT util_sjistoutf8(const char *text, char **out);
/* UTF-8 to the locale character set. */
ZK_API HRESULT util_utf8tosjis(const char *text, char **out);
/* Creates path and every missing folder above it (untraced). */
ZK_API HRESULT util_createfolder(const char *path);
/* As util_createfolder, for a folder that holds secrets (a GnuPG home):
 * the last level is made with mode 0700; an existing folder of the user's
 * own with group or other bits is tightened to 0700 and the change noted
 * in the debug log (util_trace_note).  Untraced. */
ZK_API HRESULT util_createprivatefolder(const char *path);
/* The last "." after the first byte, or the terminator. */
ZK_API const char *util_pathfindextension(const char *path);
/* *included = 1 when path lies below one of the folders of filelist. */
ZK_API HRESULT util_is_file_included_in_a_folder(const char *path, const target_filelist *filelist,
                                                 int *included);
/* Decodes gpg's %XX escapes of src into dst (as large as src); a bad
 * escape ends the output. */
ZK_API void unescapePercent(const char *src, char *dst);
/* Decodes bsdtar's backslash escapes in place and trims the text. */
ZK_API void unescapeTarMessage(char *text);

ZK_END_DECLS

#endif
