// What every dialog of the engine shares: the dialog font, dialog units
// and the conversion between engine text and QString.
#ifndef ZK_ZELKORW_PROGRESS_PROGRESS_UI_H
#define ZK_ZELKORW_PROGRESS_PROGRESS_UI_H

#include <QFont>
#include <QSize>
#include <QString>
#include <string>
#include <string_view>

namespace zk::ui {

// The 9-point dialog font: the desktop's sans-serif, with Noto Sans CJK JP
// for the Japanese characters it lacks.
QFont dialog_font();

// Pixels of a w x h dialog-unit rectangle in font: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth
// of its height.
QSize dialog_units(const QFont &font, int w, int h);

// Engine text (the engine's code page) to QString and back; never Qt's
// local 8-bit conversion.
QString from_engine(std::string_view text);
std::string to_engine(const QString &text);

}  // namespace zk::ui

#endif
