// Dialog 111, the key selection, and its C entry zelkorw_selectGpgKey.
#include "dialogs/key_select_dialog.h"

#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_key_select_dialog.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_list.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"

// Lets the user pick recipients from the public keys and appends their fingerprints to the
// caller's list. press_ok() turns the selected rows into fingerprints and ends the dialog with 0,
// while cancelling ends it with kCancelValue and a failure with the low word of its HRESULT. The C
// entry translates that value back into an HRESULT. The key manager can be opened from here, after
// which the list is filled again.
static constexpr char kTraceSource[] = "zelkorw/selectKey";

namespace zk::dialogs {
namespace {

// A failure as a dialog value (its low word) and back.
int low_word(HRESULT hr) { return static_cast<int>(static_cast<uint32_t>(hr) & 0xFFFFu); }

}  // namespace

KeySelectDialog::KeySelectDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                 stringlist *recipients, const format_entry *export_table, QWidget *owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::KeySelectDialog>()),
      handle_(h),
      secring_(secring),
      keyring_(keyring),
      recipients_(recipients),
      export_table_(export_table) {
  prepare(this);
  ui_->setupUi(this);
  // Taller than the list alone by the two lines of the note under it.
  ui::fix_size(this, ui::dialog_units(font(), 277, 121));
  // Whether the own key goes along, and how to choose several keys.
  const bool own_added = zelkorw_fEncryptToSelf(h) && zelkorw_getMyFpr(h);
  ui_->static_note->setText(ui::from_engine(
      strings::text(own_added ? strings::kRecipientsWithOwnKey : strings::kRecipientsChooseSeveral)));
  setup_key_columns(ui_->list1015, kNameWidth, kFingerprintWidth, kUseWidth);
  ui_->list1015->setEnabled(true);
  ui_->button1009->setEnabled(true);
  // press_ok() takes no arguments, so the double-clicked row is not passed on; what counts is the
  // selection at that moment, which may hold several rows.
  connect(ui_->list1015, &QTreeWidget::itemDoubleClicked, this, &KeySelectDialog::press_ok);
  connect(ui_->ok, &QPushButton::clicked, this, &KeySelectDialog::press_ok);
  connect(ui_->cancel, &QPushButton::clicked, this, &KeySelectDialog::reject);
  connect(ui_->button1009, &QPushButton::clicked, this, &KeySelectDialog::press_manage);
  refill();
}

KeySelectDialog::~KeySelectDialog() = default;

// The 1 leaves out gpg's default keyring, whereas the key manager passes 0, so a key shown there
// may be absent here.
void KeySelectDialog::refill() {
  // A failed listing leaves what was listed; the dialog stays usable.
  if (HRESULT hr = fill_key_list(ui_->list1015, handle_, secring_, keyring_, 1); hr != 0) ZK_TRACE(hr);
}

void KeySelectDialog::press_ok() {
  QTreeWidget *list = ui_->list1015;
  // Recipients are appended in the order of the rows, not in the order they were selected.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = list->topLevelItem(i);
    if (!item->isSelected()) continue;
    std::string fpr;
    HRESULT hr = row_fingerprint(item, fpr);
    if (hr == 0) hr = stringlist_add_node(recipients_, fpr.c_str());
    if (hr != 0) {
      ZK_TRACE(hr);
      // A dialog value carries only the low 16 bits: 0x8007000E ends the dialog with 14, and the C
      // entry rebuilds a Win32 HRESULT from that 14.
      done(low_word(hr));
      return;
    }
  }
  // Tests the list, not the selection, so recipients the caller had already put in are enough to
  // go on. Answering No to the question keeps the dialog open.
  if (stringlist_get_len(recipients_) == 0) {
    int answer = message_box(strings::text(strings::kNoRecipientsAbort), "Confirmation",
                             ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    if (answer == ZK_IDYES) done(kCancelValue);
    return;
  }
  done(0);
}

void KeySelectDialog::press_manage() {
  HRESULT hr = zelkorw_editGpgKey(handle_, this, secring_, keyring_, 0, export_table_);
  // 0 says that the manager ran, not that it changed anything. The refill drops the current
  // selection.
  if (hr == 0) refill();
}

void KeySelectDialog::reject() { done(kCancelValue); }

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT zelkorw_selectGpgKey(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    stringlist *recipients, const format_entry *export_table) {
  // Checked first and returned untraced, unlike the failures below.
  if (!recipients) return ZK_E_INVALID_DATA;
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  int value;
  {
    zk::dialogs::KeySelectDialog dialog(h, secring, keyring, recipients, export_table,
                                        static_cast<QWidget *>(owner));
    // The value outlives the block, so the dialog is already destroyed when the value is
    // translated.
    value = dialog.exec();
  }
  if (value == 0) return 0;
  if (value == zk::dialogs::kCancelValue) return ZK_E_CANCELLED;
  return ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(value));
}

}  // extern "C"
