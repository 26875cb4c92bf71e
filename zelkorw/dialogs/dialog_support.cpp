// The frame, font, passphrase fields, wiping and message boxes of the
// engine's small dialogs.
#include "dialogs/dialog_support.h"

#include <strings.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <cstring>

#include "dialogfont/dialog_font.h"
#include "dialogs/translation.h"
#include "platform/platform.h"
#include "util/secret.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"

namespace zk::dialogs {

bool can_show() {
  QCoreApplication *app = QCoreApplication::instance();
  return qobject_cast<QApplication *>(app) && QThread::currentThread() == app->thread();
}

void prepare(QDialog *dialog) {
  // The form's texts are translated as it is built.
  strings::ensure_translations();
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  dialog->setFont(ui::dialog_font());
}

void make_secret_field(QLineEdit *edit, bool mask) {
  edit->setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
  edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void wipe_field(QLineEdit *edit) {
  if (!edit) return;
  // The line edit keeps one text; setting a filler of the same length
  // overwrites its characters before the field is emptied (a new text
  // also drops the undo history).
  int n = edit->text().size();
  if (n > 0) edit->setText(QString(n, QLatin1Char(' ')));
  edit->clear();
}

void wipe(std::string &text) { wipe_string(text); }

void wipe(QByteArray &text) {
  wipe_bytes(text.data(), static_cast<size_t>(text.size()));
  text.clear();
}

void wipe(QString &text) {
  wipe_bytes(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

std::string to_engine_secret(const QString &text) {
  QByteArray utf8 = text.toUtf8();
  std::string cs = codepage();
  std::string out;
  if (!strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8") ||
      !convert("UTF-8", cs.c_str(), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), out))
    out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
  wipe(utf8);
  return out;
}

int message_box(const std::string &text, const char *caption, unsigned type) {
  return zelkorw_message_box(text.c_str(), caption, type);
}

}  // namespace zk::dialogs
