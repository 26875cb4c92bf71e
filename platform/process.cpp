// Process start, wait and termination through pidfds.
//
// A child gets exactly its three standard handles and the descriptors
// named in pass_fds: everything the engine opens is close-on-exec, and the
// spawn actions close every other low descriptor and everything above the
// highest one handed over, so a descriptor some library opened without
// close-on-exec does not leak either.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/platform.h"

extern char **environ;

namespace zk {
namespace {

int sys_pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// RAII wrappers of the spawn attribute objects.
struct SpawnActions {
  posix_spawn_file_actions_t a;
  SpawnActions() { posix_spawn_file_actions_init(&a); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a); }
};
struct SpawnAttr {
  posix_spawnattr_t a;
  SpawnAttr() { posix_spawnattr_init(&a); }
  ~SpawnAttr() { posix_spawnattr_destroy(&a); }
};

}  // namespace

int spawn(const SpawnRequest &req, int *pidfd) {
  *pidfd = -1;
  if (req.argv.empty()) return EINVAL;

  UniqueFd null_dev;
  std::vector<UniqueFd> moved;  // copies of sources that sit on 0..2
  int src[3];
  for (int i = 0; i < 3; ++i) {
    int fd = req.std_fds[i];
    if (fd < 0) {
      if (!null_dev.valid()) {
        null_dev.reset(open_cloexec("/dev/null", O_RDWR));
        if (!null_dev.valid()) return errno;
      }
      fd = null_dev.get();
    }
    // A source on a standard number could be overwritten by an earlier
    // dup2 of the actions; move it out of the way first.
    if (fd < 3 && fd != i) {
      int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (copy < 0) return errno;
      moved.emplace_back(copy);
      fd = copy;
    }
    src[i] = fd;
  }

  std::vector<int> keep(req.pass_fds);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  for (int fd : keep)
    if (fd < 3) return EINVAL;

  SpawnActions actions;
  for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions.a, src[i], i);
  // dup2(fd, fd) clears close-on-exec in the child only.
  for (int fd : keep) posix_spawn_file_actions_adddup2(&actions.a, fd, fd);
  int top = keep.empty() ? 2 : keep.back();
  for (int fd = 3; fd < top; ++fd)
    if (!std::binary_search(keep.begin(), keep.end(), fd))
      posix_spawn_file_actions_addclose(&actions.a, fd);
  posix_spawn_file_actions_addclosefrom_np(&actions.a, top + 1);
  if (req.workdir && *req.workdir) posix_spawn_file_actions_addchdir_np(&actions.a, req.workdir);

  SpawnAttr attr;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr.a, &none);
  posix_spawnattr_setsigdefault(&attr.a, &defaults);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> argv;
  argv.reserve(req.argv.size() + 1);
  for (const std::string &a : req.argv) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // A program name without a slash is looked up on PATH, as the
  // system's own start of "gpg" would.
  int err = req.argv[0].find('/') == std::string::npos
                ? posix_spawnp(&pid, argv[0], &actions.a, &attr.a, argv.data(), environ)
                : posix_spawn(&pid, argv[0], &actions.a, &attr.a, argv.data(), environ);
  if (err != 0) return err;

  // The pid cannot be reused before we reap it, so this handle is the child's.
  int fd = sys_pidfd_open(pid);
  if (fd < 0) {
    int saved = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return saved;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  *pidfd = fd;
  return 0;
}

int wait_process(int pidfd, uint32_t *exit_code) {
  siginfo_t info{};
  for (;;) {
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0) break;
    if (errno != EINTR) return errno;
  }
  if (info.si_code == CLD_EXITED)
    *exit_code = static_cast<uint32_t>(info.si_status);
  else
    *exit_code = 0xFFFFFFFFu;
  return 0;
}

int kill_process(int pidfd) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0) {
    // A child that has already ended is not an error for Cancel.
    if (errno == ESRCH) return 0;
    return errno;
  }
  return 0;
}

int terminate_process(int pidfd) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) != 0) return errno == ESRCH ? 0 : errno;
  return 0;
}

}  // namespace zk
