// Dialog 102 "鍵情報の設定": name, e-mail address and comment of a user
// ID, checked by the user-ID rules on OK.  It serves the key generation
// and the user-ID change, which differ in what OK runs and in what a
// rejected field does.
#ifndef ZK_ZELKORW_DIALOGS_KEY_INFO_DIALOG_H
#define ZK_ZELKORW_DIALOGS_KEY_INFO_DIALOG_H

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "zelkorw/base.h"

namespace Ui {
class KeyInfoDialog;
}

namespace zk::dialogs {

// The three fields as gpg gets them: name and comment in UTF-8, the
// address (ASCII by the rules) as typed.
struct UserIdParts {
  std::string name, email, comment;
};

class KeyInfoDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 102, kNameId = 1014, kEmailId = 1016, kCommentId = 1017, kOkId = 1, kCancelId = 2 };
  // The longest field in bytes of the engine's code page (the dialog
  // reads 259 characters of a 260-character field).
  static constexpr size_t kFieldLimit = 259;

  // What OK runs once the fields passed: 0 ends the dialog with 0, any
  // other status keeps it open.
  using Action = std::function<HRESULT(const UserIdParts &)>;
  // close_on_rejected: a field the rules reject ends the dialog with 0
  // after its message (the user-ID change) instead of keeping it open.
  // trace_source names the caller in the trace of a failed conversion.
  KeyInfoDialog(Action action, bool close_on_rejected, const char *trace_source, QWidget *owner);
  ~KeyInfoDialog() override;

  // Puts the parts of an existing user ID (engine text) into the fields.
  void prefill(const char *userid);

  void reject() override;

 private slots:
  void press_ok();

 private:
  void set_enabled(bool on);

  std::unique_ptr<Ui::KeyInfoDialog> ui_;
  Action action_;
  bool close_on_rejected_;
  const char *trace_source_;
};

}  // namespace zk::dialogs

#endif
