// The language rule over the locale's variables and the setting.
#include "platform/language.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace zk {
namespace {

// Picks "ja" or "en" from an explicit setting first and the locale variables after it, counting
// null and empty strings alike as absent.
bool set(const char *s) { return s && *s; }

}  // namespace

const char *language_of(const char *lc_all, const char *lc_messages, const char *lang, const char *setting) {
  if (set(setting) && !strcasecmp(setting, "ja")) return "ja";
  if (set(setting) && !strcasecmp(setting, "en")) return "en";
  // The first non-empty value decides alone: LC_ALL "C" with LANG "ja_JP.UTF-8" gives "en".
  for (const char *value : {lc_all, lc_messages, lang})
    if (set(value)) return !std::strncmp(value, "ja", 2) ? "ja" : "en";
  return "en";
}

const char *language_of_environment(const char *setting) {
  return language_of(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"), setting);
}

}  // namespace zk
