// Running a short child with its standard output read line by line.
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_run_lines.h"
#include "zelkorw/readfile.h"

namespace zk::job {

HRESULT run_reading_lines(cmdez *cmd, const std::function<HRESULT(const char *line, size_t len)> &on_line) {
  HANDLE read_end = INVALID_HANDLE_VALUE, write_end = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&read_end, &write_end);
  if (hr != 0) return hr;
  UniqueFd parent(read_end), child(write_end);

  if ((hr = cmdez_set_handle(cmd, 1, child.get())) != 0) return hr;
  if ((hr = cmdez_execute(cmd)) != 0) return hr;
  // The child holds the only write end now: end of input means it is done.
  child.reset();

  HRESULT result = 0;
  {
    ReadFileBuff *raw = nullptr;
    hr = CreateReadFileBuff(&raw, parent.get());
    ReaderPtr reader(raw);
    if (hr != 0) {
      result = hr;
    } else {
      char line[kLineCap];
      while (!fEofFileLine(reader.get())) {
        if ((hr = ReadFileLine(reader.get(), line, kLineCap)) != 0 ||
            (hr = on_line(line, std::strlen(line))) != 0) {
          result = hr;
          break;
        }
      }
    }
  }
  // Closing our end lets a child that still writes see a broken pipe and
  // end by itself; then it is waited for.
  parent.reset();
  hr = cmdez_finish(cmd);
  return result != 0 ? result : hr;
}

HRESULT run_collecting_lines(cmdez *cmd, std::vector<std::string> *lines) {
  bool last_break = false;
  HRESULT hr = run_reading_lines(cmd, [&](const char *line, size_t len) -> HRESULT {
    try {
      lines->emplace_back(line, len);
    } catch (const std::bad_alloc &) {
      return ZK_E_OUTOFMEMORY;
    }
    last_break = len == 0;
    return 0;
  });
  // The reader ends a text whose last line ends with a line break with
  // one empty piece.
  if (hr == 0 && last_break && !lines->empty()) lines->pop_back();
  return hr;
}

}  // namespace zk::job
