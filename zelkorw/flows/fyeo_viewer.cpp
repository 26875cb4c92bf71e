// Dialog 124 "For Your Eyes Only".
#include "flows/fyeo_viewer.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_fyeo_viewer.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "progress/progress_ui.h"
#include "dialogs/translation.h"

// Moves a decrypted text into a read-only edit and wipes the caller's string straight away. The OK
// button, the window's close and Escape all go through done(), which clears the edit before the
// dialog ends; the destructor clears it again for a viewer that is destroyed without having been
// closed.
static constexpr char kTraceSource[] = "zelkorw/zelkorw_fyeo";

namespace zk::fyeo {

Viewer::Viewer(QString &text, QWidget *owner) : QDialog(owner), ui_(std::make_unique<Ui::FyeoViewer>()) {
  strings::ensure_translations();
  ui_->setupUi(this);
  dialogs::prepare(this);
  ui::fix_size(this, ui::dialog_units(font(), 294, 175));
  ui_->edit1000->setReadOnly(true);
  ui_->edit1000->setAccessibleName(ui::from_engine(strings::text(strings::kFyeoViewerName)));
  ui_->edit1000->setUndoRedoEnabled(false);
  // Nothing shown here may leave the window by itself: a selection would
  // become the X11 PRIMARY selection, which every other program reads
  // (and keeps after the window is gone).  So the text cannot be
  // selected, and there is no context menu to copy or select it; the
  // keys still scroll it.
  ui_->edit1000->setTextInteractionFlags(Qt::NoTextInteraction);
  ui_->edit1000->setContextMenuPolicy(Qt::NoContextMenu);
  // setPlainText never reads markup: the text is shown as it is.
  ui_->edit1000->setPlainText(text);
  dialogs::wipe(text);
  ui_->button1->setFocus();
  connect(ui_->button1, &QPushButton::clicked, this, [this] { done(0); });
}

Viewer::~Viewer() { wipe_text(); }

void Viewer::done(int value) {
  wipe_text();
  QDialog::done(value);
}

void Viewer::closeEvent(QCloseEvent *event) {
  event->accept();
  done(0);
}

void Viewer::reject() { done(0); }

void Viewer::wipe_text() {
  ui_->edit1000->document()->clear();
  ui_->edit1000->clear();
}

int run_viewer(QWidget *owner, QString &text) {
  // No Viewer is built on this path to wipe the text, so it must happen here before the failure is
  // returned.
  if (!dialogs::can_show()) {
    dialogs::wipe(text);
    return ZK_TRACE(-1);
  }
  Viewer viewer(text, owner);
  viewer.exec();
  return 0;
}

}  // namespace zk::fyeo
