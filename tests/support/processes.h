// What /proc shows of processes: the children of this test program (to
// prove a run leaves none behind, or to find the gpg it started) and the
// command lines of every process (to find a daemon serving a home).
#ifndef ZK_TESTS_SUPPORT_PROCESSES_H
#define ZK_TESTS_SUPPORT_PROCESSES_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace zk::test {

// A process as its stat line shows it.
struct ProcessStat {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = 0;    // 'R', 'S', 'T' stopped, 'Z' not yet reaped, ...
  std::string comm;  // the program's short name
};

// The stat line of pid; pid 0 when the process is gone or unreadable.
ProcessStat stat_of(pid_t pid);

// The children of this process now, reaped or not, in /proc's order.
std::vector<ProcessStat> children();

// The ids of this process's children still in /proc (gpg-agent detaches
// itself and is not among them).
std::vector<pid_t> live_children();

// True when this process has no child in /proc at all.
bool no_children();

// The last child of this process whose program is comm; 0 when none.
pid_t child_named(const std::string &comm);

// True while a child of this process runs (not yet reaped), of the
// program named comm when comm is not empty.
bool child_running(const std::string &comm = "");

// The state letter of a process ("R", "S", "T" stopped, ...); 0 when gone.
char state_of(pid_t pid);

// The parent of pid, or 0 when it cannot be read.
pid_t parent_of(pid_t pid);

// The command line of pid with its arguments joined by blanks; empty when
// gone.
std::string cmdline_of(pid_t pid);

// A process and its raw command line (arguments ended by NUL bytes).
struct ProcessCmdline {
  pid_t pid = 0;
  std::string cmdline;
};

// Every process whose command line could be read, in /proc's order.
std::vector<ProcessCmdline> command_lines();

// The descriptors this process holds open now (the one that reads the
// list not counted).
int count_open_fds();

}  // namespace zk::test

#endif
