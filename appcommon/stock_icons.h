// The stock icons the programs' windows show where the built-in style has
// only small bitmaps: the message boxes' four icons and the file dialogs'
// computer, desktop and drive icons.  They are drawn from vector shapes
// at the size and device pixel ratio asked for, so they stay sharp on a
// screen of any scale; an icon theme's own icon is kept where the theme
// has it at twice the size.
#ifndef ZK_APPCOMMON_STOCK_ICONS_H
#define ZK_APPCOMMON_STOCK_ICONS_H

#include <QIcon>
#include <QStyle>

namespace zk::app {

// The drawn icon of kind, or a null icon for a kind not drawn here.
QIcon stock_icon(QStyle::StandardPixmap kind);

// Puts a style over the application's style that answers the kinds above
// with stock_icon() unless the icon theme has a sharp one; every other
// look stays the application style's.  Call it after the QApplication is
// made and before any window; calling it again does nothing.
void install_stock_icons();

}  // namespace zk::app

#endif
