// Dialog 121, the about box: the product line and the rights line of the
// program's version block.
#ifndef CORVELLA_ABOUT_DIALOG_H
#define CORVELLA_ABOUT_DIALOG_H

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace corvella {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget *owner);
  ~AboutDialog() override;

  // The close box ends the dialog with 0, as OK does.
  void reject() override;

 private:
  std::unique_ptr<Ui::AboutDialog> ui_;
};

}  // namespace corvella

#endif
