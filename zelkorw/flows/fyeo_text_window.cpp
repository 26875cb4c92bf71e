// The text window of For Your Eyes Only.
#include "flows/fyeo_text_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "ui_fyeo_text_window.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "progress/progress_ui.h"
#include "dialogs/translation.h"

namespace zk::fyeo {

// Collects the typed text and passes it to the callback when OK is clicked, keeping the window
// open until the callback returns. Cancel, the close box and reject all lead to done() with the
// cancel value, while OK ends with 0. The busy_ flag ties these paths together: while it is set, a
// second OK and every attempt to close are ignored. The text is wiped on closing and again on
// destruction.
TextWindow::TextWindow(OnOk on_ok, QWidget *owner)
    : QDialog(owner), ui_(std::make_unique<Ui::FyeoTextWindow>()), on_ok_(std::move(on_ok)) {
  strings::ensure_translations();
  ui_->setupUi(this);
  dialogs::prepare(this);
  ui::fix_size(this, ui::dialog_units(font(), 294, 175));
  ui_->edit1000->setReadOnly(false);
  ui_->edit1000->setAccessibleName(ui::from_engine(strings::text(strings::kFyeoTextName)));
  ui_->edit1000->setFocus();
  ui_->edit1000->installEventFilter(this);
  connect(ui_->button1, &QPushButton::clicked, this, &TextWindow::on_ok);
  connect(ui_->button2, &QPushButton::clicked, this, [this] { done(dialogs::kCancelValue); });
}

TextWindow::~TextWindow() { wipe_text(); }

void TextWindow::on_ok() {
  if (busy_) return;
  // Set before the callback, because a dialog shown there runs its own event loop, which can
  // deliver further events to this window.
  busy_ = true;
  QString text = ui_->edit1000->toPlainText();
  if (on_ok_) on_ok_(text, this);
  dialogs::wipe(text);
  // Must be cleared before done(), which returns at once while the flag is set and would leave the
  // window open.
  busy_ = false;
  done(0);
}

void TextWindow::done(int value) {
  // While OK's work runs its dialogs are the user's to end, not this window.
  if (busy_) return;
  wipe_text();
  QDialog::done(value);
}

void TextWindow::closeEvent(QCloseEvent *event) {
  if (busy_) {
    event->ignore();
    return;
  }
  event->accept();
  done(dialogs::kCancelValue);
}

// QDialog's own reject() would end with 0, which is the value OK uses here.
void TextWindow::reject() { done(dialogs::kCancelValue); }

bool TextWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui_->edit1000 && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
      ui_->edit1000->insertPlainText(QStringLiteral("\t"));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TextWindow::wipe_text() {
  // The document lets go of the text and of its undo history.
  ui_->edit1000->document()->clear();
  ui_->edit1000->clear();
}

}  // namespace zk::fyeo
