// Dialog 103, the public-key manager, and its C entry zelkorw_editGpgKey.
#include "dialogs/key_manager_dialog.h"

#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_key_manager_dialog.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_files.h"
#include "dialogs/key_list.h"
#include "dialogs/own_passphrase.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkorw_handle.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_userid.h"
#include "zelkorw/zelkorw_ops.h"

// Lists the public keys of the user's keyrings and runs import, restore, export and deletion on
// them. The constructor wires the buttons and fills the list; each slot then works through the
// borrowed handle and keyring lists. Jobs that can change the keyring end in refill(), which lists
// the keys afresh instead of patching rows. Export and deletion take their key from the selected
// row, whose shown fingerprint is read back into its bare form. The C entry runs the dialog
// modally and reports only whether it could be shown, not what the user did.
static constexpr char kTraceSource[] = "zelkorw/editKeyRing";

namespace zk::dialogs {

KeyManagerDialog::KeyManagerDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, int reserved,
                                   const format_entry *export_table, QWidget *owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::KeyManagerDialog>()),
      handle_(h),
      secring_(secring),
      keyring_(keyring),
      reserved_(reserved),
      export_table_(export_table) {
  prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 363, 119));
  // The third column has to exist before refill(): fill_key_list() looks up each key's use only
  // when the list has at least three columns.
  setup_key_columns(ui_->list1015, kNameWidth, kFingerprintWidth, kUseWidth);
  connect(ui_->button3, &QPushButton::clicked, this, &KeyManagerDialog::press_import);
  connect(ui_->button5, &QPushButton::clicked, this, &KeyManagerDialog::press_export);
  connect(ui_->button4, &QPushButton::clicked, this, &KeyManagerDialog::press_delete);
  connect(ui_->ok, &QPushButton::clicked, this, [this] { done(0); });
  // The restore of a backed-up own key, offered while there is none.
  ui_->button1025->setText(ui::from_engine(strings::text(strings::kRestoreOwnKey)));
  // Evaluated once, at opening; afterwards press_restore() is what hides the button.
  ui_->button1025->setVisible(zelkorw_getMyFpr(h) == nullptr);
  connect(ui_->button1025, &QPushButton::clicked, this, &KeyManagerDialog::press_restore);
  refill();
}

KeyManagerDialog::~KeyManagerDialog() = default;

// Filling clears the list first, which deletes its items, so a QTreeWidgetItem pointer taken
// earlier must not be used after this call. The selection is lost as well.
void KeyManagerDialog::refill() {
  // gpg's default keyring is listed too.
  if (HRESULT hr = fill_key_list(ui_->list1015, handle_, secring_, keyring_, 0); hr != 0) ZK_TRACE(hr);
}

// A false chosen means no file was picked and nothing needs doing. After a failed import the list
// is still refilled, so that it shows what the keyring holds now.
void KeyManagerDialog::press_import() {
  bool chosen = false;
  HRESULT hr = import_chosen_key_file(this, handle_, secring_, keyring_, reserved_, chosen);
  if (!chosen) return;
  if (hr != 0) ZK_TRACE(hr);
  refill();
}

