/*
 * Converts a drop's URLs to path bytes, all or nothing: one overlong path discards those already
 * collected.
 */
#include "appcommon/drop.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "appcommon/message_box.h"
#include "appcommon/profile.h"

namespace zk::app {

std::optional<Drop> Drop::from(const QMimeData &mime) {
  std::vector<std::string> paths;
  for (const QUrl &url : mime.urls()) {
    if (!url.isLocalFile()) continue;
    QString clean = QDir::cleanPath(url.toLocalFile());
    if (clean.isEmpty()) continue;
    QByteArray bytes = QFile::encodeName(clean);
    // The limit counts encoded bytes, not characters: 259 pass and 260 are refused, so a path with
    // multi-byte characters reaches it sooner.
    if (static_cast<std::size_t>(bytes.size()) >= kMaxPath) {
      message_box(QStringLiteral("The path is too long (260 bytes or more), so nothing was dropped:\n") + clean,
                  QStringLiteral("Error"), kMbOk | kMbIconError);
      return std::nullopt;
    }
    paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return Drop(std::move(paths));
}

}  // namespace zk::app
