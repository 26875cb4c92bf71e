// The stock icons drawn from vector shapes, and the style that serves them.
#include "appcommon/stock_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace zk::app {
namespace {

// Every icon is drawn on a square of kUnits units scaled to the target.
constexpr qreal kUnits = 32.0;

// The drawing functions take rims and shades from these with darker() and lighter(), so a change
// here shifts several icons: kInfoBlue fills the information and question discs and, darkened, the
// floppy and the strip on the desktop's window.
const QColor kInfoBlue(0x2a, 0x6c, 0xc8);
const QColor kErrorRed(0xcc, 0x25, 0x25);
const QColor kWarningAmber(0xf2, 0xb1, 0x0c);
const QColor kOutline(0x30, 0x30, 0x30);
const QColor kMetal(0xb8, 0xbd, 0xc4);
const QColor kScreen(0x5b, 0x9b, 0xd8);

// Has to agree with the switch in draw(): a kind accepted here without a case there would come out
// as an empty, transparent icon. stock_icon() and StockIconStyle both ask here first.
bool drawn(QStyle::StandardPixmap kind) {
  switch (kind) {
    case QStyle::SP_MessageBoxInformation:
    case QStyle::SP_MessageBoxWarning:
    case QStyle::SP_MessageBoxCritical:
    case QStyle::SP_MessageBoxQuestion:
    case QStyle::SP_ComputerIcon:
    case QStyle::SP_DesktopIcon:
    case QStyle::SP_DriveHDIcon:
    case QStyle::SP_DriveFDIcon:
    case QStyle::SP_DriveNetIcon:
      return true;
    default:
      return false;
  }
}

// Round caps reach half the width past each end, so a line of width 4.0 from 15.0 to 23.5 covers
// 13.0 to 25.5. The drawings below leave room for that.
QPen round_pen(const QColor &colour, qreal width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A disc of the icon's colour with a thin darker rim.
void disc(QPainter &p, const QColor &colour) {
  // The pen is centred on the ellipse's edge: with the edge at 2.5 and 29.5 the rim covers 2 to 30
  // and stays inside the 32-unit square.
  p.setPen(QPen(colour.darker(130), 1.0));
  p.setBrush(colour);
  p.drawEllipse(QRectF(2.5, 2.5, 27.0, 27.0));
}

// The dot ends at 11.7 and the stem's cap begins at 13.0, which leaves a gap of 1.3 units between
// them.
void information(QPainter &p) {
  disc(p, kInfoBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16.0, 9.5), 2.2, 2.2);
  p.setPen(round_pen(Qt::white, 4.0));
  p.drawLine(QPointF(16.0, 15.0), QPointF(16.0, 23.5));
}

void critical(QPainter &p) {
  disc(p, kErrorRed);
  p.setPen(round_pen(Qt::white, 3.6));
  p.drawLine(QPointF(11.0, 11.0), QPointF(21.0, 21.0));
  p.drawLine(QPointF(21.0, 11.0), QPointF(11.0, 21.0));
}

void question(QPainter &p) {
  disc(p, kInfoBlue);
  QPainterPath hook;
  hook.moveTo(11.6, 12.2);
  // The first curve goes over the top to the right side, the second comes back to the middle at x
  // 16, above the dot. The stroke ends at 19.2 + 1.7 = 20.9 and the dot starts at 22.1, so they
  // stay apart.
  hook.cubicTo(11.6, 6.6, 20.6, 6.4, 20.6, 11.8);
  hook.cubicTo(20.6, 15.4, 16.0, 15.6, 16.0, 19.2);
  // drawPath() fills an open path too, so the disc's brush is taken away first.
  p.setBrush(Qt::NoBrush);
  p.setPen(round_pen(Qt::white, 3.4));
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16.0, 24.2), 2.1, 2.1);
}

