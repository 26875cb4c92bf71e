// The text window of For Your Eyes Only: dialog 113's layout ("Processing")
// with an editable text and OK / Cancel.  The window gathers the text;
// what OK does is the caller's.
#ifndef ZK_ZELKORW_FLOWS_FYEO_TEXT_WINDOW_H
#define ZK_ZELKORW_FLOWS_FYEO_TEXT_WINDOW_H

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class FyeoTextWindow;
}

namespace zk::fyeo {

class TextWindow : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 113, kEditId = 1000, kOkId = 1, kCancelId = 2 };

  // Runs on OK with the typed text while the window is still open (it may
  // show dialogs owned by window); the window then ends with 0, whatever
  // came of it.  The text is wiped once it returns.
  using OnOk = std::function<void(const QString &text, QWidget *window)>;

  TextWindow(OnOk on_ok, QWidget *owner);
  // Wipes what is left of the text.
  ~TextWindow() override;

  void done(int value) override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;
  // Ctrl+Tab in the text types a tab; Tab alone goes on to the buttons.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void on_ok();

 private:
  void wipe_text();

  std::unique_ptr<Ui::FyeoTextWindow> ui_;
  OnOk on_ok_;
  bool busy_ = false;  // OK's work runs
};

}  // namespace zk::fyeo

#endif
