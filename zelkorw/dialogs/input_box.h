// Dialogs 112 and 114: the engine's text-entry box, with an optional
// confirmation field (114), masking and Cancel button.
#ifndef ZK_ZELKORW_DIALOGS_INPUT_BOX_H
#define ZK_ZELKORW_DIALOGS_INPUT_BOX_H

#include <QDialog>
#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class InputBox;
class InputBoxConfirm;
}  // namespace Ui

namespace zk::dialogs {

class InputBox : public QDialog {
  Q_OBJECT

 public:
  enum Id {
    kDialogId = 112,
    kConfirmDialogId = 114,
    kPromptId = 1018,
    kEntryId = 1004,
    kConfirmId = 1006,
    kOkId = 1,
    kCancelId = 2
  };

  struct Request {
    const char *prompt;  // engine text or null
    const char *title;   // engine text or null
    char *buffer;        // initial text and result
    int32_t size;        // buffer's size in bytes, at least 1
    int32_t min_len;     // with IB_CONFIRM: the shortest text in bytes
    int flags;           // IB_CANCEL, IB_MASK, IB_CONFIRM
  };

  InputBox(const Request &request, QWidget *owner);
  ~InputBox() override;

  // The longest text in bytes that the box takes for a buffer of size.
  static int32_t limit(int32_t size);

  void done(int value) override;
  void reject() override;

 private slots:
  void press_ok();

 private:
  bool confirm() const;

  Request request_;
  std::unique_ptr<Ui::InputBox> plain_;
  std::unique_ptr<Ui::InputBoxConfirm> confirmed_;
  QLabel *prompt_ = nullptr;
  QLineEdit *entry_ = nullptr;
  QLineEdit *confirm_ = nullptr;  // dialog 114 only
  QPushButton *ok_ = nullptr;
  QPushButton *cancel_ = nullptr;
  bool ended_ = false;
};

}  // namespace zk::dialogs

#endif
