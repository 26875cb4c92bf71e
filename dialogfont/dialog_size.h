// The size of a dialog laid out in dialog units: the units' size, grown
// where the contents need more room (a longer text in another language).
#ifndef ZK_DIALOGFONT_DIALOG_SIZE_H
#define ZK_DIALOGFONT_DIALOG_SIZE_H

#include <QSize>

class QString;
class QWidget;

namespace zk::ui {

// The width a window needs for the whole of title in a title bar the
// toolkit draws itself (Wayland): the title in the title-bar font, in the
// middle of the bar, with the icon and the window buttons beside it.
int title_width(const QString &title);

// size, grown to what dialog's layout needs for its contents: its minimum
// size, and for contents that wrap the height they take at that width;
// never narrower than title_width of its title.  size itself when the
// contents and the title fit (or there is no layout and the title fits).
QSize size_for_contents(const QWidget *dialog, QSize size);
// Fixes dialog's size at size_for_contents(dialog, size), now and again
// whenever its contents or its title change (a text set later): nothing
// is cut, and a dialog whose contents fit keeps size exactly.
void fix_size(QWidget *dialog, QSize size);
// For a window of no fixed size: keeps its minimum width at least
// title_width of its title, now and whenever the title changes.
void keep_title_whole(QWidget *window);

}  // namespace zk::ui

#endif