// Imports like press_import(), then makes the handle look for its own key again. The steps depend
// on their order: the own fingerprint can only appear after the reload, and the passphrase is
// asked only once there is a key to unlock.
void KeyManagerDialog::press_restore() {
  bool chosen = false;
  HRESULT hr = import_chosen_key_file(this, handle_, secring_, keyring_, reserved_, chosen);
  if (!chosen) return;
  if (hr != 0) ZK_TRACE(hr);
  refill();
  if (hr != 0) return;  // the import said why
  if ((hr = zelkorw_reloadMyKey(handle_)) != 0) ZK_TRACE(hr);
  // The fingerprint, not the result of the reload, decides: a file that imported well but gave the
  // handle no own key ends here, with the button still offered.
  if (!zelkorw_getMyFpr(handle_)) {
    message_box(strings::text(strings::kRestoreNoSecretKey), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  ui_->button1025->setVisible(false);
  // The refill before the reload ran without an own fingerprint; this one lets the row get its
  // own-key mark.
  refill();
  // Its passphrase proves that the backup opens; a wrong one is told and
  // leaves the key locked.
  if (zelkorw_fNeedPassphrase(handle_) && !own_passphrase_or_say(handle_, this)) return;
  message_box(strings::text(strings::kRestored), "Information", ZK_MB_OK | ZK_MB_ICONINFORMATION);
}

// Needs exactly one selected row. The fingerprint identifies the key to export, and the address
// from its user ID is handed along as a proposal. The keyring is not changed, so no refill
// follows.
void KeyManagerDialog::press_export() {
  const QList<QTreeWidgetItem *> selected = ui_->list1015->selectedItems();
  if (selected.isEmpty()) {
    message_box(strings::text(strings::kNoKeySelected), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  if (selected.size() > 1) {
    message_box(strings::text(strings::kExportOneKey), "ERROR", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  const std::string uid = row_user_id(selected[0]);
  char email[MAX_PATH];
  // No address to propose: the export ends without a word.
  if (GetEmailFromGpgId(uid.c_str(), email, sizeof email) != 0) return;
  std::string fpr;
  if (HRESULT hr = row_fingerprint(selected[0], fpr); hr != 0) {
    ZK_TRACE(hr);
    return;
  }
  HRESULT hr = export_key_to_chosen_file(this, handle_, secring_, keyring_, export_table_, fpr.c_str(), email);
  if (hr != 0 && hr != ZK_E_CANCELLED) ZK_TRACE(hr);
}

// Checks run from cheap to costly: one row selected, fingerprint readable, not the own key, no
// secret key found by a further listing, and last the user's consent.
void KeyManagerDialog::press_delete() {
  const QList<QTreeWidgetItem *> selected = ui_->list1015->selectedItems();
  if (selected.isEmpty()) {
    message_box(strings::text(strings::kSelectKeyToDelete), "ERROR", ZK_MB_OK);
    return;
  }
  if (selected.size() > 1) {
    message_box(strings::text(strings::kDeleteOneKey), "ERROR", ZK_MB_OK);
    return;
  }
  std::string fpr;
  HRESULT hr = row_fingerprint(selected[0], fpr);
  if (hr == 0) {
    // The key is named and the user asked first; a key with a secret key
    // is never deleted here (gpg would only answer with its command-line
    // advice, and the secret would go for good).
    const std::string named = ui::to_engine(selected[0]->text(0)) + "\n" + ui::to_engine(selected[0]->text(1));
    // Puts the name in place of the first "%s"; a text without one is returned unchanged.
    auto with_name = [&named](unsigned id) {
      std::string text = strings::text(id);
      if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, named);
      return text;
    };
    // Null while the handle has no own key, hence the test before the comparison, which ignores
    // case.
    const char *own = zelkorw_getMyFpr(handle_);
    if (own && util_stricmp(own, fpr.c_str()) == 0) {
      message_box(with_name(strings::kDeleteOwnKeyRefused), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      return;
    }
    if (has_secret_key(fpr)) {
      message_box(with_name(strings::kDeleteSecretKeyRefused), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
      return;
    }
    constexpr unsigned kDefaultNo = 0x100u;  // the second button (No) is the default
    if (message_box(with_name(strings::kDeleteKeyQuestion), "Confirmation",
                    ZK_MB_YESNO | ZK_MB_ICONQUESTION | kDefaultNo) != ZK_IDYES)
      return;
    hr = zelkorw_delete(handle_, this, secring_, keyring_, reserved_, fpr.c_str());
  }
  // Also reached when the row's fingerprint could not be read, since hr still holds that failure.
  if (hr != 0) {
    // The list stays as it was.
    ZK_TRACE(hr);
    return;
  }
  refill();
}

// Entries have the form "fingerprint:user ID". The colon test makes the match exact: for "ABCD",
// the entry "ABCD:Ann" matches, while "ABCDEF:Ann" has "E" at index 4 and does not. That index is
// read only after the characters before it matched, so it never lies beyond the terminator.
bool KeyManagerDialog::has_secret_key(const std::string &fpr) const {
  stringlist *keys = nullptr;
  if (stringlist_create(&keys) != 0) return false;
  bool found = false;
  if (zelkorw_listkeys(handle_, secring_, keyring_, 0, 1, keys) == 0) {
    for (stringlist_node *n = stringlist_get_head(keys); n && !found; n = stringlist_get_next(n))
      found = util_strnicmp(stringlist_get_string(n), fpr.c_str(), static_cast<int32_t>(fpr.size())) == 0 &&
              stringlist_get_string(n)[fpr.size()] == ':';
  }
  stringlist_release(&keys);
  return found;
}

// Escape and the close box arrive here and end the dialog with the same value as OK.
void KeyManagerDialog::reject() { done(0); }

}  // namespace zk::dialogs

extern "C" {

// The owner must be a QWidget or null, because the cast from void is unchecked. The lists and the
// table are borrowed until the dialog closes.
ZK_API HRESULT zelkorw_editGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                  int reserved, const format_entry *export_table) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::KeyManagerDialog dialog(h, secring, keyring, reserved, export_table, static_cast<QWidget *>(owner));
  dialog.exec();
  return 0;
}

}  // extern "C"
