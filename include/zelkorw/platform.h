/*
 * Hooks of the platform layer that callers and tests set.
 */
#ifndef ZELKORW_PLATFORM_H
#define ZELKORW_PLATFORM_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

#define ZK_MB_OK 0x0u
#define ZK_MB_OKCANCEL 0x1u
#define ZK_MB_YESNOCANCEL 0x3u
#define ZK_MB_YESNO 0x4u
#define ZK_MB_ICONERROR 0x10u
#define ZK_MB_ICONQUESTION 0x20u
#define ZK_MB_ICONWARNING 0x30u
#define ZK_MB_ICONINFORMATION 0x40u

#define ZK_IDOK 1
#define ZK_IDCANCEL 2
#define ZK_IDYES 6
#define ZK_IDNO 7

/* Shows a message box and returns the button pressed (ZK_IDOK ...). */
typedef int (*zk_message_box_fn)(void *context, const char *text, const char *caption,
                                 unsigned int type);

/* Installs the message-box handler; null restores the default, which
 * writes caption and text to standard error and answers ZK_IDOK. */
ZK_API void zelkorw_set_message_box(zk_message_box_fn fn, void *context);
/* Shows a message box through the installed handler (MessageBoxA). */
ZK_API int zelkorw_message_box(const char *text, const char *caption, unsigned int type);

/* Shows a message box whose detailed text, shown on request, is details
 * (the error trace's positions, for instance). */
typedef int (*zk_message_box_details_fn)(void *context, const char *text, const char *details,
                                         const char *caption, unsigned int type);
/* Installs the handler of boxes with detailed text; null removes it, and
 * such boxes then go to the plain handler with their text alone (the error
 * trace gives a plain handler its classic text with the position). */
ZK_API void zelkorw_set_message_box_details(zk_message_box_details_fn fn, void *context);
/* Shows a box with detailed text through the installed handlers. */
ZK_API int zelkorw_message_box_details(const char *text, const char *details, const char *caption,
                                       unsigned int type);

/* Test hook: treat the locale's character set as charset ("SHIFT_JIS",
 * "UTF-8"); null returns to the locale's own. */
ZK_API void zelkorw_force_codepage(const char *charset);
/* The character set the engine treats as the ANSI code page. */
ZK_API const char *zelkorw_codepage(void);
/* Length in bytes of the character that starts at s (1 for a lone byte,
 * 0 at the terminator), by the engine's code page. */
ZK_API int zelkorw_char_len(const char *s);

ZK_END_DECLS

#endif
