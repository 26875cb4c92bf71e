// The desktop notification of an ended operation, through the
// freedesktop notification service (org.freedesktop.Notifications).
#include "progress/notify.h"

#ifdef ZK_HAVE_QTDBUS

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <string>

namespace zk::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Whether a session bus is there to connect to.  Without an address the
// bus library would try to start one (autolaunch), which a notification
// is not worth.
bool session_bus_known() {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  const std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void send(QDBusConnection bus, const QString &summary, const QString &body) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  const QString entry = QGuiApplication::desktopFileName();
  if (!entry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), entry);
  m << QCoreApplication::applicationName() << 0u << QString() << summary << body << QStringList() << hints << -1;
  bus.asyncCall(m);
}

}  // namespace

void notify_desktop(const QString &summary, const QString &body) {
  if (!session_bus_known()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The service's capabilities first: a body that the service reads as
  // markup gets its "<", ">" and "&" escaped, so that it stays plain text.
  QDBusMessage caps = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(caps), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [bus, summary, body](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    QDBusPendingReply<QStringList> reply = *w;
    // No service (or one that answers nothing sensible): nothing is shown.
    if (reply.isError()) return;
    const bool markup = reply.value().contains(QStringLiteral("body-markup"));
    send(bus, summary, markup ? body.toHtmlEscaped() : body);
  });
}

}  // namespace zk::ui

#else

namespace zk::ui {

void notify_desktop(const QString &, const QString &) {}

}  // namespace zk::ui

#endif
