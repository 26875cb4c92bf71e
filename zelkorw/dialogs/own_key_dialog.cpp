// Dialog 122, the own key, and its C entry zelkorw_editMyGpgKey.
#include "dialogs/own_key_dialog.h"

#include <QDateTime>
#include <QDir>
#include <sys/stat.h>
#include <QLineEdit>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <vector>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_own_key_dialog.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_files.h"
#include "dialogs/save_dialog.h"
#include "ops/part_file.h"
#include "zelkor/zelkor_gpg_backup.h"
#include "zelkor/zelkor_gpg_revoke.h"
#include "dialogs/own_passphrase.h"
#include "dialogs/strings.h"
#include "zelkor/zelkor_edit_expiry.h"
#include "progress/progress_ui.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_userid.h"
#include "zelkorw/zelkorw_ops.h"

// Shows the user's own key with its user ID, expiry and revocation certificate, and runs the jobs
// on it: extending, backing up, exporting, revoking, and changing the user ID or passphrase.
// refresh() reads every field anew from the handle, gpg and the disk, and also decides which
// buttons are enabled, so jobs that alter the key's shown state call it afterwards. Extending,
// backup and revocation first make sure the passphrase is available, and only then fetch it from
// the handle. A user-ID change sets changed_, from which the C entry derives its result.
static constexpr char kTraceSource[] = "zelkorw/editMyKeyRing";

namespace zk::dialogs {

OwnKeyDialog::OwnKeyDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                           const format_entry *export_table, QWidget *owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::OwnKeyDialog>()),
      handle_(h),
      secring_(secring),
      keyring_(keyring),
      export_table_(export_table) {
  prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 340, 88));
  ui_->static_revocation->setText(ui::from_engine(strings::text(strings::kOwnKeyRevocationLabel)));
  ui_->static_expires->setText(ui::from_engine(strings::text(strings::kOwnKeyExpiresLabel)));
  ui_->button1021->setText(ui::from_engine(strings::text(strings::kOwnKeyExtend)));
  ui_->spin1022->setSuffix(ui::from_engine(strings::text(strings::kOwnKeyYearsSuffix)));
  ui_->spin1022->setAccessibleName(ui::from_engine(strings::text(strings::kExtendYearsName)));
  connect(ui_->button1021, &QPushButton::clicked, this, &OwnKeyDialog::press_extend);
  ui_->button1023->setText(ui::from_engine(strings::text(strings::kOwnKeyBackup)));
  connect(ui_->button1023, &QPushButton::clicked, this, &OwnKeyDialog::press_backup);
  ui_->static_reason->setText(ui::from_engine(strings::text(strings::kRevokeReasonLabel)));
  // In gpg's order: the row is the reason's code.
  for (int id : {strings::kRevokeNoReason, strings::kRevokeCompromised, strings::kRevokeSuperseded,
                 strings::kRevokeNoLongerUsed})
    ui_->combo1026->addItem(ui::from_engine(strings::text(id)));
  ui_->button1025->setText(ui::from_engine(strings::text(strings::kOwnKeyRevoke)));
  connect(ui_->button1025, &QPushButton::clicked, this, &OwnKeyDialog::press_revoke);
  connect(ui_->button1008, &QPushButton::clicked, this, &OwnKeyDialog::press_change_user_id);
  connect(ui_->button1010, &QPushButton::clicked, this, &OwnKeyDialog::press_change_passphrase);
  connect(ui_->button5, &QPushButton::clicked, this, &OwnKeyDialog::press_export);
  connect(ui_->ok, &QPushButton::clicked, this, [this] { done(0); });
  // Comes last because it fills and enables the widgets set up above.
  refresh();
}

OwnKeyDialog::~OwnKeyDialog() = default;

