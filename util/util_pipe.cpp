// Anonymous pipes to and from children, closing a handle variable, and the
// line writer for the commands sent to gpg.
//
// Both ends of every pipe are close-on-exec: the child's end reaches a
// child only when the command runner hands it over by number.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/readfile.h"

static constexpr char kTraceSource[] = "util/util";

namespace {

HRESULT create_pipe(HANDLE *parent_end, HANDLE *child_end, bool parent_writes) {
  if (parent_end) *parent_end = INVALID_HANDLE_VALUE;
  if (child_end) *child_end = INVALID_HANDLE_VALUE;
  if (!parent_end || !child_end) return ZK_E_INVALIDARG;
  zk::UniqueFd read_end, write_end;
  if (!zk::make_pipe(read_end, write_end)) return zk::hresult_from_errno(errno);
  if (parent_writes) {
    *parent_end = write_end.release();
    *child_end = read_end.release();
  } else {
    *parent_end = read_end.release();
    *child_end = write_end.release();
  }
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT util_create_write_pipe(HANDLE *parent_write, HANDLE *child_read) {
  return create_pipe(parent_write, child_read, true);
}

ZK_API HRESULT util_create_read_pipe(HANDLE *parent_read, HANDLE *child_write) {
  return create_pipe(parent_read, child_write, false);
}

ZK_API HRESULT CloseHandleClean(HANDLE *h) {
  if (!h || *h == INVALID_HANDLE_VALUE) return 0;
  if (::close(*h) == 0) {
    *h = INVALID_HANDLE_VALUE;
    return 0;
  }
  const int err = errno;
  // Linux releases the descriptor whatever close() reports, except for a
  // number that was never open; keeping it would close a reused number later.
  if (err == EBADF) return zk::hresult_from_errno(err);
  *h = INVALID_HANDLE_VALUE;
  if (err == EINTR) return 0;
  return zk::hresult_from_errno(err);
}

ZK_API HRESULT WriteFileLine1(HANDLE h, const char *text) {
  if (!text) return ZK_TRACE(ZK_E_INVALIDARG);
  // write_all never raises SIGPIPE: a reader that is gone gives EPIPE.
  if (!zk::write_all(h, text, std::strlen(text))) return ZK_TRACE(zk::hresult_from_errno(errno));
  if (!zk::write_all(h, "\n", 1)) return ZK_TRACE(zk::hresult_from_errno(errno));
  return 0;
}
}
