// Names and paths the file dialogs hand between Qt and the engine: the
// strict conversion of a path into the engine's code page and the safe
// file name made of a proposal from outside data.
#ifndef ZK_ZELKORW_DIALOGS_FILE_NAMES_H
#define ZK_ZELKORW_DIALOGS_FILE_NAMES_H

#include <QString>
#include <string>

class QFileDialog;

namespace zk::dialogs {

// path in the engine's code page; false when the code page cannot hold
// every character of it (a changed path would name another file).
bool to_engine_path(const QString &path, std::string &out);

// One safe name component of a proposal: its last component (after the
// last "/"), without control characters; "." and ".." give "".
QString safe_file_name(const QString &proposed);

// The path a file dialog's name field means: name in the folder shown;
// or, when that names nothing and Qt has selected one existing item of
// that name elsewhere, that item's path (a whole path typed into the name
// field of an existing item makes Qt select it and show only its name).
QString named_path(const QFileDialog &dialog, const QString &name);

}  // namespace zk::dialogs

#endif
