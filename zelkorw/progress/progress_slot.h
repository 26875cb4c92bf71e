// The process slot of the progress window: the one child that Cancel and
// the close box may end, shared by the worker and the user-interface
// thread.
#ifndef ZK_ZELKORW_PROGRESS_PROGRESS_SLOT_H
#define ZK_ZELKORW_PROGRESS_PROGRESS_SLOT_H

#include <mutex>

#include "platform/platform.h"
#include "zelkorw/base.h"

namespace zk {

// The worker publishes its child with set(); the slot keeps a duplicate
// of the pidfd of its own, so it never signals through a descriptor the
// worker has closed (and whose number may already name something else),
// and a pidfd names one process for good, never a reused pid.  Withdraw,
// publish and terminate are serialised by one mutex: once set() with
// INVALID_HANDLE_VALUE has returned, the withdrawn child is never
// signalled.  After close() the slot stays closed, and a child published
// later is ended at once.
class ProcessSlot {
 public:
  // mirror: the request's process-slot variable, kept equal to the
  // handle last published (INVALID_HANDLE_VALUE once withdrawn); may be null.
  explicit ProcessSlot(HANDLE *mirror) : mirror_(mirror) {}
  ProcessSlot(const ProcessSlot &) = delete;
  ProcessSlot &operator=(const ProcessSlot &) = delete;

  // Publishes process (INVALID_HANDLE_VALUE withdraws).  0, or the system
  // error of the duplicate (the slot then holds nothing).
  HRESULT set(HANDLE process);
  // Cancel: ends the published child, if any.
  void terminate();
  // Close box: ends the published child and every one published later.
  void close();
  // True once terminate() or close() has signalled a published child.
  bool signalled();

 private:
  std::mutex mutex_;
  UniqueFd own_;         // our duplicate of the published pidfd
  bool closed_ = false;  // the close box was used
  bool signalled_ = false;
  HANDLE *mirror_;
};

}  // namespace zk

#endif
