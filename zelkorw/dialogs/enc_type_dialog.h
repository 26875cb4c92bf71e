// Dialog 134 "暗号化形式の選択": public-key encryption to keys picked
// from the keyring, or symmetric encryption with a passphrase.
#ifndef ZK_ZELKORW_DIALOGS_ENC_TYPE_DIALOG_H
#define ZK_ZELKORW_DIALOGS_ENC_TYPE_DIALOG_H

#include <QDialog>
#include <memory>

#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

namespace Ui {
class EncTypeDialog;
}

namespace zk::dialogs {

class EncTypeDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kDialogId = 134,
    kPublicId = 1002,
    kListId = 1015,
    kManageId = 1009,
    kSymmetricId = 1005,
    kPassphraseId = 1004,
    kConfirmId = 1006,
    kOkId = 1,
    kCancelId = 2
  };
  // Widths in pixels of the list's columns "Name" and "Fingerprint".
  static constexpr int kNameWidth = 200;
  static constexpr int kFingerprintWidth = 300;

  // out receives the fingerprints or the passphrase; the lists are kept,
  // not copied.
  EncTypeDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, stringlist *out,
                QWidget *owner);
  ~EncTypeDialog() override;

  // After OK: 1 for public-key encryption, 0 for symmetric.
  int is_public() const { return is_public_; }

  void done(int value) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent *event) override;

 private slots:
  void accept_choice();
  void switch_kind(bool on);

 private:
  void refill();
  void take_recipients();
  void take_passphrase();

  std::unique_ptr<Ui::EncTypeDialog> ui_;
  zelkorw_handle *handle_;
  stringlist *secring_;
  stringlist *keyring_;
  stringlist *out_;
  int is_public_ = 0;
  bool ended_ = false;
};

}  // namespace zk::dialogs

#endif
