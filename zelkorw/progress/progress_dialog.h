// Dialog 113 "Processing": the modal progress window of the long
// operations, with its worker thread and the queue through which the
// worker's calls reach the user-interface thread.
#ifndef ZK_ZELKORW_PROGRESS_PROGRESS_DIALOG_H
#define ZK_ZELKORW_PROGRESS_PROGRESS_DIALOG_H

#include <QDialog>
#include <QString>
#include <QTimer>
#include <atomic>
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
  enum Id { kDialogId = 113, kEditId = 1000, kOkId = 1, kCancelId = 2 };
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

  // User-interface thread only.
  void append(const QString &text);
  void enable_ok(bool enable);
  void enable_cancel(bool enable);
  void set_read_only(bool read_only);
  // Processes events (user input excluded) until the worker has ended,
  // then joins it.  The worker's calls keep being served meanwhile.
  void wait_for_worker();

  void done(int value) override;
  // The modal loop has returned: the window is ended for good, and a
  // worker's late call to end it does nothing.
  void loop_returned() { ended_ = true; }

 protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

 private slots:
  void start_worker();
  void run_calls();
  void wake() {}
  void on_ok();
  void on_cancel();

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
};

}  // namespace zk

#endif
