// Dialogs 112 and 114, the engine's text-entry box, and its C entry
// zelkorw_InputBoxEx.
#include "dialogs/input_box.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_input_box.h"
#include "ui_input_box_confirm.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_dialogs.h"

// Asks the user for one line of text and returns it in the caller's own buffer, which also
// supplies the initial text. The C entry checks the buffer, then builds the dialog and runs it
// modally. On OK, press_ok checks the text and copies it; done wipes the fields and ends the
// dialog with the value that the entry maps to its result.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {

// One byte of size is kept for the terminator, so a buffer of 1 byte takes only empty text; large
// buffers are capped at ZK_INPUTBOX_LIMIT.
int32_t InputBox::limit(int32_t size) { return std::min<int32_t>(size - 1, ZK_INPUTBOX_LIMIT); }

InputBox::InputBox(const Request &request, QWidget *owner) : QDialog(owner), request_(request) {
  prepare(this);
  if (confirm()) {
    confirmed_ = std::make_unique<Ui::InputBoxConfirm>();
    confirmed_->setupUi(this);
    prompt_ = confirmed_->static1018;
    entry_ = confirmed_->edit1004;
    confirm_ = confirmed_->edit1006;
    ok_ = confirmed_->ok;
    cancel_ = confirmed_->cancel;
  } else {
    plain_ = std::make_unique<Ui::InputBox>();
    plain_->setupUi(this);
    prompt_ = plain_->static1018;
    entry_ = plain_->edit1004;
    ok_ = plain_->ok;
    cancel_ = plain_->cancel;
  }
  prompt_->setMinimumSize(ui::dialog_units(font(), 120, 35));
  setWindowTitle(ui::from_engine(request_.title ? request_.title : ""));
  // The prompt names the field (its buddy), so an "&" of the caller's
  // text is doubled to be shown as written, not taken as a mnemonic.
  QString prompt = ui::from_engine(request_.prompt ? request_.prompt : "");
  prompt_->setText(QString(prompt).replace(u'&', QLatin1String("&&")));
  // A screen reader names the field by what the box asks (else its title).
  const QString asked = ui::from_engine(request_.prompt && *request_.prompt ? request_.prompt
                                        : request_.title ? request_.title : "");
  entry_->setAccessibleName(asked);
  // A prompt of several lines (the key it asks for, a refused attempt)
  // makes the box taller than its template, never narrower; contents
  // that need more room (a longer text) make it wider.
  ui::fix_size(this, ui::dialog_units(font(), 187, confirm() ? 92 : 72));
  const bool mask = (request_.flags & IB_MASK) != 0;
  make_secret_field(entry_, mask);
  if (confirm_) make_secret_field(confirm_, mask);
  cancel_->setVisible((request_.flags & IB_CANCEL) != 0);

  size_t n = strnlen(request_.buffer, static_cast<size_t>(request_.size - 1));
  QString initial = ui::from_engine(std::string_view(request_.buffer, n));
  entry_->setText(initial);
  wipe(initial);
  entry_->selectAll();
  entry_->setFocus();

  connect(ok_, &QPushButton::clicked, this, &InputBox::press_ok);
  connect(cancel_, &QPushButton::clicked, this, &InputBox::reject);
}

InputBox::~InputBox() = default;

bool InputBox::confirm() const { return (request_.flags & IB_CONFIRM) != 0; }

void InputBox::press_ok() {
  std::string text = to_engine_secret(entry_->text());
  if (text.size() > static_cast<size_t>(limit(request_.size))) {
    // Refused whole: a cut passphrase would be a different one.
    wipe(text);
    message_box(strings::text(strings::kInputTooLong), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  std::memcpy(request_.buffer, text.c_str(), text.size() + 1);
  if (!confirm()) {
    wipe(text);
    done(0);
    return;
  }
  std::string again = to_engine_secret(confirm_->text());
  const bool same = again == text;
  // A negative min_len counts as 0; cast directly, it would become a huge unsigned length that no
  // text reaches.
  const bool long_enough = text.size() >= static_cast<size_t>(std::max<int32_t>(request_.min_len, 0));
  wipe(text);
  wipe(again);
  if (!same) {
    message_box(strings::text(strings::kInputMismatch), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  if (!long_enough) {
    message_box(strings::text(strings::kInputTooShort), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  done(0);
}

// The base class would end with 0, the value of OK, and the entry would report success.
void InputBox::reject() { done(kCancelValue); }

void InputBox::done(int value) {
  if (ended_) return;
  ended_ = true;
  wipe_field(entry_);
  wipe_field(confirm_);
  QDialog::done(value);
}

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT zelkorw_InputBoxEx(void *owner, const char *prompt, const char *title, char *buffer,
                                  int32_t min_len, int32_t size, int flags) {
  if (!buffer || size < 1) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  int value;
  {
    // The request holds the caller's pointers, not copies, which is enough because the box is gone
    // before this call returns.
    zk::dialogs::InputBox box({prompt, title, buffer, size, min_len, flags}, static_cast<QWidget *>(owner));
    value = box.exec();
  }
  if (value == zk::dialogs::kCancelValue) return ZK_E_CANCELLED;
  return value == 0 ? 0 : ZK_TRACE(-1);
}

}  // extern "C"
