#include "CorvellaOp/option_dialog.h"

#include <algorithm>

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
  // Dialog 101: 187 x 93 units; the controls where the template puts them,
  // each grown to its text where that is longer (the buttons move right and
  // the dialog grows with them), so nothing is cut in either language.
  QRect check = dialog_rect(font(), 5, 10, 100, 15);
  check.setWidth(std::max(check.width(), ui_->checkBox1000->sizeHint().width()));
  QRect ok = dialog_rect(font(), 130, 7, 50, 14), cancel = dialog_rect(font(), 130, 24, 50, 14);
  const int button_width = std::max({ok.width(), ui_->button1->sizeHint().width(), ui_->button2->sizeHint().width()});
  const int shift = std::max(0, check.right() + dialog_units(font(), 5, 0).width() - ok.left());
  QSize size = dialog_units(font(), 187, 93);
  size.rwidth() += shift + button_width - ok.width();
  ok = QRect(ok.left() + shift, ok.top(), button_width, ok.height());
  cancel = QRect(cancel.left() + shift, cancel.top(), button_width, cancel.height());
  setFixedSize(size);
  ui_->button1->setGeometry(ok);
  ui_->button2->setGeometry(cancel);
  ui_->checkBox1000->setGeometry(check);
  ui_->checkBox1000->setChecked(debug != 0);
  // The one thing to change has the focus; Enter still means OK (default).
  ui_->checkBox1000->setFocus();
  connect(ui_->button1, &QPushButton::clicked, this, &OptionDialog::ok);
  connect(ui_->button2, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

// Defined here, where Ui::OptionDialog is a complete type, as the unique_ptr must be able to
// delete it.
OptionDialog::~OptionDialog() = default;

std::string OptionDialog::debug_log_text() const { return ui_->checkBox1000->text().toStdString(); }

void OptionDialog::ok() {
  // The key is written on every OK, changed or not; a failing write is not reported.
  zk::app::write_string(settings_, "Corvella", "debug", ui_->checkBox1000->isChecked() ? "-1" : "0");
  result_id_ = kIdOk;
  done(kIdOk);
}

}  // namespace zk::op
