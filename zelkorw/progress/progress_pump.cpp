// The text routines of the workers: a child's lines into the progress
// window (plain, or bsdtar's verbose listing) or into a byte buffer.
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/progress.h"
#include "zelkorw/readfile.h"
#include "zelkorw/text.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

constexpr int32_t kLineCap = 1024;

using Reader = zk::ReaderPtr;

// How long an emptied pipe is given to fill again.
constexpr std::chrono::microseconds kFillTime{2000};

// Lets a pipe that the reader has emptied fill for a moment before the
// reader asks for more, so that a child's lines are read many at a time
// rather than this thread waking for every write (bsdtar writes each
// verbose line in pieces).  Once per emptying: after a wait, the pipe must
// have held data again before the next one, so a child that falls silent
// costs one wait, and the lines already read never wait (nor ask the
// pipe: one look per read of the reader, not per line).
class FillWait {
 public:
  FillWait(HANDLE h, const ReadFileBuff *reader) : h_(h), reader_(reader) {}
  void before_line() {
    if (ReadFileBuff_has_line(reader_)) return;
    int waiting = 0;
    if (::ioctl(h_, FIONREAD, &waiting) != 0) return;
    if (waiting > 0) {
      armed_ = true;
    } else if (armed_) {
      armed_ = false;
      std::this_thread::sleep_for(kFillTime);
    }
  }

 private:
  HANDLE h_;
  const ReadFileBuff *reader_;
  bool armed_ = true;
};

// Calls on_line(line) for each line of h until end of input.  The empty
// line the reader gives after a terminated last line (and for an empty
// stream) is an artefact of the line end, not output, and is skipped.
// 0, or the reader's failure (traced), which ends the loop.
template <typename OnLine>
HRESULT for_each_line(HANDLE h, OnLine on_line) {
  ReadFileBuff *raw = nullptr;
  HRESULT hr = CreateReadFileBuff(&raw, h);
  if (hr < 0) return ZK_TRACE(hr);
  Reader reader(raw);
  char line[kLineCap];
  FillWait fill(h, reader.get());
  while (!fEofFileLine(reader.get())) {
    fill.before_line();
    hr = ReadFileLine(reader.get(), line, kLineCap);
    if (hr < 0) return ZK_TRACE(hr);
    if (line[0] == '\0' && fEofFileLine(reader.get())) break;
    on_line(line);
  }
  DetatchReadFileLine(reader.get());
  return 0;
}

// bsdtar's verbose line as the window shows it, with its line feed.
std::string tar_line(char *line) {
  std::string shown;
  const char *prefix = nullptr;
  if (line[0] == 'a' && line[1] == ' ')
    prefix = "adding ";
  else if (line[0] == 'x' && line[1] == ' ')
    prefix = "extracting ";
  if (prefix) {
    unescapeTarMessage(line + 2);
    shown = prefix;
    shown += line + 2;
  } else {
    shown = line;
  }
  shown += '\n';
  return shown;
}

}  // namespace

extern "C" {

ZK_API HRESULT progress_pump(void *window, HANDLE read) {
  HRESULT hr = for_each_line(read, [window](const char *line) {
    std::string shown = line;
    shown += '\n';
    progress_append(window, shown.c_str());
  });
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT progress_pump_tar(void *window, HANDLE read) {
  HRESULT hr = for_each_line(read, [window](char *line) { progress_append(window, tar_line(line).c_str()); });
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API unsigned collect_lines(void *param) {
  auto *p = static_cast<collect_lines_param *>(param);
  if (!p || !p->buffer || !p->handle) return static_cast<unsigned>(ZK_TRACE(ZK_E_INVALIDARG));
  HRESULT append_failure = 0;
  HRESULT hr = for_each_line(*p->handle, [&](const char *line) {
    // A failed append keeps draining, so that the child never blocks on
    // a full pipe.
    if (append_failure < 0) return;
    HRESULT a = binbuff_append(p->buffer, line, static_cast<int32_t>(std::strlen(line)));
    if (a >= 0) a = binbuff_append(p->buffer, "\n", 1);
    if (a < 0) append_failure = ZK_TRACE(a);
  });
  if (hr < 0) return static_cast<unsigned>(ZK_TRACE(hr));
  return static_cast<unsigned>(append_failure);
}

}  // extern "C"
