// The file dialogs of the key dialogs: the key file to import and the
// file a key is exported to.  Non-native Qt file dialogs, so that the
// type list, the default extension and the overwrite question behave the
// same on every desktop.
#ifndef ZK_ZELKORW_DIALOGS_KEY_FILE_DIALOG_H
#define ZK_ZELKORW_DIALOGS_KEY_FILE_DIALOG_H

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "zelkorw/zelkorw_dialogs.h"

namespace zk::dialogs {

// One row of a dialog's type list: the text shown and the extension
// (without dot) that a name without it gets.
struct KeyFileType {
  QString label;
  QString extension;
};

// The types of a format table's rows up to FMT_END (label: the row's
// display label when set, else its English one).
std::vector<KeyFileType> types_of(const format_entry *table);

// A name proposed from outside data (the address of an imported key) as
// one safe name component: its last "/"-separated part without control
// characters; "." and ".." give "".
QString safe_name_component(const QString &name);

class KeyFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  enum class Mode { open, save };
  // folder: where the dialog starts (empty: the current folder); proposed:
  // the name in the name field, cut with safe_name_component.
  KeyFileDialog(QWidget *owner, Mode mode, std::vector<KeyFileType> types, const QString &folder,
                const QString &proposed);

  // After OK: the chosen path in the engine's code page, and the index
  // of the chosen row of the type list.
  const std::string &path() const { return path_; }
  int row() const { return row_; }

  void accept() override;

 private:
  int current_row() const;

  Mode mode_;
  std::vector<KeyFileType> types_;
  std::string path_;
  int row_ = 0;
};

// Runs the dialog: 0 after OK, ZK_E_CANCELLED for Cancel and the close box.
HRESULT run_key_file_dialog(KeyFileDialog &dialog);

}  // namespace zk::dialogs

#endif
