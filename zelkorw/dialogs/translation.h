// The engine's English texts through Qt's translation system: the
// sources (the string table's texts and the forms') are the Japanese
// texts, and the English interface installs the engine's translator
// (zelkorw_en.qm, built into the library) into the application.  The
// Japanese interface installs none of the engine's, so every text is its
// source, but Qt's own Japanese texts (qtbase_ja) when the program has not
// loaded them: the buttons of the engine's message boxes and file dialogs
// then match the rest.
#ifndef ZK_ZELKORW_DIALOGS_TRANSLATION_H
#define ZK_ZELKORW_DIALOGS_TRANSLATION_H

#include <QString>

#include "dialogs/language.h"

namespace zk::strings {

// Installs the engine's translators for language into the application
// (English: the engine's texts; Japanese: Qt's own unless loaded), in
// place of those of the other language.  Does nothing without an
// application or off its thread.
void use_translations(Language language);
// Installs the translators of the language in use unless they are in
// place; called before a window is built and when a text is loaded.  Same limits as use_translations.
void ensure_translations();
// True when the engine's English translator is installed.
bool translations_installed();
// source (told apart by disambiguation, which may be null) translated in
// context, or a null string when there is no translation (no
// application, no translator, or an unfinished entry).
QString translated(const char *context, const char *source, const char *disambiguation = nullptr);

}  // namespace zk::strings

#endif
