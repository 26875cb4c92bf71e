// The open dialog of a public key file: a non-native file dialog for an
// existing "*.gpg" file whose path fits the engine's path buffer.
#ifndef ZK_ZELKORW_DIALOGS_PUBKEY_FILE_DIALOG_H
#define ZK_ZELKORW_DIALOGS_PUBKEY_FILE_DIALOG_H

#include <QFileDialog>
#include <string>

namespace zk::dialogs {

class PubkeyFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  PubkeyFileDialog(const QString &folder, QWidget *owner);
  ~PubkeyFileDialog() override;

  // After an accepted exec(): the chosen path in the engine's code page.
  const std::string &path() const { return path_; }

  void accept() override;

 private:
  std::string path_;
};

}  // namespace zk::dialogs

#endif
