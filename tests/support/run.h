// Runs a command for a test's assertions: fork and exec of argv directly
// (no shell), standard output and error captured apart, the exit status.
//
//   auto r = zk::test::run({"gpg", "--version"});
//   EXPECT_EQ(r.exit_code, 0) << r.err;
//   auto e = zk::test::run({ZK_CHILD_PATH, "echo"}, {.input = "abc"});
#ifndef ZK_TESTS_SUPPORT_RUN_H
#define ZK_TESTS_SUPPORT_RUN_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zk::test {

struct RunOptions {
  // Fed to standard input, which then ends; without it the child reads
  // the null device.
  std::optional<std::string> input;
  // The child changes into this folder; empty: the caller's.
  std::string workdir;
  // "NAME=VALUE" entries set, or "NAME" entries removed, on top of the
  // caller's environment.
  std::vector<std::string> env;
  // Descriptors handed to the child under the same numbers; every other
  // descriptor beyond 0, 1 and 2 is closed in the child.
  std::vector<int> pass_fds;
  // The child is killed (SIGKILL) after this long; timed_out tells.
  int timeout_ms = 120000;
};

struct RunResult {
  std::string out;          // standard output
  std::string err;          // standard error
  int exit_code = -1;       // exit status; -1 when a signal ended the child
  int signal = 0;           // the signal that ended the child, else 0
  bool timed_out = false;   // killed for running past timeout_ms
  int spawn_errno = 0;      // why the program could not be started, else 0
  bool ok() const { return exit_code == 0 && spawn_errno == 0; }
  // A short account for failure messages: status and standard error.
  std::string describe() const;
};

// argv[0] without a "/" is looked up in PATH.  Never throws for the child's
// own failures; they come back in the result.
RunResult run(const std::vector<std::string> &argv, const RunOptions &options = {});

// The caller's environment with changes made as RunOptions::env says:
// "NAME=VALUE" set (in place of NAME's value), "NAME" removed; later
// changes win over earlier ones.
std::vector<std::string> merged_environment(const std::vector<std::string> &changes);

// Starts argv (argv[0] a path; no shell) in the background with the
// caller's environment changed by env (as merged_environment), standard
// input from the null device and, when workdir is not empty, in workdir.
// The child's pid; -1 and a test failure when it cannot be started.  The
// caller reaps it.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            const std::string &workdir = "");

// lead (a wrapper that execs what follows), then program, then args.
std::vector<std::string> command_behind(const std::vector<std::string> &lead, const std::string &program,
                                        const std::vector<std::string> &args);

// A child started with spawn (the same arguments), killed (SIGKILL) and
// reaped when the object goes while it still runs.
class Spawned {
 public:
  Spawned(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &workdir = "");
  ~Spawned();
  Spawned(const Spawned &) = delete;
  Spawned &operator=(const Spawned &) = delete;
  pid_t pid() const { return pid_; }
  // Waits for the end: the exit status, or -1 after limit_ms (or a signal).
  int wait(int limit_ms = 30000);
  // True while the child runs (it has not ended, or has not been reaped).
  bool running();

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Resolves a program name through PATH ("gpgconf" -> "/usr/bin/gpgconf");
// a name with a "/" comes back unchanged; empty when not found.
std::string find_program(const std::string &name);

}  // namespace zk::test

#endif
