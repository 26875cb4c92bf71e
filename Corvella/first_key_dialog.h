// The question of a first start without an own key: what the program can
// do without one, and the offer to create a key pair or import one.
#ifndef CORVELLA_FIRST_KEY_DIALOG_H
#define CORVELLA_FIRST_KEY_DIALOG_H

#include <QDialog>
#include <memory>

namespace Ui {
class FirstKeyDialog;
}

namespace corvella {

class FirstKeyDialog : public QDialog {
  Q_OBJECT

 public:
  // The dialog's results: the button pressed (the close box and Escape
  // are "later").
  enum Choice { kLater = 0, kCreate = 1, kImport = 2 };
  explicit FirstKeyDialog(QWidget *owner);
  ~FirstKeyDialog() override;

 private:
  std::unique_ptr<Ui::FirstKeyDialog> ui_;
};

}  // namespace corvella

#endif
