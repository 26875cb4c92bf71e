// The command runner: one child program, its command line and handles.
#include <unistd.h>

#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/argv.h"
#include "zelkorw/cmdez.h"

// Gathers a program, options and operands in a record, joins them into one command line and starts
// a child from the split form of that line. The order is cmdez_initialize, the setters,
// cmdez_execute, cmdez_finish, cmdez_release. The process field carries the state: cmdez_execute
// needs it to be INVALID_HANDLE_VALUE and stores the child's handle there, and cmdez_finish needs
// a child and puts the invalid value back. After a finish the record keeps its options and
// operands and can be executed again.
static constexpr char kTraceSource[] = "util/util_cmdez";

struct cmdez_option {
  std::string name;
  std::optional<std::string> value;  // quoted already when asked for
  std::string separator;
};

struct cmdez {
  std::string program;  // enclosed in double quotes
  std::string program_path;
  std::optional<std::string> workdir;
  std::vector<cmdez_option> options;
  std::vector<std::string> operands;
  HANDLE std_handles[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  std::vector<int> passed;
  HANDLE process = INVALID_HANDLE_VALUE;
  uint32_t exit_code = 0;
  // Backs the pointer cmdez_get_cmdline returns, so a later get, execute or release can invalidate
  // that pointer.
  std::string cmdline;
};

namespace {

// Options precede operands whatever the order of the add calls. Program tool, option -m with value
// 5 and separator =, and a quoted operand a b give "tool" -m=5 "a b".
std::string build_cmdline(const cmdez &c) {
  std::string line = c.program;
  for (const cmdez_option &o : c.options) {
    line += ' ';
    line += o.name;
    if (o.value) {
      line += o.separator;
      line += *o.value;
    }
  }
  for (const std::string &op : c.operands) {
    line += ' ';
    line += op;
  }
  return line;
}

HRESULT add_option(cmdez *cmd, const char *name, const char *value, const char *separator, int quote) {
  if (!cmd) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  try {
    cmdez_option o;
    o.name = name ? name : "";
    // A null value leaves the optional empty, and build_cmdline then writes the name without a
    // separator.
    if (value) {
      o.value = quote ? zk::quote_windows(value) : std::string(value);
      o.separator = separator ? separator : "";
    }
    cmd->options.push_back(std::move(o));
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT cmdez_initialize(cmdez **cmd, const char *program, const char *workdir) {
  // The caller's pointer must start out null, so a live record is never overwritten.
  if (!cmd || *cmd) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  cmdez *c = new (std::nothrow) cmdez;
  if (!c) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  try {
    c->program_path = program ? program : "";
    c->program = zk::quote_windows(c->program_path);
    if (workdir) c->workdir = workdir;
  } catch (const std::bad_alloc &) {
    delete c;
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  *cmd = c;
  return 0;
}

ZK_API HRESULT cmdez_release(cmdez **cmd) {
  if (!cmd || !*cmd) return 0;
  cmdez *c = *cmd;
  if (c->process != INVALID_HANDLE_VALUE) {
    // Released without a wait: end the child rather than leave it behind.
    zk::kill_process(c->process);
    // The code is dropped; the wait lets the killed child end before its handle is closed.
    uint32_t code;
    zk::wait_process(c->process, &code);
    ::close(c->process);
  }
  delete c;
  *cmd = nullptr;
  return 0;
}

ZK_API HRESULT cmdez_add_option(cmdez *cmd, const char *name, const char *value, int quote) {
  return add_option(cmd, name, value, "=", quote);
}

ZK_API HRESULT cmdez_add_option2(cmdez *cmd, const char *name, const char *value, const char *separator,
                                 int quote) {
  // A null separator joins name and value directly: -l and 5 become -l5.
  return add_option(cmd, name, value, separator ? separator : "", quote);
}

ZK_API HRESULT cmdez_add_operand(cmdez *cmd, const char *text, int quote) {
  if (!cmd) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  try {
    // Unquoted text enters the line as it is, so a b reaches the child as two arguments.
    cmd->operands.push_back(quote ? zk::quote_windows(text) : std::string(text));
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return 0;
}

ZK_API HRESULT cmdez_set_handle(cmdez *cmd, int which, HANDLE handle) {
  if (!cmd) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  // Other indexes change nothing and still count as success.
  if (which < 0 || which > 2) return 0;
  if (cmd->std_handles[which] != INVALID_HANDLE_VALUE) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  cmd->std_handles[which] = handle;
  return 0;
}

ZK_API HRESULT cmdez_pass_handle(cmdez *cmd, HANDLE handle) {
  // Descriptors 0 to 2 are the standard ones and go through cmdez_set_handle.
  if (!cmd || handle < 3) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  try {
    cmd->passed.push_back(handle);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return 0;
}

ZK_API const char *cmdez_get_cmdline(cmdez *cmd) {
  if (!cmd) return nullptr;
  try {
    cmd->cmdline = build_cmdline(*cmd);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return cmd->cmdline.c_str();
}

ZK_API HRESULT cmdez_execute(cmdez *cmd) {
  if (!cmd || cmd->process != INVALID_HANDLE_VALUE) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  static std::once_flag std_fds_checked;
  // Runs once per process, before the first spawn, however many records are executed.
  std::call_once(std_fds_checked, zk::ensure_std_fds);

  zk::SpawnRequest req;
  try {
    cmd->cmdline = build_cmdline(*cmd);
    req.argv = zk::split_windows(cmd->cmdline);
    // The program is the record's own path; the split gives the same
    // text for every path without a double quote.
    req.argv[0] = cmd->program_path;
    req.pass_fds = cmd->passed;
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  for (int i = 0; i < 3; ++i) req.std_fds[i] = cmd->std_handles[i];
  req.workdir = cmd->workdir ? cmd->workdir->c_str() : nullptr;

  int pidfd = -1;
  int err = zk::spawn(req, &pidfd);
  // A failed spawn leaves process invalid, so the same record can be executed again.
  if (err != 0) return ZK_TRACE(zk::hresult_from_errno(err));
  cmd->process = pidfd;
  cmd->exit_code = 0;
  return 0;
}

ZK_API HANDLE cmdez_get_process(const cmdez *cmd) { return cmd ? cmd->process : INVALID_HANDLE_VALUE; }

// Writing through this pointer changes the state that execute, finish and release test.
ZK_API HANDLE *cmdez_get_pprocess(cmdez *cmd) { return cmd ? &cmd->process : nullptr; }

ZK_API uint32_t cmdez_get_exitcode(const cmdez *cmd) { return cmd ? cmd->exit_code : 0; }

ZK_API HRESULT cmdez_finish(cmdez *cmd) {
  if (!cmd || cmd->process == INVALID_HANDLE_VALUE) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  uint32_t code = 0;
  int err = zk::wait_process(cmd->process, &code);
  // On failure the record keeps the handle, so finish can be repeated or release can end the
  // child.
  if (err != 0) return ZK_TRACE(zk::hresult_from_errno(err));
  cmd->exit_code = code;
  ::close(cmd->process);
  cmd->process = INVALID_HANDLE_VALUE;
  return 0;
}

// Neither closes the handle nor fetches the exit code; a record's child still needs cmdez_finish
// or cmdez_release.
ZK_API HRESULT cmdez_terminate_process(HANDLE process) {
  if (process == INVALID_HANDLE_VALUE) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  int err = zk::kill_process(process);
  if (err != 0) return ZK_TRACE(zk::hresult_from_errno(err));
  return 0;
}
}
