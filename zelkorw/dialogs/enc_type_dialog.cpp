// Dialog 134, the choice between public-key and symmetric encryption, and
// its C entry zelkorw_selectGpgEncType.
#include "zelkorw/dialogs/enc_type_dialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "ui_enc_type_dialog.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/dialogs/dialog_support.h"
#include "zelkorw/dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/selectEncType";

namespace zk::dialogs {
namespace {

// The longest fingerprint column text read back, and the longest
// symmetric passphrase, in bytes with the terminator.
constexpr size_t kColumnLimit = 1024;
constexpr size_t kPassphraseLimit = MAX_PATH;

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
  setFixedSize(ui::dialog_units(font(), 290, 195));
  ui_->button1009->setVisible(false);
  make_secret_field(ui_->edit1004, true);
  make_secret_field(ui_->edit1006, true);

  QTreeWidget *list = ui_->list1015;
  list->setColumnCount(2);
  list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Fingerprint")});
  list->header()->setStretchLastSection(false);
  list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->setColumnWidth(0, kNameWidth);
  list->setColumnWidth(1, kFingerprintWidth);

  // The start: public-key encryption, the list on, the passphrase off.
  list->setEnabled(true);
  ui_->radio1002->setChecked(true);
  switch_kind(true);

  connect(ui_->radio1002, &QRadioButton::toggled, this, &EncTypeDialog::switch_kind);
  connect(list, &QTreeWidget::itemDoubleClicked, this, &EncTypeDialog::accept_choice);
  connect(ui_->ok, &QPushButton::clicked, this, &EncTypeDialog::accept_choice);
  connect(ui_->cancel, &QPushButton::clicked, this, &EncTypeDialog::reject);
}

EncTypeDialog::~EncTypeDialog() = default;

void EncTypeDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) refill();
}

void EncTypeDialog::refill() {
  QTreeWidget *list = ui_->list1015;
  list->clear();
  stringlist *raw = nullptr;
  HRESULT hr = stringlist_create(&raw);
  StringListPtr keys(raw);
  if (hr != 0) {
    ZK_TRACE(hr);
    return;
  }
  hr = zelkor_listkeys(zelkorw_getGpgPath(handle_), zelkorw_getConfDir(handle_), secring_, keyring_, 1, 0,
                       keys.get());
  // The keys listed before a failure are still shown.
  if (hr != 0) ZK_TRACE(hr);
  const char *my_fpr = zelkorw_getMyFpr(handle_);
  for (stringlist_node *n = stringlist_get_head(keys.get()); n; n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    const char *colon = std::strchr(entry, ':');
    std::string fpr = colon ? std::string(entry, static_cast<size_t>(colon - entry)) : std::string(entry);
    const char *uid = colon ? colon + 1 : "";
    std::string display((fpr.size() + 3) / 4 * 5 + 2, '\0');
    if ((hr = format_fpr_for_list(display.data(), static_cast<int32_t>(display.size()), fpr.c_str(), my_fpr)) !=
        0) {
      ZK_TRACE(hr);
      return;
    }
    display.resize(std::strlen(display.c_str()));
    auto *item = new QTreeWidgetItem(list);
    // Plain item texts: a user ID is shown as it stands, never as markup.
    item->setText(0, ui::from_engine(uid));
    item->setText(1, ui::from_engine(display));
  }
}

void EncTypeDialog::switch_kind(bool on) {
  ui_->list1015->setEnabled(on);
  ui_->edit1004->setEnabled(!on);
  ui_->edit1006->setEnabled(!on);
}

void EncTypeDialog::accept_choice() {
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
    std::string display = ui::to_engine(item->text(1));
    if (display.size() >= kColumnLimit) display.resize(kColumnLimit - 1);
    std::string fpr(display.size() + 1, '\0');
    HRESULT hr = parse_fpr_from_list(fpr.data(), static_cast<int32_t>(fpr.size()), display.c_str());
    if (hr == 0) hr = stringlist_add_node(out_, fpr.c_str());
    if (hr != 0) {
      ZK_TRACE(hr);
      done(low_word(hr));
      return;
    }
    ++taken;
  }
  if (taken == 0) {
    int answer = message_box(strings::text(strings::kNoRecipientsAbort), "Confirmation",
                             ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    if (answer == ZK_IDYES) done(kCancelValue);
    return;
  }
  is_public_ = 1;
  done(0);
}

void EncTypeDialog::take_passphrase() {
  std::string passphrase = to_engine_secret(ui_->edit1004->text());
  std::string again = to_engine_secret(ui_->edit1006->text());
  const bool same = passphrase == again;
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

void EncTypeDialog::reject() { done(kCancelValue); }

void EncTypeDialog::done(int value) {
  if (ended_) return;
  ended_ = true;
  wipe_field(ui_->edit1004);
  wipe_field(ui_->edit1006);
  QDialog::done(value);
}

}  // namespace zk::dialogs

namespace {

struct EntryBuffer {
  char text[MAX_PATH] = {};
  ~EntryBuffer() { explicit_bzero(text, sizeof text); }
};

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_selectGpgEncType(zelkorw_handle *h, void *owner, stringlist *secring,
                                        stringlist *keyring, stringlist *out, int *is_public) {
  if (!out) return ZK_E_INVALID_DATA;
  if (!h) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zelkorw_getMyFpr(h)) {
    // No own key: symmetric encryption is the only kind there is.
    const std::string prompt = zk::strings::text(zk::strings::kEncryptPassphrasePrompt);
    EntryBuffer entry;
    HRESULT hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase(more than 8 chars)", entry.text, 8,
                                    sizeof entry.text, IB_MASK | IB_CONFIRM);
    if (hr == 0 && (hr = stringlist_add_node(out, entry.text)) != 0) return ZK_TRACE(hr);
    if (is_public) *is_public = 0;
    return hr;
  }
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  int value;
  int chosen_public;
  {
    zk::dialogs::EncTypeDialog dialog(h, secring, keyring, out, static_cast<QWidget *>(owner));
    value = dialog.exec();
    chosen_public = dialog.is_public();
  }
  if (value == 0) {
    if (is_public) *is_public = chosen_public;
    return 0;
  }
  if (value == zk::dialogs::kCancelValue) return ZK_E_CANCELLED;
  return ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(value));
}

}  // extern "C"
