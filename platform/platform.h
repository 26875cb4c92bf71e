// The platform layer: last error, descriptors, process start, code page,
// collation and the message box, for the engine's own sources only.
// Nothing here is exported; the C functions of include/ are built on it.
#ifndef ZK_PLATFORM_PLATFORM_H
#define ZK_PLATFORM_PLATFORM_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fd.h"
#include "zelkorw/base.h"

namespace zk {

// ---- last error -----------------------------------------------------------

// The calling thread's last error, a Win32 error number.
uint32_t last_error();
void set_last_error(uint32_t error);
// Maps errno to the Win32 number (ENOENT 2, EACCES 5, ENOSPC 112, ...).
uint32_t win32_from_errno(int err);
// HRESULT_FROM_WIN32 of a Win32 number.
inline HRESULT hresult_from_win32(uint32_t e) { return ZK_HRESULT_FROM_WIN32(e); }
// Takes errno as the last error and returns its result code; call right
// after the failing system call, before any cleanup.
HRESULT hresult_from_errno(int err);
// Our English text for a Win32 number, or null when we have none.
const char *win32_message(uint32_t error);

// Traces code at file:line and returns it, so a failure site is one
// expression: `return ZK_TRACE(hr);`.  Each source file defines
// `kTraceSource` ("util/util", "zelkor/zelkor_gpg", ...).  The error
// trace above this layer (util/util_trace.cpp) defines it.
HRESULT trace(HRESULT code, const char *file, int line);
#define ZK_TRACE(code) ::zk::trace((code), kTraceSource, __LINE__)

// Traces code at file:line with sentence as the line the user reads: the
// box shows it as its message and the trace text (the system's message
// and file:line) as its detailed text.  An empty sentence words code as
// trace_words() does.  Returns code.
HRESULT trace_say(HRESULT code, const std::string &sentence, const char *file, int line);
#define ZK_TRACE_SAY(code, sentence) ::zk::trace_say((code), (sentence), kTraceSource, __LINE__)

// While it lives, a failure first reported on this thread is said to the
// user with words(code) when that gives a sentence (the innermost scope
// first): a step names what it was doing around the calls that may fail
// below it.
class TraceWords {
 public:
  using Fn = std::function<std::string(HRESULT code)>;
  explicit TraceWords(Fn words);
  ~TraceWords();
  TraceWords(const TraceWords &) = delete;
  TraceWords &operator=(const TraceWords &) = delete;

 private:
  Fn words_;
  TraceWords *outer_;
  friend std::string trace_words(HRESULT code);
};
// The engine's wording of a code no scope words, installed once by the
// layer that holds the string table; null: none.
void set_trace_words(std::string (*words)(HRESULT code));
// The sentence for code: the scopes of this thread, then the engine's
// wording; "" when nothing words it.
std::string trace_words(HRESULT code);

// ---- processes ------------------------------------------------------------

struct SpawnRequest {
  std::vector<std::string> argv;   // argv[0] is the program path
  int std_fds[3] = {-1, -1, -1};   // -1: the null device
  std::vector<int> pass_fds;       // handed over under the same number
  const char *workdir = nullptr;   // the child changes into it
};

// Starts the child; on success *pidfd is its process handle.  Returns 0 or
// an errno value (ENOENT for a program that does not exist).  The child gets
// its standard handles and pass_fds, nothing else, and default signals.
int spawn(const SpawnRequest &req, int *pidfd);
// Waits for the child behind pidfd; *exit_code is 0xFFFFFFFF when a signal
// ended it.  Returns 0 or an errno value.
int wait_process(int pidfd, uint32_t *exit_code);
// SIGKILL through the pidfd; 0 or an errno value.
int kill_process(int pidfd);
// SIGTERM through the pidfd (the child may clean up before it ends); 0 or
// an errno value, 0 for a child that has already ended.
int terminate_process(int pidfd);

// ---- code page ------------------------------------------------------------

// The character set treated as the ANSI code page (nl_langinfo(CODESET),
// or the forced one of the test hook).
std::string codepage();
// Length of the character starting at s in the code page: 0 at the
// terminator, 1 for a single byte or a broken sequence.  Never steps over
// the terminator.
int char_len(const char *s);
// True when c is the lead byte of a multibyte character in the code page.
bool is_lead_byte(unsigned char c);
// Converts with iconv, replacing what cannot be converted; false with
// errno when the conversion cannot be opened.
bool convert(const char *from, const char *to, std::string_view in, std::string &out);

// ---- collation ------------------------------------------------------------

// Locale order (strcoll) with byte order breaking ties; -1, 0 or +1.
int collate(std::string_view a, std::string_view b, bool ignore_case);

// ---- message box ----------------------------------------------------------

int message_box(const char *text, const char *caption, unsigned int type);
// A box with detailed text (shown on request) through the details handler;
// without one, the plain handler shows text alone.
int message_box_details(const char *text, const char *details, const char *caption, unsigned int type);
// True when a details handler is installed.
bool has_details_box();

}  // namespace zk

#endif
