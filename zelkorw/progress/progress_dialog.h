// Dialog 113 "Processing": the modal progress window of the long
// operations, with its worker thread and the queue through which the
// worker's calls reach the user-interface thread.
#ifndef ZK_ZELKORW_PROGRESS_PROGRESS_DIALOG_H
#define ZK_ZELKORW_PROGRESS_PROGRESS_DIALOG_H

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "zelkorw/progress.h"
#include "progress/progress_slot.h"

namespace Ui {
class ProgressDialog;
}

namespace zk {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // Resource and control ids of the window.
  enum Id { kDialogId = 113, kEditId = 1000, kBarId = 1001, kOkId = 1, kCancelId = 2 };
  // The dialog's value after the close box (ERROR_CANCELLED).
  static constexpr int kCloseBoxValue = 1223;

  // worker: the thread routine of request->message, or null for none.
  ProgressDialog(progress_request *request, progress_worker_fn worker, QWidget *owner);
  // Waits for the worker (processing events) if it still runs.
  ~ProgressDialog() override;

  static ProgressDialog *from_handle(void *window) { return static_cast<ProgressDialog *>(window); }
  void *handle() { return this; }

  progress_request *request() const { return request_; }
  ProcessSlot &slot() { return slot_; }

  // Runs fn on the user-interface thread and returns when it has run;
  // directly when called on that thread.  Text queued with queue_text
  // before the call is shown before fn runs.
  void call(const std::function<void()> &fn);
  // Appends text at the end of edit 1000 from any thread without waiting
  // for the user-interface thread: texts arriving while it is busy, or
  // within a few milliseconds of the last ones shown, are shown together,
  // in the order they came, and always before a later call() runs.
  void queue_text(const QString &text);

  // Bar 1001, above the text: how far the work has got.  The total is in
  // any unit (bytes, or 100 for a tool's own percentage); a total of 0 or
  // less is unknown and shows a busy bar.  Any thread; nothing waits: the
  // bar takes the figures a few times a second, and shows the percentage
  // and, once the pace is known, the time left.
  void set_total(int64_t total);
  void set_position(int64_t position);
  // A position read on the user-interface thread at each look of the bar,
  // until unwatch(), which reads it one last time and returns when no
  // reading runs any more.  reading must not block.
  using Reading = std::function<int64_t()>;
  void watch(int64_t total, Reading reading);
  void unwatch();
  // Process-wide: windows made afterwards show no bar and take no readings
  // (for measuring what the bar costs).
  static void show_bars(bool shown);
  static bool bars_shown();

  // User-interface thread only.
  void append(const QString &text);
  // The worker is done: the bar shows its last figures and stops.
  void finish_bar();
  // The worker is done: when the window is not the active one (the user
  // went on with something else), a desktop notification tells the
  // closing line.
  void notify_if_inactive();
  void enable_ok(bool enable);
  void enable_cancel(bool enable);
  void set_read_only(bool read_only);
  // Processes events (user input excluded) until the worker has ended,
  // then joins it.  The worker's calls keep being served meanwhile.
  void wait_for_worker();

  // While held, the close box waits: it takes effect when released
  // (a result being put in place is completed first).
  void hold_close(bool hold);

  void done(int value) override;
  // The modal loop has returned: the window is ended for good, and a
  // worker's late call to end it does nothing.
  void loop_returned() { ended_ = true; }

 protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;
  // Lets the busy bar's animation repaint only a few times a second.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void start_worker();
  void run_calls();
  void wake() {}
  void on_ok();
  void on_cancel();
  void update_bar();

 private:

  struct Call {
    const std::function<void()> *fn;
    bool done = false;
  };

  std::unique_ptr<Ui::ProgressDialog> ui_;
  progress_request *request_;
  progress_worker_fn worker_;
  ProcessSlot slot_;
  bool ended_ = false;  // done() was called; user-interface thread only
  bool close_held_ = false;     // user-interface thread only
  bool close_pending_ = false;  //   the close box was used while held

  std::thread thread_;
  std::atomic<bool> worker_running_{false};

  std::mutex calls_mutex_;
  std::condition_variable calls_done_;
  std::deque<Call *> calls_;   // guarded by calls_mutex_
  QString pending_text_;       // guarded by calls_mutex_
  bool calls_posted_ = false;  // guarded by calls_mutex_: run_calls is on its way for a call
  // Guarded by calls_mutex_: run_calls is on its way for text, posted or
  // by text_timer_, so that a stream of lines wakes this thread at most
  // once per interval rather than once per line.
  bool text_posted_ = false;
  QTimer text_timer_;  // user-interface thread

  // The bar's figures, set from any thread.
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> position_{0};
  std::mutex reading_mutex_;
  Reading reading_;  // guarded by reading_mutex_
  bool bar_shown_;
  QTimer bar_timer_;  // user-interface thread
  QElapsedTimer busy_frame_;  // the busy bar's last repaint (user-interface thread)
  // Since when the figures have been known, and the position then
  // (user-interface thread): the pace for the time left.
  QElapsedTimer measured_;
  int64_t measured_from_ = 0;
  int64_t measured_total_ = 0;
};

}  // namespace zk

#endif
