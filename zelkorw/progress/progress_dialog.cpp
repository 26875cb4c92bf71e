// Dialog 113 "Processing": buttons, Cancel, the close box, the worker
// thread and the worker's calls onto the user-interface thread.
#include "progress/progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <system_error>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "ui_progress_dialog.h"
#include "dialogs/strings.h"
#include "dialogs/translation.h"
#include "progress/log_view.h"
#include "progress/notify.h"
#include "progress/progress_ui.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk {

namespace {

// After text was shown, more text waits this long for the next batch.
constexpr int kTextIntervalMs = 10;

// How often the bar takes its figures (it repaints only when they changed).
constexpr int kBarIntervalMs = 250;
// The bar's steps: tenths of a per cent.
constexpr int kBarSteps = 1000;
// The time left is shown once the figures have been known this long.
constexpr qint64 kPaceAfterMs = 1000;
// The style animates a busy bar with some 60 repaints a second, about a
// tenth of a processor taken from the worker's children; it is repainted
// at most this often (it still moves as fast).
constexpr qint64 kBusyFrameMs = 100;

std::atomic<bool> g_bars_shown{true};

// "1:05", "12:40", "1:02:03".
QString duration_text(qint64 seconds) {
  const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
  if (h > 0) return QString::number(h) + u':' + two(m) + u':' + two(s);
  return QString::number(m) + u':' + two(s);
}

}  // namespace

ProgressDialog::ProgressDialog(progress_request *request, progress_worker_fn worker, QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::ProgressDialog>()),
      request_(request),
      worker_(worker),
      slot_(request->process_slot),
      bar_shown_(g_bars_shown.load()) {
  setFont(ui::dialog_font());
  strings::ensure_translations();
  ui_->setupUi(this);
  // What screen readers call the log and the bar.
  ui_->edit1000->setAccessibleName(ui::from_engine(strings::text(strings::kProgressLogName)));
  ui_->bar1001->setAccessibleName(ui::from_engine(strings::text(strings::kProgressBarName)));
  ui::fix_size(this, ui::dialog_units(font(), 294, 175));
  connect(ui_->ok, &QPushButton::clicked, this, &ProgressDialog::on_ok);
  connect(ui_->cancel, &QPushButton::clicked, this, &ProgressDialog::on_cancel);
  text_timer_.setSingleShot(true);
  text_timer_.setInterval(kTextIntervalMs);
  connect(&text_timer_, &QTimer::timeout, this, &ProgressDialog::run_calls);
  // Busy until a total is known.
  ui_->bar1001->setRange(0, 0);
  ui_->bar1001->setTextVisible(false);
  ui_->bar1001->setVisible(bar_shown_);
  if (bar_shown_) {
    ui_->bar1001->installEventFilter(this);
    bar_timer_.setInterval(kBarIntervalMs);
    connect(&bar_timer_, &QTimer::timeout, this, &ProgressDialog::update_bar);
    bar_timer_.start();
  }

  // The window's start: empty writable text, OK off, Cancel on, and the
  // worker's start posted behind the window's own first events.
  ui_->edit1000->setEnabled(true);
  ui_->edit1000->clear();
  ui_->edit1000->setReadOnly(false);
  ui_->ok->setEnabled(false);
  ui_->cancel->setEnabled(true);
  QMetaObject::invokeMethod(this, "start_worker", Qt::QueuedConnection);
}

ProgressDialog::~ProgressDialog() { wait_for_worker(); }

void ProgressDialog::start_worker() {
  if (ended_ || !worker_ || thread_.joinable()) return;
  worker_running_.store(true);
  try {
    thread_ = std::thread([this, fn = worker_] {
      fn(handle());
      worker_running_.store(false);
      // Wakes wait_for_worker; the join there waits for this post.
      QMetaObject::invokeMethod(this, "wake", Qt::QueuedConnection);
    });
  } catch (const std::system_error &e) {
    worker_running_.store(false);
    ZK_TRACE(hresult_from_errno(e.code().value()));
  }
}

void ProgressDialog::call(const std::function<void()> &fn) {
  if (QThread::currentThread() == thread()) {
    run_calls();
    fn();
    return;
  }
  Call c{&fn};
  std::unique_lock<std::mutex> lock(calls_mutex_);
  calls_.push_back(&c);
  if (!calls_posted_) {
    calls_posted_ = true;
    QMetaObject::invokeMethod(this, "run_calls", Qt::QueuedConnection);
  }
  calls_done_.wait(lock, [&c] { return c.done; });
}

void ProgressDialog::queue_text(const QString &text) {
  if (QThread::currentThread() == thread()) {
    run_calls();
    append(text);
    return;
  }
  std::lock_guard<std::mutex> lock(calls_mutex_);
  pending_text_ += text;
  if (!text_posted_) {
    text_posted_ = true;
    QMetaObject::invokeMethod(this, "run_calls", Qt::QueuedConnection);
  }
}

void ProgressDialog::run_calls() {
  std::unique_lock<std::mutex> lock(calls_mutex_);
  calls_posted_ = false;
  bool shown = false;
  for (;;) {
    if (!pending_text_.isEmpty()) {
      QString text;
      text.swap(pending_text_);
      lock.unlock();
      append(text);
      lock.lock();
      shown = true;
      continue;
    }
    if (calls_.empty()) break;
    Call *c = calls_.front();
    calls_.pop_front();
    lock.unlock();
    (*c->fn)();
    lock.lock();
    c->done = true;
    calls_done_.notify_all();
  }
  // Text that comes soon after this batch is taken by the timer; once an
  // interval passes without text, the next text is posted again.
  text_posted_ = shown;
  if (shown)
    text_timer_.start();
  else
    text_timer_.stop();
}

