// QClipboard text in and out, with strict code-page conversion and the
// secret hint.
#include "flows/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "flows/text_charsets.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw_clipboard";

namespace zk::flows {

namespace {

// The application's clipboard on its own thread, else null.
QClipboard *clipboard() {
  auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  return QGuiApplication::clipboard();
}

}  // namespace

HRESULT read_clipboard_text(SecretBuffer &text) {
  text.clear();
  QClipboard *board = clipboard();
  if (!board) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // One snapshot, taken now: the content may change while we work.
  QString snapshot = board->text(QClipboard::Clipboard);
  if (snapshot.isEmpty()) return kNoText;
  QByteArray utf8 = snapshot.toUtf8();
  dialogs::wipe(snapshot);
  HRESULT hr = 0;
  const std::string cp = codepage_charset();
  if (cp == "UTF-8") {
    if (!text.append(utf8.constData(), static_cast<size_t>(utf8.size()))) hr = ZK_TRACE(ZK_E_OUTOFMEMORY);
  } else {
    // Strictly into the code page: a character it cannot hold is never
    // replaced or dropped.
    SecretBuffer converted;
    std::string_view in(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!encode_from_utf8(cp, in, converted)) hr = kNotInCodepage;
    else text = std::move(converted);
  }
  dialogs::wipe(utf8);
  return hr;
}

HRESULT put_clipboard_text(const QString &text) {
  QClipboard *board = clipboard();
  if (!board) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  board->setText(text, QClipboard::Clipboard);
  return 0;
}

HRESULT put_secret_clipboard_text(std::string_view utf8) {
  QClipboard *board = clipboard();
  if (!board) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  auto *data = new QMimeData;
  data->setText(text);
  data->setData(QString::fromLatin1(kPasswordManagerHint), QByteArray(kSecretValue));
  dialogs::wipe(text);
  board->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns data now
  return 0;
}

}  // namespace zk::flows
