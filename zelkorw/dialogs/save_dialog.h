// The save dialog of the output formats: a non-native file dialog whose
// type list is an output-format table.  Choosing a type changes only the
// default extension; on OK the chosen row's extension is appended unless
// the name already ends with it.
#ifndef ZK_ZELKORW_DIALOGS_SAVE_DIALOG_H
#define ZK_ZELKORW_DIALOGS_SAVE_DIALOG_H

#include <QFileDialog>
#include <QPointer>
#include <string>

#include "zelkorw/zelkorw_dialogs.h"

class QComboBox;
class QLineEdit;

namespace zk::dialogs {

class SaveDialog : public QFileDialog {
  Q_OBJECT

 public:
  struct Request {
    const format_entry *table = nullptr;  // kept, not copied
    QString title;
    QString folder;       // the folder the dialog starts in
    QString name;         // the name it proposes (already made safe)
    QString default_ext;  // until the type is changed
    int32_t size = MAX_PATH;  // bytes of the caller's path buffer
  };

  SaveDialog(const Request &request, QWidget *owner);
  ~SaveDialog() override;

  // After an accepted exec(): the chosen path in the engine's code page and
  // the index of the chosen row in the table.
  const std::string &path() const { return path_; }
  int row() const { return row_; }

  void accept() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void type_chosen();

 private:
  int current_row() const;
  Request request_;
  QPointer<QComboBox> types_;
  QPointer<QLineEdit> name_;
  QString suffix_;
  // The name as it was when the user began to work the type list.
  QString typed_;
  bool have_typed_ = false;
  std::string path_;
  int row_ = -1;
};

// Runs the save dialog: 0 with the chosen path in path and the chosen row's
// index in row, ZK_E_CANCELLED for Cancel and the close box.
HRESULT run_save_dialog(const SaveDialog::Request &request, QWidget *owner, std::string &path, int &row);

}  // namespace zk::dialogs

#endif
