// Benchmark: the key listing of a keyring of 2,000 keys, against the gpg
// run it is built on alone (same arguments, output read and dropped).
//
//   bench_listkeys [home [gpg [rounds]]]
//
// home defaults to bench-listkeys-home beside this program; the keys
// (ed25519 with a cv25519 subkey, no passphrase) are made there once, in
// one batch, and reused by later runs.  gpg defaults to "gpg" on PATH.
// Prints the median time of each side over the rounds and their ratio.
#include <fcntl.h>
#include <spawn.h>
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

std::string beside_program(const char *name) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const std::string home = argc > 1 ? argv[1] : beside_program("bench-listkeys-home");
  const std::string gpg = argc > 2 ? argv[2] : "gpg";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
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
  std::vector<double> t_gpg, t_list;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (run(alone) != 0) return 1;
    auto t1 = std::chrono::steady_clock::now();
    listing();
    auto t2 = std::chrono::steady_clock::now();
    t_gpg.push_back(std::chrono::duration<double>(t1 - t0).count());
    t_list.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  run({"gpgconf", "--homedir", home, "--kill", "all"});
  const double g = median(t_gpg), l = median(t_list);
  std::printf("keys: %d, rounds: %d (medians)\n", kKeys, rounds);
  std::printf("gpg --list-keys --with-colons alone: %8.3f s\n", g);
  std::printf("zelkor_listkeys:                     %8.3f s\n", l);
  std::printf("ratio: %.3f (target at most 1.1)\n", l / g);
  return 0;
}
