// Dialog 111 "鍵の選択": the recipients of a public-key encryption picked
// from the public keys, with the key manager at hand.
#ifndef ZK_ZELKORW_DIALOGS_KEY_SELECT_DIALOG_H
#define ZK_ZELKORW_DIALOGS_KEY_SELECT_DIALOG_H

#include <QDialog>
#include <memory>

#include "zelkorw/zelkorw_dialogs.h"

namespace Ui {
class KeySelectDialog;
}

namespace zk::dialogs {

class KeySelectDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 111, kListId = 1015, kManageId = 1009, kOkId = 1, kCancelId = 2 };
  static constexpr int kNameWidth = 200;
  static constexpr int kFingerprintWidth = 300;
  static constexpr int kUseWidth = 110;

  // The selected fingerprints are appended to recipients; the lists and
  // the table are kept, not copied.
  KeySelectDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, stringlist *recipients,
                  const format_entry *export_table, QWidget *owner);
  ~KeySelectDialog() override;

  void reject() override;

 private slots:
  void press_ok();
  void press_manage();

 private:
  void refill();

  std::unique_ptr<Ui::KeySelectDialog> ui_;
  zelkorw_handle *handle_;
  stringlist *secring_;
  stringlist *keyring_;
  stringlist *recipients_;
  const format_entry *export_table_;
};

}  // namespace zk::dialogs

#endif