void warning(QPainter &p) {
  QPainterPath triangle;
  triangle.moveTo(16.0, 3.0);
  triangle.lineTo(30.0, 28.5);
  triangle.lineTo(2.0, 28.5);
  triangle.closeSubpath();
  // The round joins keep the corners within 0.9 units of the triangle, 1.1 to 30.9 across; mitred
  // ones would stick out further.
  p.setPen(round_pen(kWarningAmber.darker(135), 1.8));
  p.setBrush(kWarningAmber);
  p.drawPath(triangle);
  p.setPen(round_pen(kOutline, 3.6));
  p.drawLine(QPointF(16.0, 11.0), QPointF(16.0, 19.0));
  p.setPen(Qt::NoPen);
  p.setBrush(kOutline);
  p.drawEllipse(QPointF(16.0, 24.0), 2.0, 2.0);
}

// A monitor on its stand; the desktop's shows a window on its screen.
void monitor(QPainter &p, bool desktop) {
  // Outlines lie on half units so that a pen one unit wide covers whole units, and so whole pixels
  // when the icon is drawn at 32 pixels.
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(kMetal);
  // The stand comes before the case, which then covers the top of the neck: the neck starts at
  // 21.5 and the case reaches down to 22.5.
  p.drawRect(QRectF(12.5, 21.5, 7.0, 4.0));
  p.drawRoundedRect(QRectF(7.5, 25.5, 17.0, 3.0), 1.0, 1.0);
  p.setBrush(kMetal.lighter(110));
  p.drawRoundedRect(QRectF(2.5, 4.5, 27.0, 18.0), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(desktop ? kScreen.darker(115) : kScreen);
  p.drawRect(QRectF(5.0, 7.0, 22.0, 13.0));
  if (desktop) {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.0, 9.5, 11.0, 7.5));
    p.setBrush(kInfoBlue.darker(120));
    p.drawRect(QRectF(8.0, 9.5, 11.0, 2.0));
  }
}

// A drive seen from the front with its light; the network drive hangs on
// a line.
void drive(QPainter &p, bool network) {
  // The network drive sits 4 units higher to make room for its line: its body ends at 17.5 instead
  // of 21.5, and the cable runs from there down to 25.
  const qreal top = network ? 6.5 : 10.5;
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(kMetal);
  p.drawRoundedRect(QRectF(2.5, top, 27.0, 11.0), 2.0, 2.0);
  p.setPen(round_pen(kOutline.lighter(160), 1.2));
  p.drawLine(QPointF(6.0, top + 7.5), QPointF(19.0, top + 7.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3c, 0xb0, 0x3c));
  p.drawEllipse(QPointF(24.5, top + 5.5), 1.8, 1.8);
  if (network) {
    p.setPen(round_pen(kOutline, 1.6));
    p.drawLine(QPointF(16.0, top + 11.0), QPointF(16.0, 25.0));
    p.drawLine(QPointF(5.0, 25.0), QPointF(27.0, 25.0));
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(kScreen);
    // Painted last so that it covers the point where the two lines meet.
    p.drawRect(QRectF(13.5, 22.5, 5.0, 5.0));
  }
}

void floppy(QPainter &p) {
  QPainterPath body;
  body.moveTo(4.5, 4.5);
  body.lineTo(24.5, 4.5);
  body.lineTo(27.5, 7.5);
  body.lineTo(27.5, 27.5);
  body.lineTo(4.5, 27.5);
  body.closeSubpath();
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(kInfoBlue.darker(130));
  p.drawPath(body);
  p.setBrush(kMetal);
  p.drawRect(QRectF(10.5, 4.5, 11.0, 8.0));
  p.setBrush(Qt::white);
  // The label's lower edge lies on the body's, at 27.5, so the two outlines fall together.
  p.drawRect(QRectF(8.5, 16.5, 15.0, 11.0));
}

