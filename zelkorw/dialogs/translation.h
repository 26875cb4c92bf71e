// The engine's English texts through Qt's translation system: the
// sources (the string table's texts and the forms') are the Japanese
// texts, and the English interface installs the engine's translator
// (zelkorw_en.qm, built into the library) into the application.  The
// Japanese interface installs none, so every text is its source.
#ifndef ZK_ZELKORW_DIALOGS_TRANSLATION_H
#define ZK_ZELKORW_DIALOGS_TRANSLATION_H

#include <QString>

#include "dialogs/language.h"

namespace zk::strings {

// Installs the engine's translator for language into the application
// (English) or removes it (Japanese).  Does nothing without an
// application or off its thread.
void use_translations(Language language);
// Installs the translator of the language in use unless it is in place;
// called before a window is built.  Same limits as use_translations.
void ensure_translations();
// True when the engine's translator is installed into the application.
bool translations_installed();
// source (told apart by disambiguation, which may be null) translated in
// context, or a null string when there is no translation (no
// application, no translator, or an unfinished entry).
QString translated(const char *context, const char *source, const char *disambiguation = nullptr);

}  // namespace zk::strings

#endif
