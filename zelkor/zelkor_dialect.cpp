// The gpg dialect: asked once per gpg path, and the agent's passphrase
// cache for gpg 2.x.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <map>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkor/zelkor_options.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_run_lines.h"
#include "zelkorw/zelkor_gpg.h"

namespace zk::gpg {
namespace {

// Runs cmd as the runner does; true when it started and exited 0.  With
// first, the first line of its output.
bool run_quietly(cmdez *cmd, std::string *first) {
  bool have_first = false;
  HRESULT hr = zk::job::run_reading_lines(cmd, [&](const char *line, size_t len) -> HRESULT {
    if (first && !have_first) {
      try {
        first->assign(line, len);
      } catch (const std::bad_alloc &) {
        return ZK_E_OUTOFMEMORY;
      }
      have_first = true;
    }
    return 0;
  });
  return hr == 0 && cmdez_get_exitcode(cmd) == 0;
}

// The major version in the first line of "gpg --version": the digits that
// begin its last word ("gpg (GnuPG) 2.2.40" gives 2); 0 when there are none.
int major_version(const std::string &first) {
  size_t start = first.find_last_of(' ');
  start = start == std::string::npos ? 0 : start + 1;
  int major = 0;
  for (size_t i = start; i < first.size() && first[i] >= '0' && first[i] <= '9'; ++i) {
    major = major * 10 + (first[i] - '0');
    if (major > 1000) return 0;
  }
  return major;
}

std::mutex g_mutex;
std::map<std::string, Dialect> g_dialects;

// The program a start of name would run: a path with a "/" as it
// stands, a bare name found on PATH; empty when it is no executable file.
// Asking first keeps a program that cannot be asked from being a failure
// to report.
std::string executable(const char *name) {
  std::string program(name);
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// gpg-connect-agent of the same installation: beside the program gpg
// really is (the program folder's bin/gpg is a link to it).
std::string agent_beside(const char *gpg) {
  std::string program = executable(gpg);
  if (program.empty()) return {};
  char *real = ::realpath(program.c_str(), nullptr);
  if (!real) return {};
  std::string path(real);
  std::free(real);
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  path.resize(slash + 1);
  path += "gpg-connect-agent";
  if (::access(path.c_str(), X_OK) != 0) return {};
  return path;
}

}  // namespace

std::string connect_agent_path(const char *gpg) {
  std::string beside = gpg ? agent_beside(gpg) : std::string();
  return beside.empty() ? std::string("gpg-connect-agent") : beside;
}

Dialect dialect_of(const char *gpg) {
  if (!gpg || !*gpg) return Dialect::gpg1;
  std::lock_guard<std::mutex> lock(g_mutex);
  try {
    auto it = g_dialects.find(gpg);
    if (it != g_dialects.end()) return it->second;
    const std::string program = executable(gpg);
    if (program.empty()) return Dialect::gpg1;
    cmdez *raw = nullptr;
    if (cmdez_initialize(&raw, program.c_str(), nullptr) != 0) return Dialect::gpg1;
    CmdezPtr cmd(raw);
    std::string first;
    if (job::add_options(cmd.get(), {"--version"}) != 0 || !run_quietly(cmd.get(), &first)) return Dialect::gpg1;
    int major = major_version(first);
    if (major == 0) return Dialect::gpg1;
    Dialect d = major >= 2 ? Dialect::gpg2 : Dialect::gpg1;
    g_dialects.emplace(gpg, d);
    return d;
  } catch (const std::exception &) {
    return Dialect::gpg1;
  }
}

bool forget_cached_passphrases(const char *gpg, const char *homedir) {
  if (!gpg || !homedir) return false;
  try {
    const std::string program = executable(connect_agent_path(gpg).c_str());
    if (program.empty()) return false;
    CmdezPtr cmd;
    // --no-autostart: an agent that does not run has nothing cached.
    HRESULT hr = job::command_with_home(cmd, program.c_str(), homedir);
    if (hr == 0) hr = job::add_options(cmd.get(), {"--no-autostart"});
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), "RELOADAGENT", 0);
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), "/bye", 0);
    return hr == 0 && run_quietly(cmd.get(), nullptr);
  } catch (const std::exception &) {
    return false;
  }
}

bool PassphraseForgetter::arm(const char *gpg, const char *homedir) {
  if (!gpg || !homedir || dialect_of(gpg) != Dialect::gpg2) return true;
  try {
    gpg_ = gpg;
    homedir_ = homedir;
  } catch (const std::bad_alloc &) {
    gpg_.clear();
    return false;
  }
  return true;
}

void PassphraseForgetter::forget_now() {
  if (gpg_.empty()) return;
  forget_cached_passphrases(gpg_.c_str(), homedir_.c_str());
  gpg_.clear();
  homedir_.clear();
}

}  // namespace zk::gpg

extern "C" {

ZK_API int zelkor_gpg_dialect(const char *gpg) { return static_cast<int>(zk::gpg::dialect_of(gpg)); }

ZK_API int zelkor_gpg_forget_passphrases(const char *gpg, const char *homedir) {
  if (zk::gpg::dialect_of(gpg) != zk::gpg::Dialect::gpg2) return 1;
  return zk::gpg::forget_cached_passphrases(gpg, homedir) ? 1 : 0;
}

}  // extern "C"
