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
  int side = qRound(kZoneSide * dpr);
  QPixmap pixmap = QPixmap::fromImage(image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QPixmap builtin_picture(Builtin which, qreal dpr) {
  const bool twice = dpr > 1.0;
  QString name = which == Builtin::encrypt ? QStringLiteral(":/corvella/encrypt") : QStringLiteral(":/corvella/decrypt");
  QImage image(name + (twice ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
  if (image.isNull()) return {};
  int side = qRound(kZoneSide * dpr);
  if (image.width() != side) image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QPixmap inverted_picture(const QPixmap &picture) {
  if (picture.isNull()) return {};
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
