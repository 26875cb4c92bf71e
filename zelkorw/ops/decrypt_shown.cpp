// The decrypt flows' one decryption with the progress window up while gpg
// runs.  The run goes on a thread of its own from the start; the
// user-interface thread looks at its pace a few times a second and opens
// the window only when the run is going to take a while, so that the
// usual small file shows no window flashing by before the questions.
// The window follows the run (its worker waits for it) and closes by
// itself at its end; the verdict is then given on the calling thread, as
// decrypt_once gives it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <system_error>
#include <thread>

#include "ops/decrypt_once.h"
#include "ops/meters.h"
#include "ops/ops_internal.h"
#include "progress/progress_dialog.h"
#include "zelkorw/progress.h"
#include "zelkorw/zelkor_query.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// How often the user-interface thread looks at the run before a window.
constexpr int kLookMs = 50;
// The pace is judged from this moment on (gpg's start and the agent's
// answer come first).
constexpr qint64 kJudgeAfterMs = 250;
// A run whose pace leaves at least this much to do gets the window.
constexpr int64_t kWorthMs = 600;
// A run without a pace (no regular input, or gpg waiting) gets it after
// this long.
constexpr qint64 kUnknownAfterMs = 500;
constexpr qint64 kStalledAfterMs = 2000;

// Whether the run is worth a window, from the looks at it so far.
class Pace {
 public:
  explicit Pace(OnceWatch &watch) : watch_(watch) { clock_.start(); }

  bool worth_a_window() {
    const qint64 now = clock_.elapsed();
    const int64_t size = watch_.size(), position = watch_.position();
    if (size <= 0 || position < 0) return now >= kUnknownAfterMs;
    if (now >= kStalledAfterMs) return position < size;
    bool worth = false;
    if (now >= kJudgeAfterMs && last_ms_ >= 0 && position > last_position_ && position < size) {
      const double left_ms = static_cast<double>(size - position) * static_cast<double>(now - last_ms_) /
                             static_cast<double>(position - last_position_);
      worth = left_ms >= static_cast<double>(kWorthMs);
    }
    last_ms_ = now;
    last_position_ = position;
    return worth;
  }

 private:
  OnceWatch &watch_;
  QElapsedTimer clock_;
  qint64 last_ms_ = -1;
  int64_t last_position_ = 0;
};

// Joins the run's thread on every way out.
struct Joined {
  std::thread thread;
  ~Joined() {
    if (thread.joinable()) thread.join();
  }
};

// Processes events (user input excluded, as while any child runs) until
// the run is over or worth a window; true for the window.
bool wait_or_show(OnceWatch &watch) {
  Pace pace(watch);
  QEventLoop loop;
  QTimer look;
  look.setInterval(kLookMs);
  bool show = false;
  // The run's end quits the loop at once, not at the next look.
  watch.set_waker([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (watch.is_finished()) {
      loop.quit();
    } else if (pace.worth_a_window()) {
      show = true;
      loop.quit();
    }
  });
  look.start();
  if (!watch.is_finished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  watch.set_waker(nullptr);
  return show && !watch.is_finished();
}

bool on_ui_thread_of_app() {
  QCoreApplication *app = QCoreApplication::instance();
  return qobject_cast<QApplication *>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

// ---- the watch ----------------------------------------------------------------

void OnceWatch::started(HANDLE process, int input) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (process != INVALID_HANDLE_VALUE) process_.reset(::fcntl(process, F_DUPFD_CLOEXEC, 3));
  struct stat st;
  if (input >= 0 && ::fstat(input, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    input_.reset(::fcntl(input, F_DUPFD_CLOEXEC, 3));
    if (input_.valid()) size_ = st.st_size;
  }
  started_ = true;
  if (stopped_ && process_.valid()) (void)terminate_process(process_.get());
  changed_.notify_all();
}

void OnceWatch::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  if (process_.valid()) (void)terminate_process(process_.get());
}

void OnceWatch::told(const std::string &line) {
  std::lock_guard<std::mutex> lock(mutex_);
  said_ += line;
  if (window_) progress_append(window_, line.c_str());
}

void OnceWatch::attach(void *window) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
  if (window_ && !said_.empty()) progress_append(window_, said_.c_str());
}

