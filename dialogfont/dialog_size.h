// The size of a dialog laid out in dialog units: the units' size, grown
// where the contents need more room (a longer text in another language).
#ifndef ZK_DIALOGFONT_DIALOG_SIZE_H
#define ZK_DIALOGFONT_DIALOG_SIZE_H

#include <QSize>

class QWidget;

namespace zk::ui {

// size, grown to what dialog's layout needs for its contents: its minimum
// size, and for contents that wrap the height they take at that width.
// size itself when the contents fit (or there is no layout).
QSize size_for_contents(const QWidget *dialog, QSize size);
// Fixes dialog's size at size_for_contents(dialog, size), now and again
// whenever its contents change (a text set later): nothing is cut, and a
// dialog whose contents fit keeps size exactly.
void fix_size(QWidget *dialog, QSize size);

}  // namespace zk::ui

#endif
