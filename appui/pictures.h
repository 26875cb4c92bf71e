// The zone pictures: a picture file scaled to the zone, or the built-in
// one, and the inverted copy the flash shows.
#ifndef CORVELLA_PICTURES_H
#define CORVELLA_PICTURES_H

#include <QPixmap>
#include <QString>

namespace corvella {

// The side of a zone picture in logical pixels.
inline constexpr int kZoneSide = 128;

enum class Builtin { encrypt, decrypt };

// The picture in file scaled to kZoneSide at the device pixel ratio dpr;
// a null pixmap when file is empty or cannot be read.
QPixmap picture_from_file(const QString &file, qreal dpr);
// The built-in picture at the device pixel ratio dpr, scaled down from the
// smallest of its 1x, 2x and 4x renderings that has the pixels.
QPixmap builtin_picture(Builtin which, qreal dpr);
// The picture with every colour inverted (alpha kept), same size and ratio.
QPixmap inverted_picture(const QPixmap &picture);
// The program icon at all its sizes.
QIcon program_icon();

}  // namespace corvella

#endif
