// The dialog font of the program (the desktop's sans-serif at 9 points with
// a Japanese fallback) and dialog units measured in it.
#ifndef CORVELLA_DIALOG_FONT_H
#define CORVELLA_DIALOG_FONT_H

#include <QFont>
#include <QSize>

namespace corvella {

QFont dialog_font();
// w by h dialog units in pixels of font.
QSize dialog_units(const QFont &font, int w, int h);

}  // namespace corvella

#endif
