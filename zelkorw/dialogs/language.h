// The language of the interface: Japanese or English, chosen from the
// locale's environment or from the programs' setting.
#ifndef ZK_ZELKORW_DIALOGS_LANGUAGE_H
#define ZK_ZELKORW_DIALOGS_LANGUAGE_H

namespace zk::strings {

enum class Language { kJapanese, kEnglish };

// The language for these values (each may be null): setting "ja" or "en"
// decides; otherwise the first of lc_all, lc_messages and lang that is set
// and not empty, Japanese when it starts with "ja", English otherwise
// (English when none is set).
Language language_of(const char *lc_all, const char *lc_messages, const char *lang, const char *setting);
// The language in use: the one chosen last, or the environment's until one
// is chosen.
Language language();
// Chooses the language for setting (null or "" follow the environment).
Language choose_language(const char *setting);
// True when the interface is English.
inline bool english() { return language() == Language::kEnglish; }

}  // namespace zk::strings

#endif
