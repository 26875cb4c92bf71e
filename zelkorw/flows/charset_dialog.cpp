// Dialog 135, the choice of the character set a decrypted text is
// converted into.
#include "flows/charset_dialog.h"

#include <QComboBox>
#include <QPushButton>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_charset_dialog.h"
#include "dialogs/dialog_support.h"
#include "flows/text_charsets.h"
#include "zelkorw/zelkorw_flows.h"

// Runs a modal choice whose exec() result is a character-set id, passed through done(), and not
// QDialog's Accepted or Rejected.
static constexpr char kTraceSource[] = "zelkorw/zelkorw_clipboard";

namespace zk::flows {

CharsetDialog::CharsetDialog(QWidget *owner) : QDialog(owner), ui_(std::make_unique<Ui::CharsetDialog>()) {
  dialogs::prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 134, 49));
  // Items go in by table order, so press_ok can use the combo index as the row number; sorting the
  // combo would break that.
  for (int id = 0; id < shown_charset_rows(); ++id)
    ui_->combo1019->addItem(QString::fromLatin1(charset_row(id).shown));
  ui_->combo1019->setCurrentIndex(0);
  connect(ui_->button1, &QPushButton::clicked, this, &CharsetDialog::press_ok);
  connect(ui_->button2, &QPushButton::clicked, this, &CharsetDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui::CharsetDialog, which the header only
// declares.
CharsetDialog::~CharsetDialog() = default;

void CharsetDialog::press_ok() {
  int index = ui_->combo1019->currentIndex();
  done(index < 0 ? ZK_CHARSET_UTF8 : charset_row(index).id);
}

// Escape and the close box arrive here too; QDialog's own reject would return 0, which
// choose_charset would pass on as an id.
void CharsetDialog::reject() { done(ZK_CHARSET_FALLBACK); }

int choose_charset(QWidget *owner) {
  if (!dialogs::can_show()) {
    ZK_TRACE(-1);
    return ZK_CHARSET_FALLBACK;
  }
  CharsetDialog dialog(owner);
  return dialog.exec();
}

}  // namespace zk::flows
