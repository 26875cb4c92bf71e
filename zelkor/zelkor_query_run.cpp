// Running a query's child with its standard output read line by line, and
// the keyring options every query's gpg run takes.
#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/readfile.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk::query {

HRESULT add_keyring_options(cmdez *cmd, const char *name, const stringlist *list) {
  if (!list) return 0;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n)) {
    HRESULT hr = cmdez_add_option(cmd, name, stringlist_get_string(n), 1);
    if (hr != 0) return ZK_TRACE(hr);
  }
  return 0;
}

HRESULT run_reading_lines(cmdez *cmd, const std::function<HRESULT(const char *line, size_t len)> &on_line) {
  HANDLE read_end = INVALID_HANDLE_VALUE, write_end = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&read_end, &write_end);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd parent(read_end), child(write_end);

  hr = cmdez_set_handle(cmd, 1, child.get());
  if (hr != 0) return ZK_TRACE(hr);
  hr = cmdez_execute(cmd);
  if (hr != 0) return ZK_TRACE(hr);
  // The child holds the only write end now: end of input means it is done.
  child.reset();

  HRESULT result = 0;
  {
    ReadFileBuff *raw = nullptr;
    hr = CreateReadFileBuff(&raw, parent.get());
    ReaderPtr reader(raw);
    if (hr != 0) {
      result = ZK_TRACE(hr);
    } else {
      char line[kLineCap];
      while (!fEofFileLine(reader.get())) {
        hr = ReadFileLine(reader.get(), line, kLineCap);
        if (hr != 0) {
          result = ZK_TRACE(hr);
          break;
        }
        hr = on_line(line, std::strlen(line));
        if (hr != 0) {
          result = ZK_TRACE(hr);
          break;
        }
      }
    }
  }
  // Closing our end lets a child that still writes see a broken pipe and
  // end by itself; then it is waited for.
  parent.reset();
  hr = cmdez_finish(cmd);
  if (hr != 0 && result == 0) result = ZK_TRACE(hr);
  return result;
}

}  // namespace zk::query
