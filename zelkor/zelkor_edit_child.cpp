// The edit-key child with its two streams, and short runs read as lines.  Codes come back untraced;
// the dialogues and jobs trace them at their own positions.
#include <cstring>
#include <new>
#include <string>

#include "zelkor/zelkor_edit_internal.h"
#include "zelkorw/util.h"

namespace zk::edit {

namespace {

constexpr int32_t kLineCap = 1024;

// The owner of one pipe end handed out as a HANDLE by the foundation.
HRESULT make_write_pipe(UniqueFd &parent, UniqueFd &child) {
  HANDLE p = INVALID_HANDLE_VALUE, c = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&p, &c);
  if (hr != 0) return hr;
  parent.reset(p);
  child.reset(c);
  return 0;
}

HRESULT make_read_pipe(UniqueFd &parent, UniqueFd &child) {
  HANDLE p = INVALID_HANDLE_VALUE, c = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&p, &c);
  if (hr != 0) return hr;
  parent.reset(p);
  child.reset(c);
  return 0;
}

}  // namespace

bool has_line_break(const char *text) {
  return text && (std::strchr(text, '\n') || std::strchr(text, '\r'));
}

HRESULT add_edit_options(cmdez *cmd, Dialect dialect) {
  HRESULT hr = cmdez_add_option(cmd, "--no-tty", nullptr, 0);
  if (hr == 0 && dialect == Dialect::gpg2) hr = cmdez_add_option2(cmd, "--pinentry-mode", "loopback", " ", 0);
  return hr;
}

HRESULT run_for_lines(cmdez *cmd, std::vector<std::string> *lines) {
  UniqueFd out, out_child;
  HRESULT hr = make_read_pipe(out, out_child);
  if (hr != 0) return hr;
  if ((hr = cmdez_set_handle(cmd, 1, out_child.get())) != 0) return hr;
  if ((hr = cmdez_execute(cmd)) != 0) return hr;
  out_child.reset();

  ReadFileBuff *reader = nullptr;
  hr = CreateReadFileBuff(&reader, out.get());
  char line[kLineCap];
  while (hr == 0 && !fEofFileLine(reader)) {
    hr = ReadFileLine(reader, line, kLineCap);
    if (hr == 0 && !(fEofFileLine(reader) && line[0] == '\0')) {
      try {
        lines->emplace_back(line);
      } catch (const std::bad_alloc &) {
        hr = ZK_E_OUTOFMEMORY;
      }
    }
  }
  ReleaseReadFileBuff(&reader);
  out.reset();
  HRESULT wait = cmdez_finish(cmd);
  return hr != 0 ? hr : wait;
}

EditChild::~EditChild() {
  command_.reset();
  close_status();
  command_child_.reset();
  status_child_.reset();
  cmdez_release(&cmd_);
}

HRESULT EditChild::prepare(const char *gpg) {
  HRESULT hr = cmdez_initialize(&cmd_, gpg, nullptr);
  if (hr != 0) return hr;
  if ((hr = make_write_pipe(command_, command_child_)) != 0) return hr;
  return make_read_pipe(status_, status_child_);
}

HRESULT EditChild::start() {
  HRESULT hr = cmdez_pass_handle(cmd_, command_child_.get());
  if (hr == 0) hr = cmdez_pass_handle(cmd_, status_child_.get());
  if (hr == 0) hr = cmdez_execute(cmd_);
  // Only gpg holds the child ends from here on, so that end of input on
  // either stream depends on gpg alone.
  command_child_.reset();
  status_child_.reset();
  if (hr != 0) return hr;
  return CreateReadFileBuff(&reader_, status_.get());
}

HRESULT EditChild::read_line(char *line, int32_t cap) {
  if (!reader_) return ZK_E_INVALID_FUNCTION;
  return ReadFileLine(reader_, line, cap);
}

bool EditChild::at_end() const { return !reader_ || fEofFileLine(reader_); }

HRESULT EditChild::write_line(const char *text) {
  if (!command_.valid()) return ZK_HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
  return WriteFileLine1(command_.get(), text);
}

HRESULT EditChild::drain() {
  char line[kLineCap];
  while (!at_end()) {
    HRESULT hr = read_line(line, kLineCap);
    if (hr != 0) return hr;
  }
  return 0;
}

void EditChild::close_status() {
  ReleaseReadFileBuff(&reader_);
  status_.reset();
}

HRESULT EditChild::finish() {
  close_status();
  command_.reset();
  if (!cmd_) return ZK_E_INVALID_FUNCTION;
  return cmdez_finish(cmd_);
}

}  // namespace zk::edit
