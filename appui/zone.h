// A zone of the main window: a framed square whose inside is exactly one
// zone picture, which takes dropped files, double-clicks and, with the
// focus, Enter and Space, and flashes before each command.
#ifndef CORVELLA_ZONE_H
#define CORVELLA_ZONE_H

#include <QLabel>
#include <QPixmap>
#include <functional>

class QMimeData;

namespace corvella {

class Zone : public QLabel {
  Q_OBJECT

 public:
  // name is the object name ("zoneEncrypt", "zoneDecrypt").
  Zone(const QString &name, QWidget *parent);

  // The zone's picture made for a device pixel ratio.
  using PictureSource = std::function<QPixmap(qreal dpr)>;
  // Shows the picture of source at the zone's device pixel ratio, and
  // makes it again (with its inverted copy) whenever the zone comes to a
  // screen of another ratio, so that it is never scaled up; false, and
  // nothing changed, when source gives no picture.
  bool set_source(PictureSource source);
  // The normal picture and its inverted copy.
  void set_pictures(const QPixmap &normal, const QPixmap &inverted);
  const QPixmap &normal() const { return normal_; }
  const QPixmap &inverted() const { return inverted_; }
  // True while the zone shows its inverted picture.
  bool showing_inverted() const { return showing_inverted_; }

  // Two rounds of inverted and normal picture, 50 ms each, then the final
  // picture (the normal one); the window keeps repainting meanwhile but
  // takes no input.
  void flash();
  void show_normal();
  // What a double-click does (Enter, Space, a screen reader's press).
  void activate();

 signals:
  // A double-click, or Enter or Space while the zone has the focus.
  void double_clicked();
  // A drop of local files; mime stays valid while the signal is handled.
  void dropped(const QMimeData *mime);

 protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool event(QEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void show_picture(const QPixmap &picture, bool inverted);
  // Makes the pictures again when the device pixel ratio has changed.
  void follow_ratio();
  PictureSource source_;
  QPixmap normal_, inverted_;
  bool showing_inverted_ = false;
};

// Processes events other than user input for ms milliseconds.
void pause_without_input(int ms);

}  // namespace corvella

#endif
