// The dialog font and dialog units, the same as the engine's dialogs use
// (the editor links no part of the engine, so it keeps its own copy).
#ifndef ZK_CORVELLAOP_DIALOG_METRICS_H
#define ZK_CORVELLAOP_DIALOG_METRICS_H

#include <QFont>
#include <QRect>
#include <QSize>

namespace zk::op {

// The 9-point dialog font: the desktop's sans-serif, with Noto Sans CJK JP
// for the Japanese characters it lacks.
QFont dialog_font();

// Pixels of a w x h dialog-unit rectangle in font: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth
// of its height.
QSize dialog_units(const QFont &font, int w, int h);
// The same for a rectangle at x, y.
QRect dialog_rect(const QFont &font, int x, int y, int w, int h);

}  // namespace zk::op

#endif
