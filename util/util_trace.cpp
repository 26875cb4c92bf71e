// The error trace: the first failure after arming is shown in a message
// box and starts the debug log; later reports of the chain add one
// "Error Trace file:line" line each.
//
// One mutex keeps concurrent reports apart: exactly one report is the
// root cause, and lines of several threads never mix.  The box itself is
// shown outside the mutex, so a box answered on the user-interface thread
// never waits for a worker that is reporting meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "zelkorw/util.h"

namespace {

constexpr size_t kTextCap = 2048;

struct TraceState {
  std::mutex mutex;
  bool reported = false;
  char log_path[260] = {};
  zk::UniqueFd log;
};

TraceState &state() {
  static TraceState s;
  return s;
}

// The report text, cut to 2047 characters as StringCchPrintfA would.
template <typename... Args>
std::string format(const char *fmt, Args... args) {
  char buf[kTextCap];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) buf[0] = 0;
  return buf;
}

void write_line(int fd, const std::string &text) {
  std::string line = text + "\n";
  zk::write_all(fd, line.data(), line.size());  // a failed write is ignored
}

}  // namespace

extern "C" {

ZK_API void InitDebugError(const char *path) {
  TraceState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  util_strcpy(s.log_path, sizeof s.log_path, path ? path : "");
  s.reported = false;
}

ZK_API void ResetDebugError(void) {
  TraceState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.reported = false;
  s.log.reset();
}

ZK_API void util_trace_note(const char *text) {
  if (!text) return;
  TraceState &s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.log.valid()) {
    write_line(s.log.get(), text);
    return;
  }
  if (!s.log_path[0]) return;
  // A note is no report: it neither arms the box nor starts a new log.
  zk::UniqueFd log(zk::open_cloexec(s.log_path, O_WRONLY | O_CREAT | O_APPEND, 0600));
  if (log.valid()) write_line(log.get(), text);
}

ZK_API int DebugError(void *owner, HRESULT code, const char *file, int line) {
  const uint32_t saved_error = zk::last_error();
  if (!file) file = "";
  TraceState &s = state();
  std::string box;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.reported) {
      if (s.log.valid()) write_line(s.log.get(), format("Error Trace %s:%d", file, line));
      zk::set_last_error(saved_error);
      return 0;
    }
    s.reported = true;
    const uint32_t u = static_cast<uint32_t>(code);
    if (((u >> 16) & 0x1FFFu) == 7u) {
      const char *message = zk::win32_message(u & 0xFFFFu);
      box = format("%s\n%s:%d", message ? message : "", file, line);
    } else {
      box = format("Unknown Error at\n%s:%d", file, line);
    }
    if (s.log_path[0] && !s.log.valid())
      s.log.reset(zk::open_cloexec(s.log_path, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (s.log.valid()) write_line(s.log.get(), box);
  }
  zk::message_box(box.c_str(), "Error", 0x40u /* MB_ICONINFORMATION */);
  zk::set_last_error(saved_error);
  return 0;
}
}
