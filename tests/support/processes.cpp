#include "support/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

namespace zk::test {
namespace {

struct DirCloser {
  void operator()(DIR *d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The ids of /proc's numbered entries.
std::vector<pid_t> all_pids() {
  std::vector<pid_t> pids;
  DirPtr d(::opendir("/proc"));
  if (!d) return pids;
  while (dirent *e = ::readdir(d.get())) {
    char *end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid <= 0) continue;
    pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The file name of /proc/<pid>/; false when it cannot be read (a process
// that ends while it is read fails with ESRCH, which is no error here).
// Plain reads: a stream would throw on that failure.
bool read_proc(pid_t pid, const char *name, std::string &out) {
  out.clear();
  FdCloser f{::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool read_cmdline(pid_t pid, std::string &out) { return read_proc(pid, "cmdline", out); }

std::string raw_cmdline(pid_t pid) {
  std::string text;
  return read_cmdline(pid, text) ? text : std::string();
}

}  // namespace

ProcessStat stat_of(pid_t pid) {
  std::string line;
  if (!read_proc(pid, "stat", line)) return {};
  // The name stands in parentheses and may hold blanks and parentheses
  // itself: the fields after it start at the last ')'.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  ProcessStat out;
  int ppid = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &out.state, &ppid) != 2) return {};
  out.pid = pid;
  out.parent = static_cast<pid_t>(ppid);
  out.comm = line.substr(open + 1, close - open - 1);
  return out;
}

std::vector<ProcessStat> children() {
  std::vector<ProcessStat> out;
  const pid_t me = ::getpid();
  for (pid_t pid : all_pids()) {
    ProcessStat s = stat_of(pid);
    if (s.pid != 0 && s.parent == me) out.push_back(s);
  }
  return out;
}

std::vector<pid_t> live_children() {
  std::vector<pid_t> out;
  for (const ProcessStat &s : children()) out.push_back(s.pid);
  return out;
}

bool no_children() { return children().empty(); }

pid_t child_named(const std::string &comm) {
  pid_t found = 0;
  for (const ProcessStat &s : children())
    if (s.comm == comm) found = s.pid;
  return found;
}

bool child_running(const std::string &comm) {
  for (const ProcessStat &s : children())
    if (s.state != 'Z' && (comm.empty() || s.comm == comm)) return true;
  return false;
}

char state_of(pid_t pid) { return stat_of(pid).state; }

pid_t parent_of(pid_t pid) { return stat_of(pid).parent; }

std::string cmdline_of(pid_t pid) {
  std::string text = raw_cmdline(pid);
  for (char &c : text)
    if (c == '\0') c = ' ';
  return text;
}

std::vector<ProcessCmdline> command_lines() {
  std::vector<ProcessCmdline> out;
  for (pid_t pid : all_pids()) {
    ProcessCmdline p{pid, {}};
    if (read_cmdline(pid, p.cmdline)) out.push_back(std::move(p));
  }
  return out;
}

int count_open_fds() {
  int n = 0;
  DirPtr d(::opendir("/proc/self/fd"));
  while (dirent *e = ::readdir(d.get()))
    if (e->d_name[0] != '.') ++n;
  return n - 1;  // the folder's own descriptor
}

}  // namespace zk::test
