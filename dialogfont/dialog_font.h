// The dialog font and dialog units every dialog of the engine and of the
// programs is laid out in: one font, one measure.
#ifndef ZK_DIALOGFONT_DIALOG_FONT_H
#define ZK_DIALOGFONT_DIALOG_FONT_H

#include <QFont>
#include <QRect>
#include <QSize>

namespace zk::ui {

// The 9-point dialog font: the desktop's sans-serif, with Noto Sans CJK JP
// for the Japanese characters it lacks.
QFont dialog_font();

// Pixels of a w x h dialog-unit rectangle in font: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth
// of its height.
QSize dialog_units(const QFont &font, int w, int h);
// The same for a rectangle at x, y.
QRect dialog_rect(const QFont &font, int x, int y, int w, int h);

}  // namespace zk::ui

#endif
