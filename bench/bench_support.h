// What the benchmarks share: the work folder in $TMPDIR, shell runs,
// alternating pairs of engine and shell runs with their medians, and the
// engine's own memory told apart from the benchmark's buffers.
//
// Memory: a run's figures are the growth of this process's resident set
// over a baseline read just before the run, after the benchmark's data is
// prepared and freed memory has been given back (malloc_trim).  The peak
// is the kernel's high-water mark, reset before the run (clear_refs 5).
// The heap in use (mallinfo2: what the allocator has handed out, every
// thread's arena) is the finer figure for what a run keeps.
// The children (gpg, bsdtar) are processes of their own and not counted.
#ifndef ZK_BENCH_BENCH_SUPPORT_H
#define ZK_BENCH_BENCH_SUPPORT_H

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zk::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

inline std::string shell_quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs command with bash (pipefail); its exit code, -1 when it died.
inline int shell(const std::string &command) {
  std::string full = "bash -c " + shell_quote("set -o pipefail; " + command);
  int rc = std::system(full.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string shell_out(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string find_program(const char *name) { return shell_out(std::string("command -v ") + name); }

// A new folder in $TMPDIR (else /tmp); empty when it cannot be made.
inline std::string make_work_folder(const char *prefix) {
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(templ.data())) return {};
  return templ;
}

// The CPUs this process may run on, as "2,3" (what taskset gave it).
inline std::string cpus_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) out += (out.empty() ? "" : ",") + std::to_string(i);
  return out;
}

// ---- memory of this process ------------------------------------------------

inline long status_kb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

inline long rss_kb() { return status_kb("VmRSS"); }
// The bytes the allocator has handed out and not had back, all arenas.
inline long heap_kb() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}
inline long peak_kb() { return status_kb("VmHWM"); }

// Gives freed memory back and resets the peak to the current size; the
// resident size afterwards, the baseline of the next run.
inline long memory_baseline_kb() {
  malloc_trim(0);
  if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return rss_kb();
}

// ---- time ------------------------------------------------------------------

inline double timeval_s(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

inline double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Wall and CPU time of one call: this process's own and its waited-for
// children's.
struct Usage {
  double wall = 0, cpu_self = 0, cpu_children = 0;
  double cpu() const { return cpu_self + cpu_children; }
};

inline Usage measure(const std::function<void()> &fn) {
  rusage s0{}, c0{}, s1{}, c1{};
  getrusage(RUSAGE_SELF, &s0);
  getrusage(RUSAGE_CHILDREN, &c0);
  auto t0 = Clock::now();
  fn();
  Usage u;
  u.wall = seconds_since(t0);
  getrusage(RUSAGE_SELF, &s1);
  getrusage(RUSAGE_CHILDREN, &c1);
  u.cpu_self = timeval_s(s1.ru_utime) - timeval_s(s0.ru_utime) + timeval_s(s1.ru_stime) - timeval_s(s0.ru_stime);
  u.cpu_children = timeval_s(c1.ru_utime) - timeval_s(c0.ru_utime) + timeval_s(c1.ru_stime) - timeval_s(c0.ru_stime);
  return u;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One warm-up of each side, then pairs whose order alternates (engine
// first in even pairs, the shell first in odd ones); before every run
// prepare() is called outside the measurement.
template <typename EngineRun>
struct Pairs {
  std::vector<EngineRun> engine;
  std::vector<Usage> shell;
};

template <typename EngineRun>
Pairs<EngineRun> alternate(int pairs, const std::function<EngineRun()> &engine, const std::function<Usage()> &shell_run,
                           const std::function<void()> &prepare) {
  Pairs<EngineRun> out;
  prepare();
  engine();
  prepare();
  shell_run();
  for (int i = 0; i < pairs; ++i) {
    if (i % 2 == 0) {
      prepare();
      out.engine.push_back(engine());
      prepare();
      out.shell.push_back(shell_run());
    } else {
      prepare();
      out.shell.push_back(shell_run());
      prepare();
      out.engine.push_back(engine());
    }
  }
  return out;
}

}  // namespace zk::bench

#endif
