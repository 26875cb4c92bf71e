// The error trace: the first failure after arming is shown in a message
// box and starts the debug log; later reports of the chain add one
// "Error Trace file:line" line each.
//
// The box says the failure as a sentence the user can act on (given by
// the failing site, or by a scope that names the step, or the engine's
// wording of the code); the trace text with its position is the box's
// detailed text and the head of the log.  A plain handler, which shows no
// detailed text, is given the trace text itself.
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
#include "zelkorw/platform.h"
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

thread_local zk::TraceWords *t_words = nullptr;
std::string (*g_engine_words)(HRESULT) = nullptr;

void write_line(int fd, const std::string &text) {
  std::string line = text + "\n";
  zk::write_all(fd, line.data(), line.size());  // a failed write is ignored
}

}  // namespace

namespace zk {

TraceWords::TraceWords(Fn words) : words_(std::move(words)), outer_(t_words) { t_words = this; }
TraceWords::~TraceWords() { t_words = outer_; }

void set_trace_words(std::string (*words)(HRESULT code)) { g_engine_words = words; }

std::string trace_words(HRESULT code) {
  for (TraceWords *w = t_words; w; w = w->outer_) {
    if (!w->words_) continue;
    std::string said = w->words_(code);
    if (!said.empty()) return said;
  }
  return g_engine_words ? g_engine_words(code) : std::string();
}

}  // namespace zk

namespace {

// One report; sentence null: worded by trace_words().
void report(HRESULT code, const char *sentence, const char *file, int line) {
  const uint32_t saved_error = zk::last_error();
  if (!file) file = "";
  TraceState &s = state();
  std::string trace;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.reported) {
      if (s.log.valid()) write_line(s.log.get(), format("Error Trace %s:%d", file, line));
      zk::set_last_error(saved_error);
      return;
    }
    s.reported = true;
    const uint32_t u = static_cast<uint32_t>(code);
    if (((u >> 16) & 0x1FFFu) == 7u) {
      const char *message = zk::win32_message(u & 0xFFFFu);
      trace = format("%s\n%s:%d", message ? message : "", file, line);
    } else {
      trace = format("Unknown Error at\n%s:%d", file, line);
    }
    if (s.log_path[0] && !s.log.valid())
      s.log.reset(zk::open_cloexec(s.log_path, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (s.log.valid()) write_line(s.log.get(), trace);
  }
  if (zk::has_details_box()) {
    std::string said = sentence && *sentence ? std::string(sentence) : zk::trace_words(code);
    if (said.empty()) {
      const uint32_t u = static_cast<uint32_t>(code);
      const char *message = ((u >> 16) & 0x1FFFu) == 7u ? zk::win32_message(u & 0xFFFFu) : nullptr;
      said = message ? message : "An unexpected failure ended this step.";
    }
    zk::message_box_details(said.c_str(), trace.c_str(), "Error", ZK_MB_ICONERROR);
  } else {
    zk::message_box(trace.c_str(), "Error", ZK_MB_ICONINFORMATION);
  }
  zk::set_last_error(saved_error);
}

}  // namespace

namespace zk {
HRESULT trace_say(HRESULT code, const std::string &sentence, const char *file, int line) {
  report(code, sentence.c_str(), file, line);
  return code;
}
}  // namespace zk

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
  (void)owner;
  report(code, nullptr, file, line);
  return 0;
}

ZK_API int DebugErrorSay(void *owner, HRESULT code, const char *sentence, const char *file, int line) {
  (void)owner;
  report(code, sentence, file, line);
  return 0;
}
}

namespace zk {

HRESULT trace(HRESULT code, const char *file, int line) {
  DebugError(nullptr, code, file, line);
  return code;
}

}  // namespace zk

extern "C" {
ZK_API uint32_t util_get_last_error(void) { return zk::last_error(); }
ZK_API void util_set_last_error(uint32_t error) { zk::set_last_error(error); }
}
