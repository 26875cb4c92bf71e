// Dialog 122 "自分の鍵情報": the user's own key, its user ID and
// fingerprint, with the user-ID change, the passphrase change and the
// export of its public key.
#ifndef ZK_ZELKORW_DIALOGS_OWN_KEY_DIALOG_H
#define ZK_ZELKORW_DIALOGS_OWN_KEY_DIALOG_H

#include <QDialog>
#include <memory>
#include <string>

#include "zelkorw/zelkorw_dialogs.h"

namespace Ui {
class OwnKeyDialog;
}

namespace zk::dialogs {

class OwnKeyDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kDialogId = 122,
    kUserIdId = 1001,
    kFingerprintId = 1003,
    kChangeUserIdId = 1008,
    kChangePassphraseId = 1010,
    kExportId = 5,
    kOkId = 1
  };

  OwnKeyDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, const format_entry *export_table,
               QWidget *owner);
  ~OwnKeyDialog() override;

  // True once a user-ID change was not cancelled.
  bool changed() const { return changed_; }

  void reject() override;

 private slots:
  void press_change_user_id();
  void press_change_passphrase();
  void press_export();

 private:
  void refresh();

  std::unique_ptr<Ui::OwnKeyDialog> ui_;
  zelkorw_handle *handle_;
  stringlist *secring_;
  stringlist *keyring_;
  const format_entry *export_table_;
  std::string user_id_;
  bool has_user_id_ = false;
  bool changed_ = false;
};

}  // namespace zk::dialogs

#endif
