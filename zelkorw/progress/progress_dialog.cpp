// Dialog 113 "Processing": buttons, Cancel, the close box, the worker
// thread and the worker's calls onto the user-interface thread.
#include "progress/progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <system_error>

#include "dialogfont/dialog_font.h"
#include "ui_progress_dialog.h"
#include "progress/log_view.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk {

namespace {

// After text was shown, more text waits this long for the next batch.
constexpr int kTextIntervalMs = 10;

}  // namespace

ProgressDialog::ProgressDialog(progress_request *request, progress_worker_fn worker, QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::ProgressDialog>()),
      request_(request),
      worker_(worker),
      slot_(request->process_slot) {
  setFont(ui::dialog_font());
  ui_->setupUi(this);
  setFixedSize(ui::dialog_units(font(), 294, 175));
  connect(ui_->ok, &QPushButton::clicked, this, &ProgressDialog::on_ok);
  connect(ui_->cancel, &QPushButton::clicked, this, &ProgressDialog::on_cancel);
  text_timer_.setSingleShot(true);
  text_timer_.setInterval(kTextIntervalMs);
  connect(&text_timer_, &QTimer::timeout, this, &ProgressDialog::run_calls);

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

void ProgressDialog::closeEvent(QCloseEvent *event) {
  event->accept();
  if (ended_) return;
  slot_.close();
  request_->result = ZK_E_CANCELLED;
  done(kCloseBoxValue);
}

}  // namespace zk
