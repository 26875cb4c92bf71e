// Dialog 133 "ファイル形式を選択": the user says what kind of file an
// input of no known extension is.
#ifndef ZK_ZELKORW_DIALOGS_ARCHIVE_TYPE_DIALOG_H
#define ZK_ZELKORW_DIALOGS_ARCHIVE_TYPE_DIALOG_H

#include <QDialog>
#include <memory>

#include "zelkorw/zelkorw_dialogs.h"

namespace Ui {
class ArchiveTypeDialog;
}

namespace zk::dialogs {

class ArchiveTypeDialog : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 133, kComboId = 1025, kOkId = 1, kCancelId = 2 };

  // table: rows up to the one with id ARC_NONE; kept, not copied.
  ArchiveTypeDialog(const archive_type_entry *table, QWidget *owner);
  ~ArchiveTypeDialog() override;

  // The chosen row's id after exec(): ARC_NONE unless OK was pressed.
  int32_t chosen() const { return chosen_; }

  void reject() override;

 private slots:
  void press_ok();

 private:
  std::unique_ptr<Ui::ArchiveTypeDialog> ui_;
  const archive_type_entry *table_;
  int rows_ = 0;
  int32_t chosen_ = ARC_NONE;
};

}  // namespace zk::dialogs

#endif
