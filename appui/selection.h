// What the user hands the programs to encrypt or decrypt: the files chosen
// in an open dialog, and the paths of a drop.
#ifndef CORVELLA_SELECTION_H
#define CORVELLA_SELECTION_H

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "zelkorw.h"

class QWidget;

namespace corvella {

// Runs the open dialog named name (Qt's own, non-native on every
// desktop) with the filters; many allows several files, and then also
// folders: the button "chooseFolder" takes the items selected in the
// list, folders among them, or the folder shown when none is.  A title
// that is not empty is the dialog's.  True with the chosen files in out; false
// when cancelled.
bool choose_files(QWidget *owner, const QString &name, const QStringList &filters, bool many, QStringList &out,
                  const QString &title = QString());

// The filter list of every file: "All Files(*.*)".
const QStringList &all_files_filter();

// The file list of the chosen files, all in the folder of the first
// (the folder "/" for a file directly under it): 0 with *out (to be
// released by the caller); ZK_S_GAVE_UP when a path too long was refused
// with a message; otherwise the failure, for the caller to trace.
HRESULT chosen_file_list(const QStringList &files, target_filelist **out);

// Path index of the drop, whatever its length.
std::string dropped_path(const zelkorw_drop *drop, uint32_t index);

// False, after a message, when one of the drop's paths does not fit.
bool drop_paths_fit(const zelkorw_drop *drop);

}  // namespace corvella

#endif  // CORVELLA_SELECTION_H
