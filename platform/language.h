// The language of the interface as the locale and a setting choose it:
// one rule for the engine, the windowed programs, the option editor and
// the context menu.
//
//   const char *l = zk::language_of_environment(setting);   // "ja" or "en"
#ifndef ZK_PLATFORM_LANGUAGE_H
#define ZK_PLATFORM_LANGUAGE_H

namespace zk {

// "ja" or "en".  A setting of "ja" or "en" (any case) decides; otherwise
// the first of lc_all, lc_messages and lang that is set and not empty:
// "ja" when it starts with "ja", else "en"; "en" when none is set.  Any
// argument may be null.
const char *language_of(const char *lc_all, const char *lc_messages, const char *lang, const char *setting);

// language_of over the process's LC_ALL, LC_MESSAGES and LANG.
const char *language_of_environment(const char *setting);

}  // namespace zk

#endif
