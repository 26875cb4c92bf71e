// The C interface of the progress window: running it for an operation,
// the worker table, and the calls workers make on the window.
#include <QApplication>
#include <QThread>
#include <array>
#include <atomic>

#include "platform/platform.h"
#include "zelkorw/progress.h"
#include "progress/progress_dialog.h"
#include "progress/progress_ui.h"

// Runs the modal window on the user-interface thread and lets workers drive it through an opaque
// handle. A run picks the worker by the request's message, shows the window, joins the worker and
// turns the loop's value into an HRESULT. Changes to the controls go through ProgressDialog::call
// and have taken effect on return, while text and bar figures are left for the window to pick up.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

constexpr size_t kWorkers = ZK_PM_LAST - ZK_PM_FIRST + 1;
// Indexed by message minus ZK_PM_FIRST, so in_table must pass first. A null entry makes a window
// that starts no worker.
std::array<std::atomic<progress_worker_fn>, kWorkers> g_workers{};

bool in_table(uint32_t message) { return message >= ZK_PM_FIRST && message <= ZK_PM_LAST; }

progress_worker_fn worker_of(uint32_t message) {
  if (!in_table(message)) return nullptr;
  return g_workers[message - ZK_PM_FIRST].load();
}

zk::ProgressDialog *dialog(void *window) { return zk::ProgressDialog::from_handle(window); }

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_progress_register_worker(uint32_t message, progress_worker_fn fn,
                                                progress_worker_fn *previous) {
  if (!in_table(message)) return ZK_TRACE(ZK_E_INVALIDARG);
  progress_worker_fn old = g_workers[message - ZK_PM_FIRST].exchange(fn);
  if (previous) *previous = old;
  return 0;
}

ZK_API HRESULT zelkorw_progress_run(void *owner, progress_request *request) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!request || !qobject_cast<QApplication *>(app) || QThread::currentThread() != app->thread())
    return ZK_TRACE(-1);
  int value;
  {
    zk::ProgressDialog window(request, worker_of(request->message), static_cast<QWidget *>(owner));
    value = window.exec();
    // Comes before the wait, which still serves the worker's calls: a late zelkorw_progress_end
    // then changes nothing.
    window.loop_returned();
    window.wait_for_worker();
  }
  // Read after the join, so the worker's last write to result is seen. The close box gives 1223
  // (0x4C7), which becomes 0x800704C7.
  if (value == 0) return request->result;
  if (value > 0) return ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(value));
  return value;
}

ZK_API progress_request *zelkorw_progress_get_request(void *window) {
  return window ? dialog(window)->request() : nullptr;
}

ZK_API void zelkorw_progress_enable_ok(void *window, int enable) {
  if (!window) return;
  zk::ProgressDialog *d = dialog(window);
  d->call([d, enable] { d->enable_ok(enable != 0); });
}

ZK_API void zelkorw_progress_enable_cancel(void *window, int enable) {
  if (!window) return;
  zk::ProgressDialog *d = dialog(window);
  d->call([d, enable] { d->enable_cancel(enable != 0); });
}

ZK_API void zelkorw_progress_set_readonly(void *window, int readonly) {
  if (!window) return;
  zk::ProgressDialog *d = dialog(window);
  d->call([d, readonly] { d->set_read_only(readonly != 0); });
}

ZK_API HRESULT zelkorw_progress_set_process(void *window, HANDLE process) {
  if (!window) return ZK_E_INVALIDARG;
  // Goes straight to the slot, which has its own mutex, so a worker need not wait for the
  // user-interface thread.
  return dialog(window)->slot().set(process);
}

ZK_API void zelkorw_progress_done(void *window) {
  if (!window) return;
  zk::ProgressDialog *d = dialog(window);
  // Withdrawn first: a Cancel pressed while the call below is still waiting finds no child to
  // signal.
  d->slot().set(INVALID_HANDLE_VALUE);
  // Stores the last reading as the position, which finish_bar then shows.
  d->unwatch();
  d->call([d] {
    d->finish_bar();
    d->notify_if_inactive();
    d->set_read_only(true);
    d->enable_ok(true);
    d->enable_cancel(false);
  });
}

ZK_API void zelkorw_progress_end(void *window, int value) {
  if (!window) return;
  zk::ProgressDialog *d = dialog(window);
  d->call([d, value] { d->done(value); });
}

ZK_API void zelkorw_progress_set_total(void *window, int64_t total) {
  if (window) dialog(window)->set_total(total);
}

ZK_API void zelkorw_progress_set_position(void *window, int64_t position) {
  if (window) dialog(window)->set_position(position);
}

ZK_API void zelkorw_progress_show_bars(int show) { zk::ProgressDialog::show_bars(show != 0); }

ZK_API HRESULT progress_append(void *window, const char *text) {
  if (!window || !text) return 0;
  // Converted on the calling thread, which leaves only the appending to the user-interface thread.
  dialog(window)->queue_text(zk::ui::from_engine(text));
  return 0;
}

}  // extern "C"