void OnceWatch::finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  changed_.notify_all();
  if (waker_) waker_();
}

void OnceWatch::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = std::move(waker);
}

bool OnceWatch::is_finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void OnceWatch::wait_started() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return started_ || finished_; });
}

void OnceWatch::wait_finished() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
}

HANDLE OnceWatch::process() {
  std::lock_guard<std::mutex> lock(mutex_);
  return process_.valid() ? process_.get() : INVALID_HANDLE_VALUE;
}

HANDLE OnceWatch::input() {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_.valid() ? input_.get() : INVALID_HANDLE_VALUE;
}

int64_t OnceWatch::position() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!input_.valid()) return -1;
  const off_t at = ::lseek(input_.get(), 0, SEEK_CUR);
  return at < 0 ? -1 : at;
}

int64_t OnceWatch::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

// ---- the window's steps ---------------------------------------------------------

HRESULT follow_once(void *window, OnceWatch &watch, Record &rec) {
  // gpg's lines so far, and the rest as they come.
  watch.attach(window);
  struct Detach {
    OnceWatch &watch;
    ~Detach() { watch.attach(nullptr); }
  } detach{watch};
  watch.wait_started();
  if (HANDLE process = watch.process(); process != INVALID_HANDLE_VALUE) {
    if (HRESULT hr = publish(window, process); hr < 0) return ZK_TRACE(hr);
  }
  watch_input(window, watch.input());
  watch.wait_finished();
  zelkorw_progress_set_process(window, INVALID_HANDLE_VALUE);
  if (ProgressDialog::from_handle(window)->slot().signalled()) {
    // Cancel (or the close box, whose window is gone already): what was
    // staged is removed by the caller.
    closing_line(window, false, "Decryption Completed\n", "Decryption Failed\n");
    return 0;
  }
  // The bar's last figures, then the window ends by itself (no
  // notification: the questions that follow come up at once).
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  dialog->unwatch();
  dialog->call([dialog] { dialog->finish_bar(); });
  zelkorw_progress_end(window, 0);
  rec.succeeded = true;
  return 0;
}

HRESULT decrypt_once_shown(void *owner, const OnceRequest &r, StagedDecryption &staged, stringlist *signers,
                           stringlist *fprs, char *name, int32_t name_size, bool &stopped) {
  stopped = false;
  if (name && name_size > 0) name[0] = 0;
  if (!on_ui_thread_of_app()) return decrypt_once(r, staged, signers, fprs, name, name_size);

  OnceWatch watch;
  OnceRun run;
  HRESULT ran = 0;
  {
    Joined runner;
    try {
      runner.thread = std::thread([&] {
        OnceHooks hooks;
        hooks.started = [&watch](HANDLE process, int input) { watch.started(process, input); };
        hooks.told = [&watch](const std::string &line) { watch.told(line); };
        ran = stage_once(r, staged, hooks, run);
        watch.finished();
      });
    } catch (const std::system_error &e) {
      return ZK_TRACE(hresult_from_errno(e.code().value()));
    }
    if (wait_or_show(watch)) {
      const Outcome shown = watch_once(r.h, owner, watch);
      // The close box, or Cancel (the window then said so and waited
      // for OK): the run ends with gpg, and nothing of it stays.
      const bool closed = shown.status == ZK_E_CANCELLED;
      if (closed || (shown.status == 0 && !shown.succeeded)) {
        stopped = true;
        // A close box used before the window's worker began has ended
        // nothing yet.
        if (closed) watch.stop();
        runner.thread.join();
        staged.stage.discard();
        staged.kind = StagedDecryption::Kind::none;
        return closed ? ZK_E_CANCELLED : ZK_E_DECRYPTION_FAILED;
      }
    }
  }
  if (ran != 0) {
    staged.stage.discard();
    staged.kind = StagedDecryption::Kind::none;
    return ran;
  }
  return conclude_once(staged, run, signers, fprs, name, name_size);
}

}  // namespace zk::ops
