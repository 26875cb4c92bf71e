// Dialog 102: the user-ID fields, their byte limits and checks, and the
// conversion for gpg.
#include "dialogs/key_info_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_key_info_dialog.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_userid.h"

namespace zk::dialogs {
namespace {

// Engine text as gpg takes it: through UTF-16 (at most 260 code units) to
// UTF-8 (at most 1,560 bytes); false when it does not fit.
bool to_gpg_text(const std::string &engine, std::string &utf8) {
  const QString wide = ui::from_engine(engine);
  // Each UTF-16 unit takes at most 3 bytes in UTF-8, so 260 units give at most 780, well within
  // the byte limit below. On failure utf8 keeps its old content.
  if (wide.size() > 260) return false;
  const QByteArray bytes = wide.toUtf8();
  if (bytes.size() > 1560) return false;
  utf8.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

// Restores the cursor on every way out.
struct WaitCursor {
  // Qt stacks override cursors, so each set needs exactly one restore.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

KeyInfoDialog::KeyInfoDialog(Action action, bool close_on_rejected, const char *trace_source, QWidget *owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::KeyInfoDialog>()),
      action_(std::move(action)),
      close_on_rejected_(close_on_rejected),
      trace_source_(trace_source) {
  prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 187, 97));
  // Qt counts UTF-16 units: 260 of them; the byte limit is checked on OK.
  for (QLineEdit *edit : {ui_->edit1014, ui_->edit1016, ui_->edit1017}) edit->setMaxLength(260);
  connect(ui_->ok, &QPushButton::clicked, this, &KeyInfoDialog::press_ok);
  connect(ui_->cancel, &QPushButton::clicked, this, &KeyInfoDialog::reject);
}

// Defined here, where the generated header makes Ui::KeyInfoDialog complete, as deleting it
// through ui_ requires.
KeyInfoDialog::~KeyInfoDialog() = default;

void KeyInfoDialog::prefill(const char *userid) {
  if (!userid) return;
  char part[MAX_PATH];
  // The splitters share one buffer, so each part is copied into its field before the next call. A
  // part that is empty or fails to split leaves its field as it was.
  const std::pair<HRESULT (*)(const char *, char *, int32_t), QLineEdit *> fields[] = {
      {GetNameFromGpgId, ui_->edit1014}, {GetEmailFromGpgId, ui_->edit1016}, {GetCommentFromGpgId, ui_->edit1017}};
  for (const auto &[split, edit] : fields) {
    if (split(userid, part, sizeof part) == 0 && part[0]) edit->setText(ui::from_engine(part));
  }
}

void KeyInfoDialog::set_enabled(bool on) {
  // Cancel is disabled along with OK, so neither button can be clicked while the action shows
  // windows of its own.
  for (QWidget *w : std::initializer_list<QWidget *>{ui_->edit1014, ui_->edit1016, ui_->edit1017, ui_->ok,
                                                     ui_->cancel})
    w->setEnabled(on);
}

void KeyInfoDialog::press_ok() {
  // The limit and the checks below work on these engine bytes, not on the characters typed.
  const std::string name = ui::to_engine(ui_->edit1014->text());
  const std::string email = ui::to_engine(ui_->edit1016->text());
  const std::string comment = ui::to_engine(ui_->edit1017->text());
  // Longer than the dialog reads: refused, never cut.
  for (const std::string *field : {&name, &email, &comment}) {
    if (field->size() > kFieldLimit) {
      message_box(strings::text(strings::kInputTooLong), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      return;
    }
  }
  HRESULT result = 1;
  {
    // The cursor restores itself on leaving this block, but the fields do not: every return inside
    // must call set_enabled(true) first.
    set_enabled(false);
    WaitCursor cursor;
    unsigned rejected = 0;
    // The first check that fails decides the one message shown, in the order name, email, comment.
    if (ValidateNameForGpg(name.c_str()) != 0)
      rejected = strings::kInvalidName;
    else if (ValidateEmailForGpg(email.c_str()) != 0)
      rejected = strings::kInvalidEmail;
    else if (ValidateCommentForGpg(comment.c_str()) != 0)
      rejected = strings::kInvalidComment;
    if (rejected) {
      message_box(strings::text(rejected), "Error", ZK_MB_OK);
      set_enabled(true);
      // This ends the dialog with 0, as a successful action does, although action_ has not run.
      if (close_on_rejected_) done(0);
      return;
    }
    UserIdParts parts;
    // The email stays in engine bytes; only name and comment are converted to UTF-8.
    parts.email = email;
    if (!to_gpg_text(name, parts.name) || !to_gpg_text(comment, parts.comment)) {
      trace(ZK_E_INVALID_DATA, trace_source_, __LINE__);
      set_enabled(true);
      return;
    }
    result = action_(parts);
  }
  set_enabled(true);
  // Any other result keeps the dialog open with its fields: cancelling the passphrase box during
  // key generation, for example, lets the user press OK again.
  if (result == 0) done(0);
}

// A value of its own, so that callers can tell Cancel from the 0 of a finished action.
void KeyInfoDialog::reject() { done(kCancelValue); }

}  // namespace zk::dialogs
