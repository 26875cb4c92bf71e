// Benchmark: what gpg-agent's forgetting of cached passphrases costs a
// job that unlocks a secret key (gpg 2.x).  A sign job of the engine (it
// makes the agent forget before and after gpg runs) against the same
// signature made by gpg alone, and one forget on its own.
//
//   bench_forget [gpg [rounds]]    ("" for a default)
//
// gpg defaults to "gpg" on PATH; rounds (default 20, at least 5) follow
// one warm-up round; the engine and gpg alone alternate which goes
// first.  The GnuPG home with a passphrase-protected ed25519 key is made
// under $TMPDIR (else /tmp) and removed at the end.  Prints the medians
// and the share of the job that the forgetting takes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zelkorw.h"

extern char **environ;

namespace {

constexpr char kPass[] = "bench-pass";

// Runs argv (looked up on PATH) with every standard handle on the null
// device; its exit code, or -1.
int run(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(const std::function<bool()> &f, bool *ok) {
  auto start = std::chrono::steady_clock::now();
  if (!f()) *ok = false;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string gpg = argc > 1 && *argv[1] ? argv[1] : "gpg";
  const int rounds = std::max(5, argc > 2 ? std::atoi(argv[2]) : 20);
  if (zelkor_gpg_dialect(gpg.c_str()) != 2) {
    std::printf("bench_forget: %s is no gpg 2.x; gpg 1.4 has no agent to forget anything\n", gpg.c_str());
    return 0;
  }
  const char *tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/zk-bench-forget-XXXXXX";
  if (!::mkdtemp(home.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::vector<std::string> lead = {gpg, "--homedir", home, "--batch", "--no-tty", "--pinentry-mode",
                                         "loopback", "--passphrase", kPass};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), lead.begin(), lead.end());
    return args;
  };
  const std::string data = home + "/data", sig = home + "/sig";
  FILE *f = std::fopen(data.c_str(), "w");
  if (f) {
    std::fputs("data to sign\n", f);
    std::fclose(f);
  }
  if (!f || run(with({"--quick-gen-key", "Bench <bench@example.org>", "ed25519", "sign", "never"})) != 0) {
    std::fprintf(stderr, "bench_forget: cannot make the key\n");
    return 1;
  }

  bool ok = true;
  auto engine_sign = [&] {
    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
    if (zelkor_open_file_inherit_read(&in, data.c_str()) != 0) return false;
    if (zelkor_open_file_inherit_write(&out, sig.c_str()) != 0) return false;
    zelkor_gpg *job = nullptr;
    HRESULT hr = zelkor_gpg_create_sign(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, kPass, 0, 1, in, out,
                                        INVALID_HANDLE_VALUE, &job);
    CloseHandleClean(&in);
    CloseHandleClean(&out);
    if (hr != 0) return false;
    bool good = zelkor_gpg_finish(job) == 0 && zelkor_gpg_get_exitcode(job) == 0;
    zelkor_gpg_release(&job);
    return good;
  };
  // gpg alone, with the cache emptied first as the engine's job finds it.
  auto gpg_sign = [&] {
    zelkor_gpg_forget_passphrases(gpg.c_str(), home.c_str());
    return run(with({"--yes", "--output", sig, "--detach-sign", data})) == 0;
  };
  auto forget = [&] { return zelkor_gpg_forget_passphrases(gpg.c_str(), home.c_str()) == 1; };

  engine_sign();
  gpg_sign();
  forget();
  std::vector<double> engine, alone, forgets;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      engine.push_back(seconds(engine_sign, &ok));
      alone.push_back(seconds(gpg_sign, &ok));
    } else {
      alone.push_back(seconds(gpg_sign, &ok));
      engine.push_back(seconds(engine_sign, &ok));
    }
    forgets.push_back(seconds(forget, &ok));
  }
  run({"gpgconf", "--homedir", home, "--kill", "all"});
  run({"rm", "-rf", home});
  if (!ok) {
    std::fprintf(stderr, "bench_forget: a run failed\n");
    return 1;
  }
  const double e = median(engine), a = median(alone), g = median(forgets);
  std::printf("sign job of the engine (forgets before and after): %8.2f ms median of %d\n", e * 1e3, rounds);
  std::printf("gpg --detach-sign alone, cache emptied first:       %8.2f ms\n", a * 1e3);
  std::printf("one forget (gpg-connect-agent RELOADAGENT):         %8.2f ms\n", g * 1e3);
  std::printf("the forget after the job: %.1f%% of the job; the job against gpg alone: %.2fx\n", 100 * g / e, e / a);
  return 0;
}
