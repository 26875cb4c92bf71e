#include "CorvellaOp/option_dialog.h"

#include "CorvellaOp/strings.h"
#include "appcommon/profile.h"
#include "dialogfont/dialog_font.h"
#include "ui_option_dialog.h"

namespace zk::op {

using ui::dialog_font;
using ui::dialog_rect;
using ui::dialog_units;

OptionDialog::OptionDialog(std::string settings, int debug, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::OptionDialog>()),
      settings_(std::move(settings)) {
  ui_->setupUi(this);
  setFont(dialog_font());
  setWindowTitle(text(kStrTitle));
  ui_->checkBox1000->setText(text(kStrDebugLog));
  ui_->button1->setText(text(kStrOk));
  ui_->button2->setText(text(kStrCancel));
  // Dialog 101: 187 x 93 units; the controls where the template puts them.
  setFixedSize(dialog_units(font(), 187, 93));
  ui_->button1->setGeometry(dialog_rect(font(), 130, 7, 50, 14));
  ui_->button2->setGeometry(dialog_rect(font(), 130, 24, 50, 14));
  ui_->checkBox1000->setGeometry(dialog_rect(font(), 5, 10, 100, 15));
  ui_->checkBox1000->setChecked(debug != 0);
  // The one thing to change has the focus; Enter still means OK (default).
  ui_->checkBox1000->setFocus();
  connect(ui_->button1, &QPushButton::clicked, this, &OptionDialog::ok);
  connect(ui_->button2, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

OptionDialog::~OptionDialog() = default;

std::string OptionDialog::debug_log_text() const { return ui_->checkBox1000->text().toStdString(); }

void OptionDialog::ok() {
  // The key is written on every OK, changed or not; a failing write is not reported.
  zk::app::write_string(settings_, "Corvella", "debug", ui_->checkBox1000->isChecked() ? "-1" : "0");
  result_id_ = kIdOk;
  done(kIdOk);
}

}  // namespace zk::op
