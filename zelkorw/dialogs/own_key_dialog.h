// Dialog 122 "自分の鍵情報": the user's own key, its user ID and
// fingerprint and when it expires, with the user-ID change, the
// passphrase change, the extension of its expiry, the export of its
// public key, the backup of its secret key and its revocation.
#ifndef ZK_ZELKORW_DIALOGS_OWN_KEY_DIALOG_H
#define ZK_ZELKORW_DIALOGS_OWN_KEY_DIALOG_H

#include <QDialog>
#include <memory>
#include <string>

#include "zelkor/zelkor_query_validity.h"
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
    kExpiryId = 1020,
    kExtendId = 1021,
    kYearsId = 1022,
    kBackupId = 1023,
    kRevocationId = 1024,
    kRevokeId = 1025,
    kReasonId = 1026,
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
  void press_extend();
  void press_backup();
  void press_revoke();

 private:
  void refresh();
  // The expiry field's text: the date, "never", or the date marked expired.
  static std::string expiry_text(const zk::query::KeyState &key);
  static std::string date_text(int64_t when);
  // text with its "%s" replaced by value.
  static std::string fill(std::string text, const std::string &value);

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
