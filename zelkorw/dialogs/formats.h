// The output-format table as the file dialogs show it: the filter pair
// list of the engine's callers and the type list of a Qt file dialog.
#ifndef ZK_ZELKORW_DIALOGS_FORMATS_H
#define ZK_ZELKORW_DIALOGS_FORMATS_H

#include <QString>
#include <QStringList>

#include "zelkorw/zelkorw_dialogs.h"

namespace zk::dialogs {

// The rows of table before its FMT_END row.
int format_rows(const format_entry *table);

// The label a row shows: display_label when set, else label.
QString format_label(const format_entry &row);

// The default extension a row gives a name ("" for every file: "*").
QString format_suffix(const format_entry &row);

// One Qt name filter per row, in order: the row's label followed by its
// pattern in parentheses, which the dialog hides (the labels carry their
// own).  "*.*" is every file: "*" (Qt's "*.*" hides names without a dot).
QStringList format_name_filters(const format_entry *table);

}  // namespace zk::dialogs

#endif
