/*
 * Turns picture files and Qt resources into zone pixmaps of kZoneSide logical pixels, drawn with
 * as many real pixels as the screen's ratio asks for, and gathers the program's icon. A picture
 * that cannot be read gives a null pixmap, which inverted_picture passes on as null.
 */
#include "appui/pictures.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>

namespace corvella {

QPixmap picture_from_file(const QString &file, qreal dpr) {
  if (file.isEmpty()) return {};
  QImageReader reader(file);
  QImage image = reader.read();
  if (image.isNull()) return {};
  // At dpr 1.5 side is 192 real pixels; the ratio set on the pixmap below brings it back to 128
  // logical ones.
  int side = qRound(kZoneSide * dpr);
  QPixmap pixmap = QPixmap::fromImage(image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QPixmap builtin_picture(Builtin which, qreal dpr) {
  QString name = which == Builtin::encrypt ? QStringLiteral(":/corvella/encrypt") : QStringLiteral(":/corvella/decrypt");
  int side = qRound(kZoneSide * dpr);
  // The smallest rendering that has the pixels (1x, 2x, 4x): a picture is
  // scaled down to the screen's ratio, never up (beyond 4x, the largest).
  const char *suffix = side <= kZoneSide ? ".png" : side <= 2 * kZoneSide ? "@2x.png" : "@4x.png";
  QImage image(name + QLatin1String(suffix));
  if (image.isNull()) return {};
  if (image.width() != side) image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QPixmap inverted_picture(const QPixmap &picture) {
  if (picture.isNull()) return {};
  // ARGB32 holds colours that are not premultiplied by alpha, so translucent pixels invert
  // correctly too.
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  image.invertPixels(QImage::InvertRgb);
  QPixmap out = QPixmap::fromImage(image);
  out.setDevicePixelRatio(picture.devicePixelRatio());
  return out;
}

QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/corvella/icon-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace corvella
