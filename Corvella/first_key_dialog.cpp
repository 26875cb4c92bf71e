/*
 * Asks a user without an own key whether to create one, import one or decide later. Each button
 * closes the dialog with its own result code, which MainWindow::offer_key_pair switches on after
 * exec(); the dialog itself touches no keys.
 */
#include "Corvella/first_key_dialog.h"

#include <QPushButton>

#include "appui/strings.h"
#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "ui_first_key_dialog.h"

namespace corvella {

FirstKeyDialog::FirstKeyDialog(QWidget *owner) : QDialog(owner), ui_(std::make_unique<Ui::FirstKeyDialog>()) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Set before setupUi and before the width below, which is computed from font().
  setFont(zk::ui::dialog_font());
  ui_->setupUi(this);
  ui_->static_text->setText(QString::fromUtf8(ui_text(kFirstKeyText)));
  ui_->create->setText(QString::fromUtf8(ui_text(kFirstKeyCreate)));
  ui_->import->setText(QString::fromUtf8(ui_text(kFirstKeyImport)));
  ui_->later->setText(QString::fromUtf8(ui_text(kFirstKeyLater)));
  ui_->static_text->setMinimumWidth(zk::ui::dialog_units(font(), 220, 0).width());
  zk::ui::keep_title_whole(this);
  // done() makes exec() return the given code.
  connect(ui_->create, &QPushButton::clicked, this, [this] { done(kCreate); });
  connect(ui_->import, &QPushButton::clicked, this, [this] { done(kImport); });
  connect(ui_->later, &QPushButton::clicked, this, [this] { done(kLater); });
}

// Defined here because destroying the unique_ptr needs the complete Ui::FirstKeyDialog type.
FirstKeyDialog::~FirstKeyDialog() = default;

}  // namespace corvella
