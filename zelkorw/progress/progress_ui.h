// The conversion between engine text and QString that every dialog of the
// engine shares (the dialog font and units are dialogfont/dialog_font.h).
#ifndef ZK_ZELKORW_PROGRESS_PROGRESS_UI_H
#define ZK_ZELKORW_PROGRESS_PROGRESS_UI_H

#include <QString>
#include <string>
#include <string_view>

namespace zk::ui {

// Engine text (the engine's code page) to QString and back; never Qt's
// local 8-bit conversion.
QString from_engine(std::string_view text);
std::string to_engine(const QString &text);

}  // namespace zk::ui

#endif
