// The language of the windowed programs: the setting Language (empty:
// the locale's) handed to the engine, and Qt's own translations for it.
#ifndef CORVELLA_LANGUAGE_H
#define CORVELLA_LANGUAGE_H

#include <string>

#include "appcommon/program_folder.h"

namespace corvella {

// Reads Language from section of the settings file ini in at and chooses
// the language with it (see choose_language).
void choose_language(const zk::app::Locations &at, const char *ini, const char *section);
// Chooses the language of every text for setting ("ja", "en", or empty to
// follow the locale): the engine's, and the program's translators and
// Qt's own for it installed into the application, which must exist
// (zk::app::use_translations).  Returns "ja" or "en".
std::string choose_language(const std::string &setting);
// True when Qt's own translations for the language in use were loaded.
bool qt_translations_loaded();

}  // namespace corvella

#endif  // CORVELLA_LANGUAGE_H
