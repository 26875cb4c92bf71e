// Dialog 103 "公開鍵の管理": the public keys of the user's keyrings, with
// the import of a key file, the export of one key and its deletion.
#ifndef ZK_ZELKORW_DIALOGS_KEY_MANAGER_DIALOG_H
#define ZK_ZELKORW_DIALOGS_KEY_MANAGER_DIALOG_H

#include <QDialog>
#include <memory>

#include "zelkorw/zelkorw_dialogs.h"

namespace Ui {
class KeyManagerDialog;
}

namespace zk::dialogs {

class KeyManagerDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 103, kListId = 1015, kImportId = 3, kExportId = 5, kDeleteId = 4, kOkId = 1 };
  static constexpr int kNameWidth = 200;
  static constexpr int kFingerprintWidth = 352;
  static constexpr int kUseWidth = 110;

  // The lists and the table are kept, not copied.
  KeyManagerDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, int reserved,
                   const format_entry *export_table, QWidget *owner);
  ~KeyManagerDialog() override;

  void reject() override;

 private slots:
  void press_import();
  void press_restore();
  void press_export();
  void press_delete();
  // Whether the keyring holds a secret key of fingerprint fpr.
  bool has_secret_key(const std::string &fpr) const;

 private:
  void refill();

  std::unique_ptr<Ui::KeyManagerDialog> ui_;
  zelkorw_handle *handle_;
  stringlist *secring_;
  stringlist *keyring_;
  int reserved_;
  const format_entry *export_table_;
};

}  // namespace zk::dialogs

#endif
