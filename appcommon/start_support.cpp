// The instance, the test log and the raising of the window.
#include "appcommon/start_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "appcommon/activation.h"
#include "appcommon/message_box.h"

#include "appcommon/program_folder.h"
#include "appcommon/translations.h"
#include "platform/fd.h"
#include "platform/language.h"

namespace zk::app {
namespace {

enum StartText { kStrNoLockFolder, kStrStartCaption, kStrNoUserFolder };

struct StartEntry {
  StartText id;
  const char *text;      // UTF-8
  const char *fallback;  // English: the row's form in translations/appcommon_en.ts
};

// %1 is the program's name.  The Japanese texts are marked for the
// translation tools in the context "zk::app::start".
constexpr StartEntry kStartTexts[] = {
    {kStrNoLockFolder,
     QT_TRANSLATE_NOOP("zk::app::start",
                       "%1 を起動できません。ロックを置く非公開のフォルダーがありません。"
                       "XDG_RUNTIME_DIR に自分だけが使えるフォルダー (モード 0700) を指定するか、"
                       "キャッシュフォルダー (~/.cache) を自分のものにしてから起動し直してください。"),
     "%1 cannot start: there is no private folder for its lock. Set XDG_RUNTIME_DIR to a "
     "folder of your own with mode 0700, or make the cache folder (~/.cache) your own, and "
     "start it again."},
    {kStrStartCaption, "Error", "Error"},
    // %2 is the per-user folder.
    {kStrNoUserFolder,
     QT_TRANSLATE_NOOP("zk::app::start",
                       "%1 を起動できません。設定と鍵を置くフォルダー %2 を作れません。"
                       "そのフォルダーの上のフォルダーを自分が書き込めるようにしてから起動し直してください。"),
     "%1 cannot start: the folder for its settings and keys, %2, cannot be made. Make the folder "
     "above it writable for you and start it again."},
};

// The platform plugin is Qt's Wayland client ("wayland", "wayland-egl", ...).
bool on_wayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The text of id in the locale's language: a refusal comes before the
// settings are read, so their Language cannot choose it.
QString start_text(StartText id) {
  const bool english = std::strcmp(zk::language_of_environment(nullptr), "en") == 0;
  for (const StartEntry &e : kStartTexts) {
    if (e.id != id) continue;
    if (!e.text) return QString::fromUtf8(e.fallback);
    return english ? translated_or("zk::app::start", e.text, e.fallback) : QString::fromUtf8(e.text);
  }
  return {};
}

}  // namespace

Begin begin_instance(InstanceLock &lock, const std::vector<std::string> &arguments,
                     const std::string &working_folder, std::string &folder, const char *app_id) {
  std::optional<std::string> exe = executable_path();
  if (!exe) return Begin::kRefused;
  std::optional<std::string> name = instance_name(*exe);
  if (!name) return Begin::kRefused;
  switch (lock.take(*name)) {
    case InstanceLock::Result::kBusy:
      hand_over(*name, arguments, working_folder, start_activation_token(app_id));
      return Begin::kHandedOver;
    case InstanceLock::Result::kFailed: return Begin::kRefused;
    case InstanceLock::Result::kTaken: break;
  }
  folder = folder_of(*exe);
  return Begin::kRun;
}

int refuse_start(const char *program, int &argc, char **argv) {
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  QString text = start_text(kStrNoLockFolder).arg(QString::fromUtf8(program));
  message_box(text, start_text(kStrStartCaption), kMbOk | kMbIconError);
  return 1;
}

int refuse_user_folder(const char *program, int &argc, char **argv) {
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  std::optional<std::string> folder = user_data_folder();
  const QString where = folder ? QString::fromLocal8Bit(folder->c_str()) : QStringLiteral("~/.local/share/Corvella/");
  QString text = start_text(kStrNoUserFolder).arg(QString::fromUtf8(program), where);
  message_box(text, start_text(kStrStartCaption), kMbOk | kMbIconError);
  return 1;
}

void append_test_log(const char *env_name, const std::string &line) {
  const char *path = std::getenv(env_name);
  if (!path || !*path) return;
  UniqueFd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
  // The newline joins the text first so that both go out in one appending write, and another
  // process's line does not land between them.
  const std::string text = line + "\n";
  ssize_t ignored = ::write(fd.get(), text.data(), text.size());
  (void)ignored;
}

bool raise_window(QWidget *window, const QByteArray &activation_token) {
  if (window->isMinimized()) window->showNormal();
  QWidget *front = QApplication::activeModalWidget();
  if (!front) front = window;
  front->raise();
  // The Wayland platform reads the token from the environment when the
  // window asks to be activated, and drops it once used; a compositor
  // without activation leaves it there, so it is removed here in any case.
  const bool token = on_wayland() && valid_activation_token(std::string_view(
                                         activation_token.constData(), static_cast<size_t>(activation_token.size())));
  if (token) qputenv("XDG_ACTIVATION_TOKEN", activation_token);
  front->activateWindow();
  if (token) qunsetenv("XDG_ACTIVATION_TOKEN");
  return token;
}

namespace {

// Watches a native window for its first expose.
class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow *window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && then_) {
      auto then = std::move(then_);
      then_ = nullptr;
      then();
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

}  // namespace

void on_first_expose(QWidget *window, std::function<void()> then) {
  QWindow *native = window->windowHandle();
  if (!native) return;
  if (native->isExposed()) {
    then();
    return;
  }
  new ExposeWatch(native, std::move(then));
}

}  // namespace zk::app