// Maps the 32-unit square onto target: a side of 48 gives a scale of 1.5, so x 16 lands 24 from
// the left edge. Pens and coordinates scale alike, and save() and restore() keep the changes from
// the caller's painter.
void draw(QPainter &p, const QRectF &target, QStyle::StandardPixmap kind) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.translate(target.topLeft());
  p.scale(target.width() / kUnits, target.height() / kUnits);
  switch (kind) {
    case QStyle::SP_MessageBoxInformation: information(p); break;
    case QStyle::SP_MessageBoxWarning: warning(p); break;
    case QStyle::SP_MessageBoxCritical: critical(p); break;
    case QStyle::SP_MessageBoxQuestion: question(p); break;
    case QStyle::SP_ComputerIcon: monitor(p, false); break;
    case QStyle::SP_DesktopIcon: monitor(p, true); break;
    case QStyle::SP_DriveHDIcon: drive(p, false); break;
    case QStyle::SP_DriveNetIcon: drive(p, true); break;
    case QStyle::SP_DriveFDIcon: floppy(p); break;
    default: break;
  }
  p.restore();
}

// Draws one kind at whatever size it is asked for.  A pixmap is made at
// exactly the size asked (QIcon asks for the device pixels: the logical
// size times the device pixel ratio), so nothing is ever scaled up.
class StockIconEngine : public QIconEngine {
 public:
  explicit StockIconEngine(QStyle::StandardPixmap kind) : kind_(kind) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    // A square in the middle of rect.
    const int side = qMin(rect.width(), rect.height());
    // A rect of 40 by 24 gives a side of 24, moved 8 to the right. Dividing by 2.0 keeps a half
    // pixel when the difference is odd.
    QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
    painter->save();
    // Disabled is the one mode that looks different; the others are drawn at full strength.
    if (mode == QIcon::Disabled) painter->setOpacity(0.45);
    draw(*painter, square, kind_);
    painter->restore();
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing does not cover the corners.
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is turned into a pixmap.
      QPainter painter(&image);
      paint(&painter, QRect(QPoint(0, 0), size), mode == QIcon::Disabled ? QIcon::Disabled : QIcon::Normal, state);
    }
    return QPixmap::fromImage(image);
  }

  // Any size can be drawn, so the size asked for is the answer, not the nearest of a fixed set.
  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine *clone() const override { return new StockIconEngine(kind_); }
  QString key() const override { return QStringLiteral("zk-stock-icon"); }

 private:
  QStyle::StandardPixmap kind_;
};

// The logical side the style shows kind at.
int shown_side(const QStyle *style, QStyle::StandardPixmap kind) {
  // The side depends on where the kind appears: message box icons use the style's message box
  // metric, the computer and drive icons its small icon metric.
  switch (kind) {
    case QStyle::SP_MessageBoxInformation:
    case QStyle::SP_MessageBoxWarning:
    case QStyle::SP_MessageBoxCritical:
    case QStyle::SP_MessageBoxQuestion:
      return style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    default:
      return style->pixelMetric(QStyle::PM_SmallIconSize);
  }
}

class StockIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap kind, const QStyleOption *option, const QWidget *widget) const override {
    QIcon theirs = QProxyStyle::standardIcon(kind, option, widget);
    if (!drawn(kind)) return theirs;
    // An icon theme's icon that has the pixels for twice its size stays.
    const int twice = 2 * shown_side(this, kind);
    // With a message box size of 48, twice is 96: a theme icon that offers 96 stays, one that
    // stops at 48 is replaced. The name is what tells a theme's icon from the style's built-in
    // bitmaps, which have none.
    if (!theirs.isNull() && !theirs.name().isEmpty() && theirs.actualSize(QSize(twice, twice)).width() >= twice)
      return theirs;
    return stock_icon(kind);
  }
};

}  // namespace

QIcon stock_icon(QStyle::StandardPixmap kind) {
  if (!drawn(kind)) return {};
  // The QIcon takes ownership of the engine.
  return QIcon(new StockIconEngine(kind));
}

void install_stock_icons() {
  // Without this check a second call would replace the installed proxy with another.
  if (dynamic_cast<StockIconStyle *>(QApplication::style())) return;
  // The proxy owns its base: a fresh copy of the application style.
  QStyle *base = QStyleFactory::create(QApplication::style()->name());
  // setStyle() takes ownership of the proxy and deletes the application's former style, so that
  // style cannot serve as the base and its name has to be read before this call.
  QApplication::setStyle(new StockIconStyle(base));
}

}  // namespace zk::app
