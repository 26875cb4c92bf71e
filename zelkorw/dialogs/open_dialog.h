// The open dialog of the engine: a non-native file dialog for one existing
// file whose type list is a format table and whose path fits the engine's
// path buffer.
#ifndef ZK_ZELKORW_DIALOGS_OPEN_DIALOG_H
#define ZK_ZELKORW_DIALOGS_OPEN_DIALOG_H

#include <QFileDialog>
#include <string>

#include "zelkorw/zelkorw_dialogs.h"

namespace zk::dialogs {

class OpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  struct Request {
    const format_entry *table = nullptr;  // the type list; kept, not copied
    QString title;                        // also the caption of its messages
    QString folder;                       // the folder the dialog starts in
    // Type rows with several patterns each ("label (*.a *.b)"), shown
    // before the table's rows.
    QStringList extra_filters;
  };

  OpenDialog(const Request &request, QWidget *owner);
  ~OpenDialog() override;

  // After an accepted exec(): the chosen path in the engine's code page.
  const std::string &path() const { return path_; }

  void accept() override;

 private:
  std::string caption_;
  std::string path_;
};

// Runs the open dialog: 0 with the chosen path in path, ZK_E_CANCELLED for
// Cancel and the close box.
HRESULT run_open_dialog(const OpenDialog::Request &request, QWidget *owner, std::string &path);

}  // namespace zk::dialogs

#endif
