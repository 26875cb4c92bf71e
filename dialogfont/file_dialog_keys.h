// The keyboard in Qt's widget file dialog as in the engine's own dialogs:
// Tab goes along the layout (lines from top to bottom, each from left to
// right), the labels of the folder and type fields name them as their
// buddies, and an English label without mnemonic gets one.  Used by the engine's save and open dialogs and folder
// chooser and by the programs' file selection.
#ifndef ZK_DIALOGFONT_FILE_DIALOG_KEYS_H
#define ZK_DIALOGFONT_FILE_DIALOG_KEYS_H

class QFileDialog;

namespace zk::ui {

// Sets the buddies now and orders the Tab chain of dialog each time it is
// shown (when its layout has placed the controls); a control added to the
// dialog's layout before the show takes its place in the order too.
void follow_layout_with_tab(QFileDialog *dialog);

}  // namespace zk::ui

#endif