void ProgressDialog::wait_for_worker() {
  while (worker_running_.load())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  if (thread_.joinable()) thread_.join();
  // Text the worker queued last is shown too; its calls have all been
  // served, since each one waited.
  run_calls();
}

void ProgressDialog::append(const QString &text) { ui_->edit1000->appendText(text); }

void ProgressDialog::show_bars(bool shown) { g_bars_shown.store(shown); }

bool ProgressDialog::bars_shown() { return g_bars_shown.load(); }

void ProgressDialog::set_total(int64_t total) {
  if (bar_shown_) total_.store(total);
}

void ProgressDialog::set_position(int64_t position) {
  if (bar_shown_) position_.store(position);
}

void ProgressDialog::watch(int64_t total, Reading reading) {
  if (!bar_shown_) return;
  std::lock_guard<std::mutex> lock(reading_mutex_);
  reading_ = std::move(reading);
  position_.store(0);
  total_.store(total);
}

void ProgressDialog::unwatch() {
  std::lock_guard<std::mutex> lock(reading_mutex_);
  if (!reading_) return;
  position_.store(reading_());
  reading_ = nullptr;
}

void ProgressDialog::update_bar() {
  {
    std::lock_guard<std::mutex> lock(reading_mutex_);
    if (reading_) position_.store(reading_());
  }
  QProgressBar *bar = ui_->bar1001;
  const int64_t total = total_.load();
  if (total <= 0) {
    if (bar->maximum() != 0) {
      bar->setRange(0, 0);
      bar->setTextVisible(false);
    }
    measured_total_ = 0;
    return;
  }
  const int64_t position = std::clamp<int64_t>(position_.load(), 0, total);
  if (total != measured_total_) {
    // New figures: the pace is measured from here.
    measured_total_ = total;
    measured_from_ = position;
    measured_.start();
  }
  const int value = static_cast<int>(position * kBarSteps / total);
  if (bar->maximum() != kBarSteps) {
    bar->setRange(0, kBarSteps);
    bar->setTextVisible(true);
  }
  if (bar->value() != value) bar->setValue(value);
  QString format = QStringLiteral("%p%");
  const qint64 elapsed = measured_.elapsed();
  const int64_t gained = position - measured_from_;
  if (elapsed >= kPaceAfterMs && gained > 0 && position < total) {
    const double left_ms = static_cast<double>(total - position) * static_cast<double>(elapsed) /
                           static_cast<double>(gained);
    const qint64 seconds = static_cast<qint64>(left_ms / 1000.0 + 0.999);
    format = ui::from_engine(strings::text(strings::kTimeLeft)).arg(duration_text(seconds));
  }
  if (bar->format() != format) bar->setFormat(format);
}

bool ProgressDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui_->bar1001 && event->type() == QEvent::StyleAnimationUpdate) {
    if (busy_frame_.isValid() && busy_frame_.elapsed() < kBusyFrameMs) {
      // Taken without a repaint: the animation goes on (an update that
      // nobody takes would end it).
      event->accept();
      return true;
    }
    busy_frame_.start();
  }
  return QDialog::eventFilter(watched, event);
}

void ProgressDialog::notify_if_inactive() {
  if (ended_ || isActiveWindow()) return;
  // The worker's text queued before this call is shown by now.
  const QString closing = ui_->edit1000->lastLine();
  if (closing.isEmpty()) return;
  QString summary = QGuiApplication::applicationDisplayName();
  if (summary.isEmpty()) summary = windowTitle();
  ui::notify_desktop(summary, closing);
}

void ProgressDialog::finish_bar() {
  if (!bar_shown_) return;
  bar_timer_.stop();
  update_bar();
  QProgressBar *bar = ui_->bar1001;
  if (bar->maximum() == 0) {
    // Nothing measured: the busy bar stops, empty.
    bar->setRange(0, 1);
    bar->setValue(0);
  } else {
    bar->setFormat(QStringLiteral("%p%"));
  }
}

void ProgressDialog::enable_ok(bool enable) { ui_->ok->setEnabled(enable); }

void ProgressDialog::enable_cancel(bool enable) { ui_->cancel->setEnabled(enable); }

void ProgressDialog::set_read_only(bool read_only) { ui_->edit1000->setReadOnly(read_only); }

void ProgressDialog::done(int value) {
  if (ended_) return;
  ended_ = true;
  QDialog::done(value);
}

void ProgressDialog::on_ok() { done(0); }

void ProgressDialog::on_cancel() { slot_.terminate(); }

void ProgressDialog::reject() {
  // Escape works as the Cancel button while it is enabled, and as OK once
  // the work is finished (OK enabled, Cancel not).
  if (ui_->cancel->isEnabled())
    on_cancel();
  else if (ui_->ok->isEnabled())
    on_ok();
}

void ProgressDialog::hold_close(bool hold) {
  close_held_ = hold;
  if (hold || !close_pending_) return;
  close_pending_ = false;
  close();
}

void ProgressDialog::closeEvent(QCloseEvent *event) {
  if (close_held_ && !ended_) {
    event->ignore();
    close_pending_ = true;
    return;
  }
  event->accept();
  if (ended_) return;
  slot_.close();
  request_->result = ZK_E_CANCELLED;
  done(kCloseBoxValue);
}

}  // namespace zk
