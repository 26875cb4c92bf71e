// Benchmark: the key listing of a keyring of 2,000 keys, against the gpg
// run it is built on alone (same arguments, output read and dropped).
//
//   bench_listkeys [home [gpg [rounds]]]    ("" for a default)
//
// home defaults to zk-bench-listkeys-home in $TMPDIR (else /tmp); the keys
// (ed25519 with a cv25519 subkey, no passphrase) are made there once, in
// one batch, and reused by later runs.  gpg defaults to "gpg" on PATH.
// rounds (at least 5) are pairs in alternating order after one warm-up of
// each side.  Prints the median time of each side over the rounds, their
// ratio, and the engine's memory: the peak growth of this process's
// resident set over a baseline taken before each listing (gpg not counted).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "zelkorw.h"

extern char **environ;

namespace {

constexpr int kKeys = 2000;

// Runs argv (looked up on PATH) with standard output read and dropped;
// its exit code, or -1 when it could not be started.
int run(const std::vector<std::string> &args, bool quiet_stderr = true) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (quiet_stderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[65536];
  while (::read(fds[0], buf, sizeof buf) > 0) {
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string in_tmpdir(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

// Makes the keys in home unless a finished earlier run left them there.
bool ensure_keys(const std::string &gpg, const std::string &home) {
  const std::string done = home + "/keys.done";
  if (::access(done.c_str(), F_OK) == 0) return true;
  ::mkdir(home.c_str(), 0700);
  const std::string params = home + "/params";
  {
    std::ofstream p(params);
    p << "%no-protection\n";
    for (int i = 0; i < kKeys; ++i) {
      p << "Key-Type: EDDSA\nKey-Curve: ed25519\nSubkey-Type: ECDH\nSubkey-Curve: cv25519\n"
        << "Name-Real: Bench Key " << i << "\nName-Email: bench" << i << "@example.org\n"
        << "Expire-Date: 0\n%commit\n";
    }
  }
  std::printf("making %d keys in %s (once) ...\n", kKeys, home.c_str());
  std::fflush(stdout);
  auto t0 = std::chrono::steady_clock::now();
  if (run({gpg, "--homedir", home, "--batch", "--no-tty", "--gen-key", params}) != 0) return false;
  std::printf("  %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  std::ofstream(done) << kKeys << "\n";
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  using zk::bench::median;
  // An empty argument takes the default.
  const std::string home = argc > 1 && argv[1][0] ? argv[1] : in_tmpdir("zk-bench-listkeys-home");
  const std::string gpg = argc > 2 && argv[2][0] ? argv[2] : "gpg";
  const int rounds = argc > 3 ? std::max(5, std::atoi(argv[3])) : 5;
  if (!ensure_keys(gpg, home)) {
    std::fprintf(stderr, "cannot make the keys with %s\n", gpg.c_str());
    return 1;
  }
  const std::vector<std::string> alone = {gpg, "--homedir", home, "--list-keys", "--with-colons",
                                          "--fixed-list-mode", "--with-fingerprint",
                                          "--with-fingerprint"};
  auto listing = [&]() -> int {
    stringlist *out = nullptr;
    stringlist_create(&out);
    HRESULT hr = zelkor_listkeys(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, 0, out);
    int n = hr == 0 ? stringlist_get_len(out) : -1;
    stringlist_release(&out);
    return n;
  };
  // One of each first: gpg checks its trust database once after the keys
  // were made.
  run(alone);
  int listed = listing();
  if (listed != kKeys) {
    std::fprintf(stderr, "the listing gave %d entries, not %d\n", listed, kKeys);
    return 1;
  }
  // Wall time and CPU time (this process and its children) of one call.
  struct Sample {
    double wall, cpu_self, cpu_children;
  };
  auto measure = [](auto &&fn) {
    rusage self0, child0, self1, child1;
    getrusage(RUSAGE_SELF, &self0);
    getrusage(RUSAGE_CHILDREN, &child0);
    auto t0 = std::chrono::steady_clock::now();
    fn();
    auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &self1);
    getrusage(RUSAGE_CHILDREN, &child1);
    auto secs = [](const timeval &a, const timeval &b) {
      return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
    };
    return Sample{std::chrono::duration<double>(t1 - t0).count(),
                  secs(self0.ru_utime, self1.ru_utime) + secs(self0.ru_stime, self1.ru_stime),
                  secs(child0.ru_utime, child1.ru_utime) + secs(child0.ru_stime, child1.ru_stime)};
  };
  std::vector<double> wall_gpg, wall_list, cpu_gpg, cpu_list, cpu_self, peak_list;
  auto listing_measured = [&] {
    long baseline = zk::bench::memory_baseline_kb();
    Sample s = measure(listing);
    peak_list.push_back(static_cast<double>(zk::bench::peak_kb() - baseline));
    return s;
  };
  for (int i = 0; i < rounds; ++i) {
    // Alternate the order so that neither side always runs first.
    Sample g{}, l{};
    if (i % 2 == 0) {
      g = measure([&] { run(alone); });
      l = listing_measured();
    } else {
      l = listing_measured();
      g = measure([&] { run(alone); });
    }
    wall_gpg.push_back(g.wall);
    wall_list.push_back(l.wall);
    cpu_gpg.push_back(g.cpu_self + g.cpu_children);
    cpu_list.push_back(l.cpu_self + l.cpu_children);
    cpu_self.push_back(l.cpu_self);
  }
  run({"gpgconf", "--homedir", home, "--kill", "all"});
  std::printf("keys: %d, rounds: %d (medians)\n", kKeys, rounds);
  std::printf("                                      wall        CPU\n");
  std::printf("gpg --list-keys --with-colons alone: %7.3f s  %7.3f s\n", median(wall_gpg), median(cpu_gpg));
  std::printf("zelkor_listkeys:                     %7.3f s  %7.3f s  (of which the engine %.3f s)\n",
              median(wall_list), median(cpu_list), median(cpu_self));
  std::printf("engine memory: peak growth %.1f MB over its baseline\n", median(peak_list) / 1024.0);
  std::printf("ratio: wall %.3f, CPU %.3f (target at most 1.1)\n", median(wall_list) / median(wall_gpg),
              median(cpu_list) / median(cpu_gpg));
  return 0;
}
