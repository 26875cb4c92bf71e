// The language of the interface, chosen once at start-up.
#include "dialogs/language.h"
#include "dialogs/translation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/language.h"
#include "platform/platform.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace zk::strings {
namespace {

// -1 until a language is chosen; then the Language's value.
std::atomic<int> g_language{-1};

// Both results are string literals, so the pointers the C entries return stay valid for the whole
// run and must not be freed.
const char *name(Language l) { return l == Language::kJapanese ? "ja" : "en"; }

}  // namespace

// Depends on its arguments alone, not on the stored choice. The call is qualified because the
// plain name would find this very function; any answer other than exactly "ja" counts as English.
Language language_of(const char *lc_all, const char *lc_messages, const char *lang, const char *setting) {
  return !std::strcmp(zk::language_of(lc_all, lc_messages, lang, setting), "ja") ? Language::kJapanese
                                                                                 : Language::kEnglish;
}

// A later call replaces the earlier choice.
Language choose_language(const char *setting) {
  Language l = language_of(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"), setting);
  g_language.store(static_cast<int>(l));
  return l;
}

// Until a choice is stored, each call reads the environment again and stores nothing.
Language language() {
  int l = g_language.load();
  if (l < 0) return language_of(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"), nullptr);
  return static_cast<Language>(l);
}

}  // namespace zk::strings

extern "C" {

ZK_API const char *zelkorw_setLanguage(const char *setting) {
  zk::strings::Language language = zk::strings::choose_language(setting);
  // The translations are switched along with the stored language, so the two agree.
  zk::strings::use_translations(language);
  return zk::strings::name(language);
}

ZK_API const char *zelkorw_language(void) { return zk::strings::name(zk::strings::language()); }

// Only answers for the given values; the language in use stays untouched.
ZK_API const char *zelkorw_languageOf(const char *lc_all, const char *lc_messages, const char *lang,
                                      const char *setting) {
  return zk::strings::name(zk::strings::language_of(lc_all, lc_messages, lang, setting));
}

}  // extern "C"
