// Dialog 101 of the option editor: one check box for the main program's
// debug logs, OK and Cancel.
#ifndef ZK_CORVELLAOP_OPTION_DIALOG_H
#define ZK_CORVELLAOP_OPTION_DIALOG_H

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class OptionDialog;
}

namespace zk::op {

// The control ids of dialog 101.
enum ControlId { kIdOk = 1, kIdCancel = 2, kIdDebugLog = 1000 };

class OptionDialog : public QDialog {
  Q_OBJECT
 public:
  // settings: the file OK writes "debug" into; debug: the value read at start.
  OptionDialog(std::string settings, int debug, QWidget *parent = nullptr);
  ~OptionDialog() override;

  // What the dialog ended with: kIdOk after OK (the setting written),
  // kIdCancel after Cancel or the close box (nothing written).
  int result_id() const { return result_id_; }
  // The check box's text, UTF-8.
  std::string debug_log_text() const;

 private:
  void ok();
  std::unique_ptr<Ui::OptionDialog> ui_;
  std::string settings_;
  int result_id_ = kIdCancel;
};

}  // namespace zk::op

#endif
