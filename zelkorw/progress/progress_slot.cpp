// The process slot shared by a progress window's worker and its Cancel.
#include "progress/progress_slot.h"

#include <fcntl.h>

#include <cerrno>

#include "zelkorw/cmdez.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk {

HRESULT ProcessSlot::set(HANDLE process) {
  std::lock_guard<std::mutex> lock(mutex_);
  own_.reset();
  if (mirror_) *mirror_ = process;
  if (process == INVALID_HANDLE_VALUE) return 0;
  if (closed_) {
    // The window has gone: the child has no one left to show its work to.
    HRESULT hr = cmdez_terminate_process(process);
    if (hr < 0) return ZK_TRACE(hr);
    return 0;
  }
  int fd = ::fcntl(process, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    HRESULT hr = hresult_from_errno(errno);
    if (mirror_) *mirror_ = INVALID_HANDLE_VALUE;
    return hr;
  }
  own_.reset(fd);
  return 0;
}

void ProcessSlot::terminate() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!own_.valid()) return;
  cmdez_terminate_process(own_.get());
  signalled_ = true;
}

void ProcessSlot::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  if (!own_.valid()) return;
  cmdez_terminate_process(own_.get());
  signalled_ = true;
}

bool ProcessSlot::signalled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

}  // namespace zk
