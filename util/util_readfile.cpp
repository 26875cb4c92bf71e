// The buffered line reader over a pipe or file.  A line ends at LF, CR LF,
// a lone CR or a run of CRs; a line longer than cap - 1 bytes comes back in
// pieces; text that ends with a line end gives one more, empty, line.  A
// writer that is gone (broken pipe, hang-up) is the end of input, never an
// error.
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "zelkorw/readfile.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "util/util";

namespace {
constexpr int32_t kBufferSize = 4096;
}  // namespace

struct ReadFileBuff {
  HANDLE handle = INVALID_HANDLE_VALUE;  // not owned
  int32_t filled = 0;                    // bytes the last read delivered
  int32_t position = 0;                  // next unread byte
  bool end = false;                      // the source reported its end
  char buffer[kBufferSize];
};

namespace {

bool at_end(const ReadFileBuff *r) { return r->end && r->position >= r->filled; }

// A read error that means the writing side is gone.
bool writer_gone(int err) { return err == EPIPE || err == ECONNRESET; }

// Refills the buffer with one blocking read.  Returns 0 (r->end set when
// the source has ended) or the system error of the read.
HRESULT refill(ReadFileBuff *r) {
  for (;;) {
    long n = zk::read_some(r->handle, r->buffer, kBufferSize);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor in non-blocking mode: wait as a blocking read would.
      pollfd p{r->handle, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return zk::hresult_from_errno(errno);
      continue;
    }
    if (n < 0 && !writer_gone(errno)) return zk::hresult_from_errno(errno);
    r->filled = n > 0 ? static_cast<int32_t>(n) : 0;
    r->position = 0;
    if (n <= 0) r->end = true;
    return 0;
  }
}

}  // namespace

extern "C" {

ZK_API HRESULT CreateReadFileBuff(ReadFileBuff **r, HANDLE h) {
  if (!r) return ZK_TRACE(ZK_E_INVALIDARG);
  void *block = util_malloc(sizeof(ReadFileBuff));
  if (!block) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  auto *reader = new (block) ReadFileBuff;
  reader->handle = h;
  *r = reader;
  return 0;
}

ZK_API HRESULT ReleaseReadFileBuff(ReadFileBuff **r) {
  if (!r || !*r) return 0;
  util_free(*r);
  *r = nullptr;
  return 0;
}

ZK_API HRESULT AttachReadFileLine(ReadFileBuff *r, HANDLE h) {
  if (!r) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  r->handle = h;
  r->filled = 0;
  r->position = 0;
  r->end = false;
  return 0;
}

ZK_API HRESULT DetatchReadFileLine(ReadFileBuff *r) {
  if (!r || r->handle == INVALID_HANDLE_VALUE || !at_end(r)) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  r->handle = INVALID_HANDLE_VALUE;
  return 0;
}

ZK_API int fEofFileLine(const ReadFileBuff *r) { return r && at_end(r) ? 1 : 0; }

ZK_API HANDLE ReadFileBuff_get_handle(const ReadFileBuff *r) { return r ? r->handle : INVALID_HANDLE_VALUE; }

ZK_API int ReadFileBuff_has_line(const ReadFileBuff *r) {
  if (!r || r->position >= r->filled) return 0;
  // A carriage return ends a line once a byte follows it.
  const char *from = r->buffer + r->position;
  const size_t n = static_cast<size_t>(r->filled - r->position);
  if (std::memchr(from, '\n', n)) return 1;
  const char *cr = static_cast<const char *>(std::memchr(from, '\r', n));
  return cr && cr + 1 < from + n ? 1 : 0;
}

ZK_API HRESULT ReadFileLine(ReadFileBuff *r, char *line, int32_t cap) {
  if (!r || !line) return ZK_TRACE(ZK_E_INVALIDARG);
  if (at_end(r)) return ZK_E_HANDLE_EOF;
  if (cap <= 0) return ZK_TRACE(ZK_E_INVALIDARG);
  int32_t stored = 0;
  bool carriage_return = false;
  while (stored < cap - 1) {
    if (r->position >= r->filled) {
      if (r->end) break;
      HRESULT hr = refill(r);
      if (hr != 0) {
        line[0] = 0;  // the unfinished line is dropped
        return ZK_TRACE(hr);
      }
      if (r->end) break;
    }
    const char c = r->buffer[r->position];
    if (c == '\r') {
      ++r->position;
      carriage_return = true;
    } else if (c == '\n') {
      ++r->position;
      break;
    } else if (carriage_return) {
      break;  // this byte begins the next line
    } else {
      line[stored++] = c;
      ++r->position;
    }
  }
  line[stored] = 0;
  return 0;
}

ZK_API HRESULT testFileBuffEmpty(ReadFileBuff *r, int *empty) {
  if (!r || !empty) return ZK_TRACE(ZK_E_INVALIDARG);
  if (at_end(r)) {
    *empty = 1;
    return 0;
  }
  if (r->filled > 0) {
    *empty = 0;
    return 0;
  }
  // Ask the source whether a byte is waiting, without taking it.
  pollfd p{r->handle, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return ZK_TRACE(zk::hresult_from_errno(errno));
  if (p.revents & POLLNVAL) return ZK_TRACE(zk::hresult_from_errno(EBADF));
  if (ready == 0) {
    *empty = 1;  // the writer is there but has written nothing yet
    return 0;
  }
  int waiting = 0;
  if (ioctl(r->handle, FIONREAD, &waiting) < 0) {
    // No byte count for this kind of source: readable means not empty
    // unless the writer is gone.
    waiting = (p.revents & POLLIN) && !(p.revents & (POLLHUP | POLLERR)) ? 1 : 0;
  }
  if (waiting > 0) {
    *empty = 0;
    return 0;
  }
  // Readable or hung up without a byte: the writing side is gone.
  r->end = true;
  r->filled = 0;
  r->position = 0;
  *empty = 1;
  return 0;
}
}
