/*
 * Runs posted requests in order, one per pass of the event loop. post() and the release of the
 * last Hold both arm a zero timer, whose drain() takes the front request and runs it under a Hold.
 * The request to quit goes out only from a drain that finds nothing waiting.
 */
#include "Corvella/command_queue.h"

#include <QTimer>

namespace corvella {

CommandQueue::CommandQueue(std::function<bool(const VerbRequest &)> run, QObject *parent)
    : QObject(parent), run_(std::move(run)) {}

void CommandQueue::post(VerbRequest request) {
  waiting_.push_back(std::move(request));
  schedule();
}

CommandQueue::Hold::Hold(CommandQueue &queue) : queue_(queue) { ++queue_.holds_; }

CommandQueue::Hold::~Hold() {
  // Holds nest: going from 2 to 1 leaves the queue held, and only the step to 0 restarts it.
  if (--queue_.holds_ == 0) queue_.schedule();
}

void CommandQueue::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  // Runs from the event loop, never inside the caller.
  QTimer::singleShot(0, this, [this] {
    // Cleared before drain() so that a post() made during the run can arm a new timer.
    scheduled_ = false;
    drain();
  });
}

void CommandQueue::drain() {
  if (busy()) return;  // the command's end schedules again
  if (waiting_.empty()) {
    if (quit_when_idle_) {
      quit_when_idle_ = false;
      emit quit_requested();
    }
    return;
  }
  VerbRequest request = std::move(waiting_.front());
  waiting_.pop_front();
  bool ran;
  {
    Hold hold(*this);
    ran = run_(request);
  }
  // Only remembered here: requests already waiting still run before the program is told to quit.
  if (ran && request.own) quit_when_idle_ = true;
  schedule();
}

}  // namespace corvella
