// The option editor's string table: its texts by id, with an English
// fallback for an id the table lacks.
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

// The text of id from the table, else its English fallback.
QString text(StringId id);
// The English fallback of id alone.
QString fallback(StringId id);

}  // namespace zk::op

#endif
