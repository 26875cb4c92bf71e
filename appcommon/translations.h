// The programs' translators: the texts of the programs (and of the
// libraries they share) are Japanese in the sources; for another language
// the translations built into the program under ":/i18n/" are installed,
// and Qt's own for every language but English.
#ifndef ZK_APPCOMMON_TRANSLATIONS_H
#define ZK_APPCOMMON_TRANSLATIONS_H

#include <QString>

namespace zk::app {

// Installs the translators of language ("ja", "en") into the
// application, which must exist, replacing those installed before: every
// ":/i18n/*_<language>.qm" built into the program (none for "ja": the
// sources are Japanese) and Qt's qtbase_<language> (none for "en").
void use_translations(const QString &language);
// True when Qt's own translation for the language in use was loaded.
bool qt_translation_loaded();
// The number of the program's own translators installed.
int program_translations_loaded();
// source (UTF-8, marked with QT_TRANSLATE_NOOP in context) as the
// translators installed give it, or fallback when none translates it (no
// application, no translator, an unfinished entry).
QString translated_or(const char *context, const char *source, const char *fallback);

}  // namespace zk::app

#endif
