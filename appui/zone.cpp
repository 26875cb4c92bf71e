/*
 * A framed label that takes dropped files and reports a choice by signal. A double-click, Enter or
 * Space emits double_clicked, and a drop with URLs emits dropped. The picture comes from a stored
 * source function, which is called again whenever the screen's pixel ratio no longer matches the
 * picture held. flash alternates the normal and inverted pictures while running a nested event
 * loop, so other code can run, and even delete the zone, before it returns.
 */
#include "appui/zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <QKeyEvent>

#include "appui/pictures.h"
#include "appui/zone_accessible.h"

namespace corvella {

Zone::Zone(const QString &name, QWidget *parent) : QLabel(parent) {
  setObjectName(name);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setAlignment(Qt::AlignCenter);
  setAcceptDrops(true);
  // Reached with Tab; Enter or Space chooses as a double-click does.
  setFocusPolicy(Qt::StrongFocus);
  // The inside holds exactly one zone picture.
  int side = kZoneSide + 2 * frameWidth();
  // With the panel's line width of 2 this is 128 + 2 * 2 = 132, so the frame must be set up first.
  setFixedSize(side, side);
  install_zone_accessibility();
}

void Zone::activate() { emit double_clicked(); }

void Zone::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Holding the key down chooses once; the repeats are still accepted, so they do not travel
      // on to the parent.
      if (!event->isAutoRepeat()) activate();
      event->accept();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

// The focused zone shows a raised frame of the same width, so the layout
// and the picture stay where they are.
void Zone::focusInEvent(QFocusEvent *event) {
  setFrameShadow(QFrame::Raised);
  QLabel::focusInEvent(event);
}

void Zone::focusOutEvent(QFocusEvent *event) {
  setFrameShadow(QFrame::Sunken);
  QLabel::focusOutEvent(event);
}

bool Zone::set_source(PictureSource source) {
  // The source is tried before it is stored, so one that yields nothing leaves the old source and
  // picture in place.
  QPixmap picture = source ? source(devicePixelRatioF()) : QPixmap();
  if (picture.isNull()) return false;
  source_ = std::move(source);
  set_pictures(picture, inverted_picture(picture));
  return true;
}

void Zone::follow_ratio() {
  if (!source_ || qFuzzyCompare(normal_.devicePixelRatio(), devicePixelRatioF())) return;
  QPixmap picture = source_(devicePixelRatioF());
  if (picture.isNull()) return;
  normal_ = picture;
  inverted_ = inverted_picture(picture);
  // Keeps whichever picture is up, as the ratio can change in the middle of a flash.
  setPixmap(showing_inverted_ ? inverted_ : normal_);
}

bool Zone::event(QEvent *event) {
  // A move to another screen, or a change of the screen's scale.
  if (event->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
      || event->type() == QEvent::DevicePixelRatioChange
#endif
  )
    follow_ratio();
  return QLabel::event(event);
}

void Zone::showEvent(QShowEvent *event) {
  // The ratio may have changed while the zone was hidden, or since set_source ran before the first
  // show.
  follow_ratio();
  QLabel::showEvent(event);
}

void Zone::set_pictures(const QPixmap &normal, const QPixmap &inverted) {
  normal_ = normal;
  inverted_ = inverted;
  show_normal();
}

void Zone::show_normal() { show_picture(normal_, false); }

void Zone::show_picture(const QPixmap &picture, bool inverted) {
  setPixmap(picture);
  showing_inverted_ = inverted;
  // Paints at once; update would only queue the change.
  repaint();
}

void Zone::flash() {
  // Becomes null if the zone is destroyed during a pause, so it is tested after each one before
  // any member is touched.
  QPointer<Zone> self(this);
  for (int round = 0; round < 2 && self; ++round) {
    show_picture(inverted_, true);
    pause_without_input(50);
    if (!self) return;
    show_picture(normal_, false);
    pause_without_input(50);
  }
  if (self) show_normal();
}

void Zone::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) emit double_clicked();
}

void Zone::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Zone::dragMoveEvent(QDragMoveEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Zone::dropEvent(QDropEvent *event) {
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  // The mime data is valid only during this event, so receivers must read it before they return.
  emit dropped(event->mimeData());
}

void pause_without_input(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Timers and paint events still run here, while key and mouse input waits in the queue until a
  // later loop admits it.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace corvella
