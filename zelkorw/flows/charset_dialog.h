// Dialog 135 "文字コードを選択": the character set a decrypted text is
// converted into.
#ifndef ZK_ZELKORW_FLOWS_CHARSET_DIALOG_H
#define ZK_ZELKORW_FLOWS_CHARSET_DIALOG_H

#include <QDialog>
#include <memory>

namespace Ui {
class CharsetDialog;
}

namespace zk::flows {

class CharsetDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 135, kComboId = 1019, kOkId = 1, kCancelId = 2 };

  explicit CharsetDialog(QWidget *owner);
  ~CharsetDialog() override;

  void reject() override;

 private slots:
  void press_ok();

 private:
  std::unique_ptr<Ui::CharsetDialog> ui_;
};

// Shows dialog 135 with the shown names of the character-set table, the
// first one selected.  OK gives the selected row's id (ZK_CHARSET_UTF8
// when nothing is selected); Cancel, the close box and a dialog that
// cannot be shown give ZK_CHARSET_FALLBACK.
int choose_charset(QWidget *owner);

}  // namespace zk::flows

#endif
