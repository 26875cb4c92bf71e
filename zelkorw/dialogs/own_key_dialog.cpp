// Dialog 122, the own key, and its C entry zelkorw_editMyGpgKey.
#include "dialogs/own_key_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>

#include "dialogfont/dialog_font.h"
#include "platform/platform.h"
#include "ui_own_key_dialog.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_files.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_userid.h"
#include "zelkorw/zelkorw_ops.h"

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
  setFixedSize(ui::dialog_units(font(), 283, 55));
  connect(ui_->button1008, &QPushButton::clicked, this, &OwnKeyDialog::press_change_user_id);
  connect(ui_->button1010, &QPushButton::clicked, this, &OwnKeyDialog::press_change_passphrase);
  connect(ui_->button5, &QPushButton::clicked, this, &OwnKeyDialog::press_export);
  connect(ui_->ok, &QPushButton::clicked, this, [this] { done(0); });
  refresh();
}

OwnKeyDialog::~OwnKeyDialog() = default;

void OwnKeyDialog::refresh() {
  const char *my_fpr = zelkorw_getMyFpr(handle_);
  std::string fpr = my_fpr ? my_fpr : "";
  std::string grouped;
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
  if (hr != 0) ZK_TRACE(hr);
  const std::string prefix = fpr + ":";
  for (stringlist_node *n = keys ? stringlist_get_head(keys.get()) : nullptr; n && !fpr.empty();
       n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) == 0) {
      user_id_ = entry + prefix.size();
      has_user_id_ = true;
      break;
    }
  }
  // Plain text: a user ID is never markup.
  ui_->edit1001->setText(ui::from_engine(has_user_id_ ? user_id_ : std::string()));
}

void OwnKeyDialog::press_change_user_id() {
  HRESULT hr = zelkorw_changeUserId(handle_, this, has_user_id_ ? user_id_.c_str() : nullptr,
                                    zelkorw_getMyFpr(handle_), nullptr, nullptr);
  if (hr == ZK_E_CANCELLED) return;
  changed_ = true;
  refresh();
}

void OwnKeyDialog::press_change_passphrase() {
  zelkorw_changeGpgPassphrase(handle_, this, nullptr, nullptr, zelkorw_getMyFpr(handle_));
}

void OwnKeyDialog::press_export() {
  char email[MAX_PATH] = {};
  if (!has_user_id_ || GetEmailFromGpgId(user_id_.c_str(), email, sizeof email) != 0) email[0] = '\0';
  HRESULT hr = export_key_to_chosen_file(this, handle_, secring_, keyring_, export_table_, zelkorw_getMyFpr(handle_),
                                         email);
  if (hr != 0 && hr != ZK_E_CANCELLED) ZK_TRACE(hr);
}

void OwnKeyDialog::reject() { done(0); }

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT zelkorw_editMyGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    int, const format_entry *export_table) {
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::OwnKeyDialog dialog(h, secring, keyring, export_table, static_cast<QWidget *>(owner));
  dialog.exec();
  return dialog.changed() ? 0 : ZK_E_CANCELLED;
}

}  // extern "C"