// Works without an own key too: the fingerprint is then empty, the listing is not searched, and
// the extend and revoke controls are disabled.
void OwnKeyDialog::refresh() {
  const char *my_fpr = zelkorw_getMyFpr(handle_);
  std::string fpr = my_fpr ? my_fpr : "";
  std::string grouped;
  // Groups of four with a space before all but the first: "ABCDEF0123" becomes "ABCD EF01 23".
  for (size_t i = 0; i < fpr.size(); i += 4) {
    if (i) grouped += ' ';
    grouped += fpr.substr(i, 4);
  }
  ui_->edit1003->setPlainText(ui::from_engine(grouped));
  stringlist *raw = nullptr;
  HRESULT hr = stringlist_create(&raw);
  StringListPtr keys(raw);
  if (hr == 0)
    hr = zelkor_listkeys(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), secring_, keyring_, 0, 0,
                         keys.get());
  // A failure does not end the refresh; entries listed before it are still searched below.
  if (hr != 0) ZK_TRACE(hr);
  // With the colon included, only the complete fingerprint matches, and the length of the prefix
  // is also where the user ID starts.
  const std::string prefix = fpr + ":";
  for (stringlist_node *n = keys ? stringlist_get_head(keys.get()) : nullptr; n && !fpr.empty();
       n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) == 0) {
      // Copied, because the entry belongs to the listing that is released on return. When no entry
      // matches, the user ID from an earlier refresh stays.
      user_id_ = entry + prefix.size();
      has_user_id_ = true;
      break;
    }
  }
  // Plain text: a user ID is never markup.
  ui_->edit1001->setText(ui::from_engine(has_user_id_ ? user_id_ : std::string()));

  std::vector<zk::query::KeyState> states;
  // Points into states, so it is valid only inside this method. It stays null when the query fails
  // or the key is not found, which empties the expiry field and disables the buttons.
  const zk::query::KeyState *own = nullptr;
  if (!fpr.empty() && zk::query::key_states(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), secring_,
                                            keyring_, 0, states) == 0)
    own = zk::query::find_state(states, fpr);
  ui_->edit1020->setText(own ? ui::from_engine(expiry_text(*own)) : QString());
  ui_->button1021->setEnabled(own != nullptr && own->use != zk::query::KeyUse::revoked);
  ui_->button1025->setEnabled(own != nullptr && own->use != zk::query::KeyUse::revoked);
  ui_->combo1026->setEnabled(ui_->button1025->isEnabled());
  // gpg 2 writes a revocation certificate for every key it makes, named
  // by the fingerprint, so that the user can keep a copy elsewhere.
  std::string revocation;
  const char *home = zelkorw_getConfDir(handle_);
  // Without a home folder no path can be built, and the field then says that there is no
  // certificate. For the fingerprint "ABCD" the file looked for is openpgp-revocs.d/ABCD.rev under
  // the home, hence the ungrouped form.
  if (!fpr.empty() && home && *home) {
    const std::string path = std::string(home) + "/openpgp-revocs.d/" + fpr + ".rev";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) revocation = path;
  }
  ui_->edit1024->setText(
      ui::from_engine(revocation.empty() ? strings::text(strings::kOwnKeyNoRevocation) : revocation));
}

// The day is that of the local time zone, so the same second can give neighbouring days on two
// machines.
std::string OwnKeyDialog::date_text(int64_t when) {
  return ui::to_engine(QDateTime::fromSecsSinceEpoch(when).date().toString(Qt::ISODate));
}

// An expiry of 0 or less means that the key never expires. Whether it has expired is taken from
// its use, not from the clock, so a revoked key whose expiry has passed shows the bare date.
std::string OwnKeyDialog::expiry_text(const zk::query::KeyState &key) {
  if (key.expires <= 0) return strings::text(strings::kOwnKeyNeverExpires);
  if (key.use != zk::query::KeyUse::expired) return date_text(key.expires);
  return fill(strings::text(strings::kOwnKeyExpiredOn), date_text(key.expires));
}

