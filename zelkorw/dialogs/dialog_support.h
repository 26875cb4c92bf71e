// What the engine's small dialogs share: where they may be shown, their
// window frame and font, passphrase fields and the wiping of typed
// secrets, byte lengths in the engine's code page and their message boxes.
#ifndef ZK_ZELKORW_DIALOGS_DIALOG_SUPPORT_H
#define ZK_ZELKORW_DIALOGS_DIALOG_SUPPORT_H

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <string>

class QLineEdit;

namespace zk::dialogs {

// The dialog value of Cancel and the close box (ERROR_CANCELLED).
inline constexpr int kCancelValue = 1223;

// True on the user-interface thread of a QApplication: the only place a
// modal dialog of the engine can be shown.
bool can_show();

// The frame of every engine dialog: title bar with close box, no other
// window buttons; the dialog font of the engine.
void prepare(QDialog *dialog);

// A passphrase field: hidden echo when mask, and for every field no input
// method prediction and the sensitive-data hint.
void make_secret_field(QLineEdit *edit, bool mask);
// Overwrites what the field holds and empties it.
void wipe_field(QLineEdit *edit);
// Overwrites a copy of a secret in place and empties it.
void wipe(std::string &text);
void wipe(QByteArray &text);
void wipe(QString &text);

// text in the engine's code page; the conversion's own copies are wiped.
std::string to_engine_secret(const QString &text);

// A box through the engine's one message box function; text and caption
// in the engine's code page.
int message_box(const std::string &text, const char *caption, unsigned type);

}  // namespace zk::dialogs

#endif
