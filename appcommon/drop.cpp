/*
 * Turns a drop's URI list into cleaned local paths in list order, where one overlong path discards
 * those already gathered.
 */
#include "appcommon/drop.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "appcommon/message_box.h"
#include "appcommon/profile.h"
#include "platform/paths.h"

namespace zk::app {

std::optional<Drop> Drop::from(const QMimeData &mime) {
  QByteArray list = mime.data(QStringLiteral("text/uri-list"));
  // Rebuilt from the parsed URLs in the same CRLF form, so one parser serves both sources.
  if (list.isEmpty())
    for (const QUrl &url : mime.urls()) list += url.toEncoded() + "\r\n";
  std::vector<std::string> paths;
  for (const std::string &raw : zk::file_uri_paths(std::string_view(list.constData(), static_cast<std::size_t>(list.size())))) {
    std::string clean = zk::kernel_path(raw);
    if (clean.empty()) continue;
    // Measured after cleaning, so a longer raw path can still pass: 259 bytes fit, 260 do not.
    if (clean.size() >= kMaxPath) {
      const QString shown = QFile::decodeName(QByteArray(clean.data(), static_cast<qsizetype>(clean.size())));
      message_box(QStringLiteral("The path is too long (260 bytes or more), so nothing was dropped:\n") + shown,
                  QStringLiteral("Error"), kMbOk | kMbIconError);
      return std::nullopt;
    }
    paths.push_back(std::move(clean));
  }
  // May hold no paths: a drop without local files gives count() 0, not nullopt.
  return Drop(std::move(paths));
}

}  // namespace zk::app