// Only the first "%s" is replaced, and the inserted value is not scanned again, so a user ID that
// itself contains "%s" comes through intact. A text without the mark is returned as it is.
std::string OwnKeyDialog::fill(std::string text, const std::string &value) {
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

void OwnKeyDialog::press_extend() {
  const char *fpr = zelkorw_getMyFpr(handle_);
  if (!fpr || !*fpr) return;
  // The passphrase as every job that unlocks the own key asks it.
  if (zelkorw_fNeedPassphrase(handle_) && !own_passphrase_or_say(handle_, this)) return;
  // Read after the prompt, which may just have supplied it. An empty passphrase is passed on as
  // null.
  const char *cached = zelkorw_getPassphrase(handle_);
  // Starts as refused, so a call that fails before setting a result ends in the error message.
  zk::ExpiryChange result = zk::ExpiryChange::refused;
  HRESULT hr = zk::set_expiry_years(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), fpr,
                                    cached && *cached ? cached : nullptr, ui_->spin1022->value(), &result);
  if (hr != 0) ZK_TRACE(hr);
  // Must precede the messages: the one for success takes the new date from the expiry field that
  // this fills.
  refresh();
  switch (result) {
    case zk::ExpiryChange::done:
      message_box(fill(strings::text(strings::kExpiryExtended), ui::to_engine(ui_->edit1020->text())),
                  "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
      break;
    case zk::ExpiryChange::not_in_gpg1:
      message_box(strings::text(strings::kExpiryNeedsGpg2), "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
      break;
    case zk::ExpiryChange::refused:
      message_box(strings::text(strings::kExpiryNotExtended), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      break;
  }
}

void OwnKeyDialog::press_change_user_id() {
  // The user ID is null when none was found for the key.
  HRESULT hr = zelkorw_changeUserId(handle_, this, has_user_id_ ? user_id_.c_str() : nullptr,
                                    zelkorw_getMyFpr(handle_), nullptr, nullptr);
  // A cancel leaves everything as it was; any other result, a failure included, reads the key
  // again.
  if (hr == ZK_E_CANCELLED) return;
  changed_ = true;
  refresh();
}

// No field depends on the passphrase, so no refresh follows.
void OwnKeyDialog::press_change_passphrase() {
  zelkorw_changeGpgPassphrase(handle_, this, nullptr, nullptr, zelkorw_getMyFpr(handle_));
}

void OwnKeyDialog::press_export() {
  char email[MAX_PATH] = {};
  // Without a usable address the export goes on with an empty one, whereas the key manager's
  // export stops at that point.
  if (!has_user_id_ || GetEmailFromGpgId(user_id_.c_str(), email, sizeof email) != 0) email[0] = '\0';
  HRESULT hr = export_key_to_chosen_file(this, handle_, secring_, keyring_, export_table_, zelkorw_getMyFpr(handle_),
                                         email);
  if (hr != 0 && hr != ZK_E_CANCELLED) ZK_TRACE(hr);
}

void OwnKeyDialog::press_backup() {
  const char *fpr = zelkorw_getMyFpr(handle_);
  if (!fpr || !*fpr) return;
  // The passphrase first, as every job that unlocks the own key asks it.
  if (zelkorw_fNeedPassphrase(handle_) && !own_passphrase_or_say(handle_, this)) return;
  // The table below points into this string, and the dialog request points to the table, so both
  // have to live until the save dialog has returned.
  const std::string type = strings::text(strings::kBackupType);
  const format_entry table[] = {{FMT_KEY, type.c_str(), 0, nullptr, "asc", 0, 1, -1},
                                {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0}};
  SaveDialog::Request request;
  request.table = table;
  request.title = ui::from_engine(strings::text(strings::kSaveAs));
  request.folder = QDir::homePath();
  // The proposed name ends in the last 16 characters of the fingerprint: with 40 characters the
  // cut starts at 24, and one of 16 or fewer is used whole.
  request.name = QStringLiteral("secret-key-") + ui::from_engine(std::string(fpr).substr(std::strlen(fpr) > 16 ? std::strlen(fpr) - 16 : 0));
  request.default_ext = QStringLiteral("asc");
  std::string path;
  int row = -1;
  if (run_save_dialog(request, this, path, row) != 0) return;
  // Written through a private part file, renamed onto the chosen name
  // only once gpg ended well; the file keeps mode 0600.
  zk::staging::PartFile part;
  // Kept beside hr because the call can return 0 without the export having succeeded; the backup
  // counts only when both agree.
  bool good = false;
  HRESULT hr = part.create(path.c_str());
  const char *cached = zelkorw_getPassphrase(handle_);
  if (hr == 0)
    hr = zk::export_secret_key(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), fpr,
                               cached && *cached ? cached : nullptr, part.fd(), &good);
  struct stat st {};
  // An empty file is not accepted as a backup. Whenever one of these conditions fails, good is
  // cleared, so that a case with hr still 0 also reaches the discard and the error message below.
  if (hr == 0 && good && ::fstat(part.fd(), &st) == 0 && st.st_size > 0) hr = part.commit_private();
  else good = false;
  if (hr != 0) ZK_TRACE(hr);
  if (hr != 0 || !good) {
    part.discard();
    message_box(strings::text(strings::kBackupNotWritten), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  message_box(fill(strings::text(strings::kBackupWritten), path), "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
}

// The question comes before the passphrase, so a user who answers No is not asked to unlock the
// key.
void OwnKeyDialog::press_revoke() {
  const char *fpr = zelkorw_getMyFpr(handle_);
  if (!fpr || !*fpr) return;
  // The key named as the dialog shows it; "No" is the default answer.
  const std::string named = (has_user_id_ ? user_id_ : std::string()) + "\n" + ui::to_engine(ui_->edit1003->toPlainText());
  constexpr unsigned kSecondButtonDefault = 0x100u;
  if (message_box(fill(strings::text(strings::kRevokeConfirm), named), "Warning",
                  ZK_MB_YESNO | ZK_MB_ICONWARNING | kSecondButtonDefault) != ZK_IDYES)
    return;
  if (zelkorw_fNeedPassphrase(handle_) && !own_passphrase_or_say(handle_, this)) return;
  const char *cached = zelkorw_getPassphrase(handle_);
  // The row number is used directly as the reason, so the order in which the constructor fills the
  // box must match the values of zk::RevokeReason. With no row selected the index is -1, and 0,
  // the first entry, is used instead.
  const auto reason = static_cast<zk::RevokeReason>(ui_->combo1026->currentIndex() < 0 ? 0 : ui_->combo1026->currentIndex());
  bool good = false;
  HRESULT hr = zk::revoke_key(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), fpr,
                              cached && *cached ? cached : nullptr, reason, &good);
  if (hr != 0) ZK_TRACE(hr);
  // Done before either message, so the fields and buttons behind it already show the key's present
  // state; a key found revoked can no longer be extended or revoked.
  refresh();
  if (hr != 0 || !good) {
    message_box(strings::text(strings::kRevokeFailed), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // Yes leads straight to the export, so that the key can be passed on in its revoked state.
  if (message_box(strings::text(strings::kRevokeDone), "Information", ZK_MB_YESNO | ZK_MB_ICONINFORMATION) == ZK_IDYES)
    press_export();
}

// Closing the window counts the same as OK, since the jobs have already taken effect when they
// ran.
void OwnKeyDialog::reject() { done(0); }

}  // namespace zk::dialogs

extern "C" {

// The unnamed int is accepted and ignored. The owner must be a QWidget or null, as the cast is
// unchecked.
ZK_API HRESULT zelkorw_editMyGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    int, const format_entry *export_table) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::OwnKeyDialog dialog(h, secring, keyring, export_table, static_cast<QWidget *>(owner));
  dialog.exec();
  // The value of exec() is not used; 0 tells the caller that changed_ was set, and ZK_E_CANCELLED
  // that it was not.
  return dialog.changed() ? 0 : ZK_E_CANCELLED;
}

}  // extern "C"
