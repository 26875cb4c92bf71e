// The desktop notification of the progress window: an operation that ends
// while its window is not the active one tells its closing line to the
// freedesktop notification service on a real session bus (a dbus-daemon
// of the test's own, with a service the test registers on it), and
// nothing happens, quietly, without a service or without a bus.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/run.h"
#include "zelkorw.h"

#ifdef ZK_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QVariantMap>
#endif

namespace {

using namespace std::chrono_literals;
using zk::test::ModalWindow;

constexpr uint32_t kTestMessage = ZK_PM_ARMOR;

// The test's worker: a line of work, a moment, the closing line.
std::atomic<bool> g_release{false};

unsigned closing_worker(void *window) {
  zelkorw_progress_enable_ok(window, 0);
  zelkorw_progress_enable_cancel(window, 0);
  progress_append(window, "working\n");
  while (!g_release.load()) std::this_thread::sleep_for(5ms);
  progress_append(window, "Done: <b>report</b> & more\n");
  zelkorw_progress_done(window);
  return 0;
}

// Another window of the program that the user turned to.
struct Elsewhere {
  QWidget widget;
  Elsewhere() {
    widget.setObjectName(QStringLiteral("elsewhere"));
    widget.resize(200, 100);
    widget.show();
  }
};

// Runs the window; when turn_away, another window is made the active one
// before the work ends.  The window is left once the worker is done.
std::string run_window(bool turn_away) {
  g_release.store(false);
  Elsewhere elsewhere;
  HANDLE slot = 0;
  progress_request request{kTestMessage, nullptr, &slot, 0};
  zk::test::ModalRun run = zk::test::run_modal(
      [&] { return zelkorw_progress_run(nullptr, &request); },
      {[&](ModalWindow &w) {
        if (turn_away) {
          elsewhere.widget.activateWindow();
          w.wait_for([&] { return !w.dialog()->isActiveWindow(); }, 5s);
        } else {
          w.dialog()->activateWindow();
          w.wait_for([&] { return w.dialog()->isActiveWindow(); }, 5s);
        }
        g_release.store(true);
        ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
        w.pause(300ms);  // time for a notification to reach the bus
        w.press("ok");
      }});
  EXPECT_EQ(run.hr, 0);
  return run.log;
}

class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zelkorw_progress_register_worker(kTestMessage, closing_worker, &previous_), 0);
    ResetDebugError();
  }
  void TearDown() override {
    zelkorw_progress_register_worker(kTestMessage, previous_, nullptr);
    ResetDebugError();
  }
  progress_worker_fn previous_ = nullptr;
  zk::test::MessageBoxes boxes_;
};

TEST_F(NotifyTest, NoBusIsQuiet) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  const std::string log = run_window(true);
  EXPECT_EQ(log, "working\nDone: <b>report</b> & more\n");
  EXPECT_EQ(boxes_.count(), 0u);
}

#ifdef ZK_HAVE_QTDBUS

// A session bus of the test's own, ended with the test.
class SessionBus {
 public:
  SessionBus() {
    zk::test::RunResult r = zk::test::run({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
    if (!r.ok()) return;
    const size_t nl = r.out.find('\n');
    address_ = r.out.substr(0, nl);
    pid_ = std::atoi(r.out.c_str() + nl + 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  bool up() const { return !address_.empty() && pid_ > 0; }
  const std::string &address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace

// The notification service as a desktop runs it, on its own connection.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit NotificationService(bool markup) : markup_(markup) {}
  struct Seen {
    QString app, summary, body;
  };
  std::vector<Seen> seen;

 public slots:
  QStringList GetCapabilities() {
    QStringList caps{QStringLiteral("body")};
    if (markup_) caps << QStringLiteral("body-markup");
    return caps;
  }
  uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
              const QStringList &, const QVariantMap &, int) {
    seen.push_back({app, summary, body});
    return static_cast<uint>(seen.size());
  }
  QString GetServerInformation(QString &vendor, QString &version, QString &protocol_version) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    protocol_version = QStringLiteral("1.2");
    return QStringLiteral("test");
  }

 private:
  bool markup_;
};

namespace {

TEST_F(NotifyTest, ServiceGetsTheClosingLineWhenTheWindowWasLeft) {
  SessionBus bus;
  if (!bus.up()) GTEST_SKIP() << "dbus-daemon could not start a session bus";
  QDBusConnection service_bus =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("service"));
  ASSERT_TRUE(service_bus.isConnected());
  struct Row {
    const char *what;
    bool markup;
    const char *body;
  };
  for (const Row row : {Row{"a service that reads markup gets the line escaped", true,
                            "Done: &lt;b&gt;report&lt;/b&gt; &amp; more"},
                        Row{"a plain service gets it as it is", false, "Done: <b>report</b> & more"}}) {
    SCOPED_TRACE(row.what);
    NotificationService service(row.markup);
    ASSERT_TRUE(service_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // The user stays with the window: no notification.
    run_window(false);
    EXPECT_TRUE(service.seen.empty());

    run_window(true);
    ASSERT_EQ(service.seen.size(), 1u);
    EXPECT_EQ(service.seen[0].body.toStdString(), row.body);
    EXPECT_FALSE(service.seen[0].summary.isEmpty());

    service_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    service_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(NotifyTest, BusWithoutServiceIsQuiet) {
  SessionBus bus;
  if (!bus.up()) GTEST_SKIP() << "dbus-daemon could not start a session bus";
  const std::string log = run_window(true);
  EXPECT_EQ(log, "working\nDone: <b>report</b> & more\n");
  EXPECT_EQ(boxes_.count(), 0u);
}

#endif

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.record_boxes = true}); }

#include "progress_notify_test.moc"
