// The status collector of a gpg job: the status pipe, the reader that
// gathers the lines into a list, and the process-wide status log.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/platform.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_status.h"
#include "zelkor/zelkor_status_watch.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_status";

struct zelkor_status {
  HANDLE read_end = INVALID_HANDLE_VALUE;   // the parent's end, read by the reader
  HANDLE write_end = INVALID_HANDLE_VALUE;  // the child's end, named by --status-fd
  stringlist *list = nullptr;
  // What a caller may wait for while the reader runs: the first
  // PLAINTEXT line, and the end of the stream.
  std::mutex watch_mutex;
  std::condition_variable watch_changed;
  std::string plaintext;
  bool plaintext_seen = false;
  bool ended = false;
};

namespace {

constexpr int32_t kStatusLineCap = 1024;
constexpr size_t kLogPathMax = MAX_PATH - 1;

// Set at start-up, read by every reader; the lock keeps a late change from
// tearing the text under a running reader.
std::mutex g_log_mutex;
std::string g_log_path;

std::string status_log_path() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_path;
}

// The low 16 bits of a result code: the Win32 error number it carries.
uint32_t win32_of(HRESULT hr) { return static_cast<uint32_t>(hr) & 0xFFFFu; }

// Owns a line reader for the reader's run.
struct ReaderGuard {
  ReadFileBuff *r = nullptr;
  ~ReaderGuard() { ReleaseReadFileBuff(&r); }
};

// Tells the waiters of st what the reader has seen.
void announce(zelkor_status *st, const char *plaintext_line) {
  std::lock_guard<std::mutex> lock(st->watch_mutex);
  try {
    if (plaintext_line) {
      st->plaintext.assign(plaintext_line);
      st->plaintext_seen = true;
    } else {
      st->ended = true;
    }
  } catch (const std::bad_alloc &) {
    st->ended = true;
  }
  st->watch_changed.notify_all();
}

}  // namespace

namespace zk::status {

bool wait_for_plaintext(zelkor_status *st, std::string &line) {
  std::unique_lock<std::mutex> lock(st->watch_mutex);
  st->watch_changed.wait(lock, [st] { return st->plaintext_seen || st->ended; });
  if (!st->plaintext_seen) return false;
  line = st->plaintext;
  return true;
}

}  // namespace zk::status

extern "C" {

ZK_API void zelkor_setstatuslog(const char *path) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  try {
    g_log_path.assign(path ? path : "");
    if (g_log_path.size() > kLogPathMax) g_log_path.resize(kLogPathMax);
  } catch (const std::bad_alloc &) {
    g_log_path.clear();
  }
}

ZK_API HRESULT zelkor_status_create(zelkor_status **st) {
  if (!st || *st) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  zelkor_status *s = new (std::nothrow) zelkor_status;
  if (!s) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  HRESULT hr = util_create_read_pipe(&s->read_end, &s->write_end);
  if (hr == 0) hr = stringlist_create(&s->list);
  if (hr != 0) {
    zelkor_status_release(&s);
    return ZK_TRACE(hr);
  }
  *st = s;
  return 0;
}

ZK_API HANDLE zelkor_status_get_write_handle(const zelkor_status *st) {
  return st ? st->write_end : INVALID_HANDLE_VALUE;
}

ZK_API HRESULT zelkor_status_close_write(zelkor_status *st) {
  if (!st) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = CloseHandleClean(&st->write_end);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API uint32_t zelkor_status_reader(zelkor_status *st) {
  if (!st) return win32_of(ZK_TRACE(ZK_E_INVALID_FUNCTION));
  HRESULT failure = 0;
  ReaderGuard reader;
  HRESULT hr = CreateReadFileBuff(&reader.r, st->read_end);
  if (hr != 0) failure = ZK_TRACE(hr);

  // The log of this run; one that cannot be created leaves the run without.
  zk::UniqueFd log;
  if (failure == 0) {
    std::string path = status_log_path();
    if (!path.empty()) log.reset(zk::open_cloexec(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC));
  }

  if (failure == 0) {
    char line[kStatusLineCap];
    std::string entry;
    // A piece that continues an over-long line never counts as a line.
    bool continuation = false;
    while (!fEofFileLine(reader.r)) {
      hr = ReadFileLine(reader.r, line, kStatusLineCap);
      if (hr != 0) {
        failure = ZK_TRACE(hr);
        break;
      }
      hr = stringlist_add_node(st->list, line);
      if (hr != 0) {
        failure = ZK_TRACE(hr);
        break;
      }
      if (!continuation && !st->plaintext_seen && zelkor_interpret_status(line) == ZELKOR_STATUS_PLAINTEXT)
        announce(st, line);
      continuation = std::strlen(line) >= kStatusLineCap - 1;
      if (log.valid()) {
        // One write per line, so that lines of several readers never mix.
        try {
          entry.assign(line);
          entry += '\n';
          zk::write_all(log.get(), entry.data(), entry.size());
        } catch (const std::bad_alloc &) {
        }
      }
    }
    if (failure == 0) {
      hr = DetatchReadFileLine(reader.r);
      if (hr != 0) failure = ZK_TRACE(hr);
    }
  }

  log.reset();
  CloseHandleClean(&st->read_end);
  announce(st, nullptr);
  return win32_of(failure);
}

ZK_API stringlist *zelkor_status_get_statuslist(const zelkor_status *st) { return st ? st->list : nullptr; }

ZK_API HRESULT zelkor_status_release(zelkor_status **st) {
  if (!st || !*st) return 0;
  zelkor_status *s = *st;
  CloseHandleClean(&s->read_end);
  CloseHandleClean(&s->write_end);
  if (s->list) stringlist_release(&s->list);
  delete s;
  *st = nullptr;
  return 0;
}

}  // extern "C"
