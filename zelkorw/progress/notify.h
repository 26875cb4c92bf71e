// A desktop notification for an operation that ended while its window was
// not the active one: the freedesktop notification service on the
// session bus, when the build has Qt's D-Bus module and a session bus and
// the service are there; nothing otherwise, without a word.
#ifndef ZK_ZELKORW_PROGRESS_NOTIFY_H
#define ZK_ZELKORW_PROGRESS_NOTIFY_H

#include <QString>

namespace zk::ui {

// Sends summary and body (plain text) without waiting for the service.
// User-interface thread.
void notify_desktop(const QString &summary, const QString &body);

}  // namespace zk::ui

#endif
