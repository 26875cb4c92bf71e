// Dialog 133, the choice of an input's file type, and its C entry
// choose_archive_type.
#include "dialogs/archive_type_dialog.h"

#include <QComboBox>
#include <QPushButton>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "platform/platform.h"
#include "ui_archive_type_dialog.h"
#include "dialogs/dialog_support.h"
#include "progress/progress_ui.h"

// Fills a combo box from a caller's table ended by ARC_NONE, runs it as a modal dialog and hands
// back the id of the picked row. The result travels through chosen_ and not through the value of
// exec(), so cancelling, a null table and a thread that cannot show dialogs give ARC_NONE alike.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {

ArchiveTypeDialog::ArchiveTypeDialog(const archive_type_entry *table, QWidget *owner)
    : QDialog(owner), ui_(std::make_unique<Ui::ArchiveTypeDialog>()), table_(table) {
  prepare(this);
  ui_->setupUi(this);
  ui::fix_size(this, ui::dialog_units(font(), 134, 49));
  // Items are added in table order, so a combo index can later serve as a row index into table_.
  for (const archive_type_entry *row = table_; row->id != ARC_NONE; ++row, ++rows_)
    ui_->combo1025->addItem(ui::from_engine(row->extension ? row->extension : ""));
  ui_->combo1025->setCurrentIndex(0);
  connect(ui_->ok, &QPushButton::clicked, this, &ArchiveTypeDialog::press_ok);
  connect(ui_->cancel, &QPushButton::clicked, this, &ArchiveTypeDialog::reject);
}

ArchiveTypeDialog::~ArchiveTypeDialog() = default;

void ArchiveTypeDialog::press_ok() {
  if (rows_ == 0) {
    reject();
    return;
  }
  int index = ui_->combo1025->currentIndex();
  // currentIndex() is -1 when no item is current; row 0 is then taken, which exists because rows_
  // is not 0 here.
  if (index < 1) index = 0;
  chosen_ = table_[index].id;
  done(0);
}

void ArchiveTypeDialog::reject() {
  chosen_ = ARC_NONE;
  done(kCancelValue);
}

}  // namespace zk::dialogs

extern "C" {

ZK_API int32_t choose_archive_type(void *owner, const archive_type_entry *table) {
  if (!table) {
    ZK_TRACE(ZK_E_INVALIDARG);
    return ARC_NONE;
  }
  if (!zk::dialogs::can_show()) {
    ZK_TRACE(-1);
    return ARC_NONE;
  }
  zk::dialogs::ArchiveTypeDialog dialog(table, static_cast<QWidget *>(owner));
  dialog.exec();
  return dialog.chosen();
}

}  // extern "C"
