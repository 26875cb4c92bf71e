// Dialog 134, the choice between public-key and symmetric encryption, and
// its C entry zelkorw_selectGpgEncType.
#include "dialogs/enc_type_dialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <cstring>
#include <string>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "util/secret.h"
#include "ui_enc_type_dialog.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/key_list.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_dialogs.h"

// Asks how to encrypt and puts the answer into the caller's out list: the fingerprints of the
// selected keys, or one passphrase. With no own key the C entry skips the dialog and uses an input
// box for the passphrase. Otherwise the dialog appends to out itself and ends through done(),
// whose value the entry turns into an HRESULT: 0 for success, kCancelValue for cancel, else the
// low 16 bits of a failure. is_public_ is set just before done(0), so it has meaning only after
// success.
static constexpr char kTraceSource[] = "zelkorw/selectEncType";

namespace zk::dialogs {
namespace {

// The longest symmetric passphrase, in bytes with the terminator.
constexpr size_t kPassphraseLimit = MAX_PATH;

// Keeps the part of a failure that fits the dialog value: 0x8007000E becomes 14, from which the C
// entry builds 0x8007000E again.
int low_word(HRESULT hr) { return static_cast<int>(static_cast<uint32_t>(hr) & 0xFFFFu); }

}  // namespace

EncTypeDialog::EncTypeDialog(zelkorw_handle *h, stringlist *secring, stringlist *keyring, stringlist *out,
                             QWidget *owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::EncTypeDialog>()),
      handle_(h),
      secring_(secring),
      keyring_(keyring),
      out_(out) {
  prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 290, 195));
  ui_->button1009->setVisible(false);
  make_secret_field(ui_->edit1004, true);
  make_secret_field(ui_->edit1006, true);

  QTreeWidget *list = ui_->list1015;
  setup_key_columns(list, kNameWidth, kFingerprintWidth);

  // The start: public-key encryption, the list on, the passphrase off.
  list->setEnabled(true);
  ui_->radio1002->setChecked(true);
  // Called directly because the signal is connected only below, so setChecked() cannot reach the
  // slot yet.
  switch_kind(true);

  connect(ui_->radio1002, &QRadioButton::toggled, this, &EncTypeDialog::switch_kind);
  connect(list, &QTreeWidget::itemDoubleClicked, this, &EncTypeDialog::accept_choice);
  connect(ui_->ok, &QPushButton::clicked, this, &EncTypeDialog::accept_choice);
  connect(ui_->cancel, &QPushButton::clicked, this, &EncTypeDialog::reject);
}

EncTypeDialog::~EncTypeDialog() = default;

void EncTypeDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example on restoring a minimized window;
  // the list is not filled again for it.
  if (!event->spontaneous()) refill();
}

void EncTypeDialog::refill() {
  // The keys listed before a failure are still shown.
  if (HRESULT hr = fill_key_list(ui_->list1015, handle_, secring_, keyring_, 1); hr != 0) ZK_TRACE(hr);
}

void EncTypeDialog::switch_kind(bool on) {
  ui_->list1015->setEnabled(on);
  ui_->edit1004->setEnabled(!on);
  ui_->edit1006->setEnabled(!on);
}

void EncTypeDialog::accept_choice() {
  // A double click on a key and the OK button both lead here; once the dialog has ended, nothing
  // more may be added to out_.
  if (ended_) return;
  if (ui_->radio1002->isChecked())
    take_recipients();
  else
    take_passphrase();
}

void EncTypeDialog::take_recipients() {
  QTreeWidget *list = ui_->list1015;
  int taken = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = list->topLevelItem(i);
    if (!item->isSelected()) continue;
    std::string fpr;
    HRESULT hr = row_fingerprint(item, fpr);
    if (hr == 0) hr = stringlist_add_node(out_, fpr.c_str());
    if (hr != 0) {
      ZK_TRACE(hr);
      done(low_word(hr));
      return;
    }
    ++taken;
  }
  // Answering Yes cancels the whole dialog; any other answer leaves it open for a selection.
  if (taken == 0) {
    int answer = message_box(strings::text(strings::kNoRecipientsAbort), "Confirmation",
                             ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    if (answer == ZK_IDYES) done(kCancelValue);
    return;
  }
  is_public_ = 1;
  done(0);
}

// Both fields are compared and measured as bytes in the engine's code page, the form in which the
// passphrase is stored. Each refusal returns without done(), so the dialog stays open for another
// try.
void EncTypeDialog::take_passphrase() {
  std::string passphrase = to_engine_secret(ui_->edit1004->text());
  std::string again = to_engine_secret(ui_->edit1006->text());
  const bool same = passphrase == again;
  // Taken now because again is wiped before the length is checked for the last time or reported.
  const size_t length = again.size();
  wipe(passphrase);
  if (!same) {
    wipe(again);
    message_box("Input Miss Match", "Error", ZK_MB_OK);
    return;
  }
  if (length == 0) {
    // gpg 2 cannot encrypt with an empty passphrase.
    message_box(strings::text(strings::kInputTooShort), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // The limit counts the terminator, so the longest passphrase accepted has kPassphraseLimit - 1
  // bytes.
  if (length >= kPassphraseLimit) {
    wipe(again);
    message_box(strings::text(strings::kInputTooLong), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  HRESULT hr = stringlist_add_node(out_, again.c_str());
  wipe(again);
  if (hr != 0) {
    ZK_TRACE(hr);
    done(low_word(hr));
    return;
  }
  is_public_ = 0;
  done(0);
}

// QDialog's own reject() would end with 0, which the C entry reads as success.
void EncTypeDialog::reject() { done(kCancelValue); }

// The one way out for OK, cancel and failures, so both passphrase fields are wiped however the
// dialog ends. ended_ makes the first value final.
void EncTypeDialog::done(int value) {
  if (ended_) return;
  ended_ = true;
  wipe_field(ui_->edit1004);
  wipe_field(ui_->edit1006);
  QDialog::done(value);
}

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT zelkorw_selectGpgEncType(zelkorw_handle *h, void *owner, stringlist *secring,
                                        stringlist *keyring, stringlist *out, int *is_public) {
  if (!out) return ZK_E_INVALID_DATA;
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zelkorw_getMyFpr(h)) {
    // No own key: symmetric encryption is the only kind there is.
    const std::string prompt = zk::strings::text(zk::strings::kEncryptPassphrasePrompt);
    zk::SecretField entry;
    HRESULT hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase(more than 8 chars)", entry.text(), 8,
                                    entry.size(), IB_MASK | IB_CONFIRM);
    if (hr == 0 && (hr = stringlist_add_node(out, entry.text())) != 0) return ZK_TRACE(hr);
    if (is_public) *is_public = 0;
    return hr;
  }
  // Only the dialog path needs this check here; the input box path above has returned by now.
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  int value;
  int chosen_public;
  {
    zk::dialogs::EncTypeDialog dialog(h, secring, keyring, out, static_cast<QWidget *>(owner));
    value = dialog.exec();
    chosen_public = dialog.is_public();
  }
  if (value == 0) {
    // Written only on success, so a cancelled or failed dialog leaves the caller's value as it
    // was.
    if (is_public) *is_public = chosen_public;
    return 0;
  }
  if (value == zk::dialogs::kCancelValue) return ZK_E_CANCELLED;
  return ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(value));
}

}  // extern "C"
