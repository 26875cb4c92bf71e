// Dialog 124 "For Your Eyes Only": a decrypted text shown read-only, as
// plain text, with OK.  The text can be read and scrolled, never selected
// or copied: it becomes no selection or clipboard content of the program.
#ifndef ZK_ZELKORW_FLOWS_FYEO_VIEWER_H
#define ZK_ZELKORW_FLOWS_FYEO_VIEWER_H

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class FyeoViewer;
}

namespace zk::fyeo {

class Viewer : public QDialog {
  Q_OBJECT

 public:
  enum Id { kDialogId = 124, kEditId = 1000, kOkId = 1 };

  // Shows text (wiped here once the window holds it; may be empty).
  Viewer(QString &text, QWidget *owner);
  // Clears the window's text.
  ~Viewer() override;

  void done(int value) override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

 private:
  void wipe_text();

  std::unique_ptr<Ui::FyeoViewer> ui_;
};

// Shows text in the viewer until the user closes it: 0, or -1 (traced)
// when it cannot be shown.  text is wiped either way.
int run_viewer(QWidget *owner, QString &text);

}  // namespace zk::fyeo

#endif
