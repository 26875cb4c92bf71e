// The folder an archive is unpacked into: a non-native directory dialog
// ("browseFolderDialog", folders only, empty title) with the check box
// "overwriteCheck" (string 12, ticked at the start) added to its layout.
// Inside the library only; on the user-interface thread.
#ifndef ZK_ZELKORW_FLOWS_FOLDER_CHOOSER_H
#define ZK_ZELKORW_FLOWS_FOLDER_CHOOSER_H

#include <QFileDialog>
#include <QPointer>
#include <string>

#include "zelkorw/base.h"

class QCheckBox;

namespace zk::flows {

class FolderChooser : public QFileDialog {
  Q_OBJECT

 public:
  // start: the folder shown first (engine's code page).
  FolderChooser(const std::string &start, QWidget *owner);
  ~FolderChooser() override;

  // After an accepted exec(): the chosen folder in the engine's code page
  // and the state of the check box.
  const std::string &folder() const { return folder_; }
  bool overwrite() const;

  // An existing folder whose path fits the engine's path buffer (MAX_PATH
  // bytes with its terminator) and the code page is taken; otherwise a
  // message and the dialog stays open.
  void accept() override;

 private:
  QPointer<QCheckBox> overwrite_;
  std::string folder_;
};

struct FolderChoice {
  std::string folder;
  bool overwrite = true;
};

// Shows the chooser starting in start: 0 with the choice, ZK_E_CANCELLED
// for Cancel and the close box, a failure (traced) when it cannot be
// shown.
HRESULT choose_folder(void *owner, const std::string &start, FolderChoice &out);

}  // namespace zk::flows

#endif
