#include "appui/language.h"

#include <QString>

#include <cstdlib>

#include "appcommon/translations.h"
#include "zelkorw.h"

namespace corvella {

void choose_language(const zk::app::Locations &at, const char *ini, const char *section) {
  std::optional<std::string> setting = at.read_string(ini, section, "Language", "");
  choose_language(setting ? *setting : std::string());
}

std::string choose_language(const std::string &setting) {
  // The program's translators first: the engine then finds Qt's own
  // texts loaded and loads no second copy.
  std::string language = zelkorw_languageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                                            setting.c_str());
  zk::app::use_translations(QString::fromStdString(language));
  zelkorw_setLanguage(setting.c_str());
  return language;
}

bool qt_translations_loaded() { return zk::app::qt_translation_loaded(); }

}  // namespace corvella
