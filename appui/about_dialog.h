// Dialog 121, the about box: the product line and the rights line of the
// calling program's version block.
#ifndef CORVELLA_ABOUT_DIALOG_H
#define CORVELLA_ABOUT_DIALOG_H

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace corvella {

// A program's version block: product name, version and rights line.
struct VersionBlock {
  const char *product;
  const char *version;
  const char *copyright;
};

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(QWidget *owner, const VersionBlock &version);
  ~AboutDialog() override;

  // The close box ends the dialog with 0, as OK does.
  void reject() override;

 private:
  std::unique_ptr<Ui::AboutDialog> ui_;
};

}  // namespace corvella

#endif
