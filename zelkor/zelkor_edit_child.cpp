// The edit-key child: its command line and its two streams.  Codes come back untraced;
// the dialogues and jobs trace them at their own positions.
#include <cstring>
#include <new>
#include <string>

#include "zelkor/zelkor_edit_internal.h"
#include "zelkor/zelkor_options.h"
#include "zelkorw/util.h"

namespace zk::edit {

namespace {

// Runs gpg's key editor as a child process and carries whole lines to and from it over two pipes.
// start_editor builds the pipes and the command line and ends in start, which launches gpg and
// opens the line reader; until that reader exists, at_end is true and read_line fails. A caller
// that wants gpg's remaining status lines consumed calls drain before finish, because finish
// closes the status stream before it waits.
constexpr int32_t kLineCap = 1024;

// One pipe of the foundation's (util_create_write_pipe: the parent
// writes; util_create_read_pipe: the parent reads), both ends owned.
HRESULT make_pipe(HRESULT (*create)(HANDLE *parent_end, HANDLE *child_end), UniqueFd &parent, UniqueFd &child) {
  HANDLE p = INVALID_HANDLE_VALUE, c = INVALID_HANDLE_VALUE;
  HRESULT hr = create(&p, &c);
  if (hr != 0) return hr;
  // Reached only after success, so a failed create leaves both owners as they were.
  parent.reset(p);
  child.reset(c);
  return 0;
}

}  // namespace

// Null counts as having no break; a lone carriage return counts as one.
bool has_line_break(const char *text) {
  return text && (std::strchr(text, '\n') || std::strchr(text, '\r'));
}

HRESULT add_edit_options(cmdez *cmd, Dialect dialect) {
  HRESULT hr = cmdez_add_option(cmd, "--no-tty", nullptr, 0);
  if (hr == 0 && dialect == Dialect::gpg2) hr = cmdez_add_option2(cmd, "--pinentry-mode", "loopback", " ", 0);
  return hr;
}

EditChild::~EditChild() {
  command_.reset();
  close_status();
  command_child_.reset();
  status_child_.reset();
  cmdez_release(&cmd_);
}

// A failing step returns at once and leaves the pipes and the runner made so far to the
// destructor.
HRESULT EditChild::start_editor(const char *gpg, const char *homedir, Dialect dialect, const EditorLine &line,
                                const char *keyid) {
  HRESULT hr = cmdez_initialize(&cmd_, gpg, nullptr);
  if (hr != 0) return hr;
  if ((hr = make_pipe(util_create_write_pipe, command_, command_child_)) != 0) return hr;
  if ((hr = make_pipe(util_create_read_pipe, status_, status_child_)) != 0) return hr;
  if ((hr = cmdez_add_option(cmd_, "--homedir", homedir, 1)) != 0) return hr;
  if (line.keyrings_first) {
    hr = zk::job::add_keyring_options(cmd_, "--keyring", line.keyring);
    if (hr == 0) hr = zk::job::add_keyring_options(cmd_, "--secret-keyring", line.secring);
    if (hr == 0 && line.no_default_keyring) hr = zk::job::add_options(cmd_, {"--no-default-keyring"});
  } else {
    hr = zk::job::add_keyrings(cmd_, line.secring, line.keyring, line.no_default_keyring);
  }
  if (hr != 0) return hr;
  if ((hr = zk::job::add_options(cmd_, {line.seed})) != 0) return hr;
  if ((hr = add_edit_options(cmd_, dialect)) != 0) return hr;
  if (line.status_first) {
    hr = add_fd_option("--status-fd", status_child_.get());
    if (hr == 0) hr = add_fd_option("--command-fd", command_child_.get());
  } else {
    hr = add_fd_option("--command-fd", command_child_.get());
    if (hr == 0) hr = add_fd_option("--status-fd", status_child_.get());
  }
  if (hr != 0) return hr;
  if ((hr = zk::job::add_options(cmd_, {"--edit-key"})) != 0) return hr;
  if ((hr = cmdez_add_operand(cmd_, keyid ? keyid : "", 1)) != 0) return hr;
  return start();
}

HRESULT EditChild::add_fd_option(const char *name, int fd) {
  // Fits any 32-bit int: -2147483648 takes 11 characters and the terminator.
  char value[16];
  util_itoa(fd, value, 10);
  return cmdez_add_option(cmd_, name, value, 0);
}

HRESULT EditChild::start() {
  HRESULT hr = cmdez_pass_handle(cmd_, command_child_.get());
  if (hr == 0) hr = cmdez_pass_handle(cmd_, status_child_.get());
  if (hr == 0) hr = cmdez_execute(cmd_);
  // Only gpg holds the child ends from here on, so that end of input on
  // either stream depends on gpg alone.
  command_child_.reset();
  status_child_.reset();
  // Tested only after the resets, so that the child ends are closed even when the start failed.
  if (hr != 0) return hr;
  return CreateReadFileBuff(&reader_, status_.get());
}

HRESULT EditChild::read_line(char *line, int32_t cap) {
  if (!reader_) return ZK_E_INVALID_FUNCTION;
  return ReadFileLine(reader_, line, cap);
}

// Without a reader the stream counts as ended, so drain returns 0 on a child that never started.
bool EditChild::at_end() const { return !reader_ || fEofFileLine(reader_); }

HRESULT EditChild::write_line(const char *text) {
  // The stream is not there before start_editor has made it, nor after close_command or finish.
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
  // The reader was opened on status_'s descriptor, so it goes before that descriptor is closed.
  ReleaseReadFileBuff(&reader_);
  status_.reset();
}

HRESULT EditChild::finish() {
  close_status();
  // Gives gpg end of input; with the stream left open, gpg could sit waiting for a command while
  // cmdez_finish waits for gpg.
  command_.reset();
  if (!cmd_) return ZK_E_INVALID_FUNCTION;
  return cmdez_finish(cmd_);
}

}  // namespace zk::edit
