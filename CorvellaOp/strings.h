// The option editor's string table: its texts by id in Japanese and in
// English; the language chosen at start-up picks one.
#ifndef ZK_CORVELLAOP_STRINGS_H
#define ZK_CORVELLAOP_STRINGS_H

#include <QString>

namespace zk::op {

enum StringId {
  kStrTitle = 1,           // the dialog's title
  kStrDebugLog = 2,        // check box 1000
  kStrOk = 3,              // button 1
  kStrCancel = 4,          // button 2
  kStrCloseCorvella = 5,   // the main program runs
  kStrErrorCaption = 6,    // caption of the editor's own messages
};

// Chooses the table's language for setting ("ja", "en", or empty to follow
// the locale, as the main program chooses it), installs the translators
// of that language (Qt's own for Japanese, the editor's for English) when
// the application exists, and returns "ja" or "en".  Until a choice is
// made the locale decides.
const char *choose_language(const char *setting);
// The text of id in the language chosen: Japanese from the table (its
// English fallback when the table lacks it), or under English its
// translation (the fallback until the translators are in place).
QString text(StringId id);
// The English fallback of id alone.
QString fallback(StringId id);

}  // namespace zk::op

#endif
