/*
 * Runs other programs for the tests, either to completion with their output collected or in the
 * background under an owning object. The collecting path finds the program, prepares arguments,
 * environment and pipes, forks, and learns through a close-on-exec report pipe whether the exec
 * worked. It then feeds input and drains both outputs in one poll loop before it reaps the child
 * and fills in the result. The background path goes through posix_spawn, and its owner kills and
 * reaps a child it has not yet seen end. Both build the environment as the current one plus
 * changes.
 */
#include "support/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zk::test {

namespace {

// Owns one descriptor of the parent's side.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // Not copyable, because two owners would close the same number twice, and by then it may belong
  // to another open file.
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(Fd &r, Fd &w) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  r.reset(p[0]);
  w.reset(p[1]);
  return true;
}

// The pointers reach into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. The closing nullptr is the end mark exec expects.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  for (std::string &s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Only async-signal-safe calls from here to the exec: the test process
// may have other threads.
[[noreturn]] void exec_child(const char *path, char *const argv[], char *const envp[], int in,
                             int out, int err, const char *workdir,
                             const std::vector<int> &pass_fds, int report) {
  // A blocked signal mask and an ignored SIGPIPE both survive an exec, so they are reset here to
  // keep the test's own settings out of the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);

  const int from[3] = {in, out, err};
  for (int target = 0; target < 3; ++target) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
    // clears the flag itself.
    if (from[target] == target) {
      ::fcntl(target, F_SETFD, 0);
    } else if (::dup2(from[target], target) < 0) {
      goto failed;
    }
  }
  // Everything above the standard three closes at the exec, except the
  // descriptors handed over.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Where close_range fails, the descriptors are marked one by one, up to 4095.
    for (int fd = 3; fd < 4096; ++fd) {
      int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
  for (int fd : pass_fds) {
    if (fd > 2) ::fcntl(fd, F_SETFD, 0);
  }
  // The exec comes after this, so a relative program path is resolved from workdir.
  if (workdir != nullptr && ::chdir(workdir) != 0) goto failed;
  ::execve(path, argv, envp);
failed:
  int e = errno;
  // Sends errno to the parent. A successful exec closes this pipe without a write, so the parent
  // reads either a whole int or end of file.
  ssize_t ignored = ::write(report, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

}  // namespace

std::vector<std::string> merged_environment(const std::vector<std::string> &changes) {
  std::vector<std::string> env;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string &c : changes) {
    // A change without '=' only removes the variable. Matching includes the '=', so "LANG=C"
    // replaces "LANG=de" but leaves "LANGUAGE=de" alone.
    std::string name = c.substr(0, c.find('='));
    std::erase_if(env, [&](const std::string &v) {
      return v.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

std::string find_program(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  const char *path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets an empty last entry count: for "/bin:" the second round starts at 5, the size, and
  // yields ".", the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string RunResult::describe() const {
  std::string s;
  // The order matters: a failed exec also leaves exit code 127, and a timeout also leaves signal
  // 9, so the cause is tested before its effect.
  if (spawn_errno != 0) {
    s = std::string("could not start: ") + std::strerror(spawn_errno);
  } else if (timed_out) {
    s = "timed out";
  } else if (signal != 0) {
    s = "killed by signal " + std::to_string(signal);
  } else {
    s = "exit code " + std::to_string(exit_code);
  }
  return s + "; stderr: " + err;
}

RunResult run(const std::vector<std::string> &argv, const RunOptions &options) {
  RunResult result;
  if (argv.empty()) {
    result.spawn_errno = EINVAL;
    return result;
  }
  std::string path = find_program(argv[0]);
  if (path.empty()) {
    result.spawn_errno = ENOENT;
    return result;
  }
  // Everything that allocates is built before the fork, since the child may not allocate.
  std::vector<std::string> args = argv;
  std::vector<char *> arg_ptrs = pointers(args);
  std::vector<std::string> env = merged_environment(options.env);
  std::vector<char *> env_ptrs = pointers(env);

  Fd in_r, in_w, out_r, out_w, err_r, err_w, rep_r, rep_w;
  if (options.input) {
    if (!make_pipe(in_r, in_w)) {
      result.spawn_errno = errno;
      return result;
    }
  } else {
    in_r.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  }
  if (in_r.get() < 0 || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w) ||
      !make_pipe(rep_r, rep_w)) {
    result.spawn_errno = errno;
    return result;
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    result.spawn_errno = errno;
    return result;
  }
  if (pid == 0) {
    exec_child(path.c_str(), arg_ptrs.data(), env_ptrs.data(), in_r.get(), out_w.get(),
               err_w.get(), options.workdir.empty() ? nullptr : options.workdir.c_str(),
               options.pass_fds, rep_w.get());
  }
  // The parent must drop its copies of the child's ends, or the reads below would never see end of
  // file.
  in_r.reset();
  out_w.reset();
  err_w.reset();
  rep_w.reset();

  int child_errno = 0;
  ssize_t got;
  do {
    // Blocks until the child has either started the program or failed to.
    got = ::read(rep_r.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) result.spawn_errno = child_errno;
  rep_r.reset();

  // A child that stops reading must not raise SIGPIPE in the test: block it
  // on this thread while feeding input, and take the pending one after.
  sigset_t pipe_set, old_mask;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

  std::string input = options.input.value_or(std::string());
  size_t fed = 0;
  // Non-blocking, because a child stuck on a full output pipe would not read its input, and a
  // blocking write here would then hang both sides. Empty input closes at once, so the child sees
  // end of file.
  if (in_w.get() >= 0) {
    ::fcntl(in_w.get(), F_SETFL, O_NONBLOCK);
    if (input.empty()) in_w.reset();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  char buf[65536];
  // Ends when both outputs are closed, not when the child exits; unsent input alone does not keep
  // it going.
  while (out_r.get() >= 0 || err_r.get() >= 0) {
    pollfd p[3];
    nfds_t n = 0;
    Fd *owners[3];
    std::string *sinks[3];
    if (out_r.get() >= 0) {
      p[n] = {out_r.get(), POLLIN, 0};
      owners[n] = &out_r;
      sinks[n++] = &result.out;
    }
    if (err_r.get() >= 0) {
      p[n] = {err_r.get(), POLLIN, 0};
      owners[n] = &err_r;
      sinks[n++] = &result.err;
    }
    if (in_w.get() >= 0) {
      p[n] = {in_w.get(), POLLOUT, 0};
      owners[n] = &in_w;
      sinks[n++] = nullptr;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      // A descendant that outlives the killed child may hold the pipes:
      // give it a moment, then stop reading.
      if (result.timed_out) break;
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      in_w.reset();
      // With timeout_ms 1000, the kill comes after about 1 s and reading stops at about 3 s at the
      // latest.
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
      continue;
    }
    int r = ::poll(p, n, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    for (nfds_t k = 0; k < n; ++k) {
      // A hang-up or error also sets revents; the read or write below then reports it and closes
      // that end.
      if (p[k].revents == 0) continue;
      if (sinks[k] == nullptr) {
        ssize_t w = ::write(in_w.get(), input.data() + fed, input.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // Closing after the last byte gives the child its end of file. A child that closed its
        // input gives EPIPE, which just ends the feeding.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == input.size()) in_w.reset();
        continue;
      }
      ssize_t got_bytes = ::read(p[k].fd, buf, sizeof buf);
      if (got_bytes > 0) {
        sinks[k]->append(buf, static_cast<size_t>(got_bytes));
      } else if (got_bytes == 0 || (errno != EINTR && errno != EAGAIN)) {
        owners[k]->reset();
      }
    }
  }
  in_w.reset();
  timespec zero{0, 0};
  // Takes a pending SIGPIPE before the old mask returns, as unblocking would deliver it.
  while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &workdir) {
  std::vector<std::string> args = argv, environment = merged_environment(env);
  std::vector<char *> a = pointers(args), e = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path. The child keeps the test's stdout
  // and stderr.
  int rc = argv.empty() ? EINVAL : posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << (argv.empty() ? "" : argv[0]) << ": " << std::strerror(rc);
  return rc == 0 ? pid : -1;
}

std::vector<std::string> command_behind(const std::vector<std::string> &lead, const std::string &program,
                                        const std::vector<std::string> &args) {
  std::vector<std::string> argv = lead;
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Spawned::Spawned(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &workdir)
    : pid_(spawn(argv, env, workdir)) {}

Spawned::~Spawned() {
  // Once the child is reaped its pid may be reused, so exited_ guards the kill.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    wait(5000);
  }
}

int Spawned::wait(int limit_ms) {
  if (pid_ <= 0) return -1;
  // Checks every 20 ms, so a limit of 50 gives three checks, at 0, 20 and 40. The result -1 stands
  // for a passed limit as well as death by signal.
  for (int t = 0; t < limit_ms; t += 20) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool Spawned::running() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  // Zero means the child has not ended; otherwise this call has reaped it, and exited_ records
  // that for the destructor.
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  exited_ = true;
  return false;
}

}  // namespace zk::test
