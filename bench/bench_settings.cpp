// Benchmark: what reading the settings file costs in time and memory, for
// a file of blank lines as large as the reader takes (1 MiB) and for one
// far larger (20 MiB), which the reader refuses at once.  Each round reads
// the keys of the main program's start-up (about twenty lookups) and
// writes one key.
//
//   bench_settings [rounds]    (default 5)
//
// Prints the median time of a round and the growth of the peak resident
// set over the round (the kernel's high-water mark, reset before it).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appcommon/profile.h"

namespace {

using Clock = std::chrono::steady_clock;

long resident_peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

const char *const kKeys[] = {"debug",   "gpgexe",  "tarexe", "7zexe",  "nkfexe",  "homedir", "enc_pic",
                             "dec_pic", "left",    "top",    "width",  "height",  "reverse", "format",
                             "armor",   "compress", "sign",  "keyfile", "charset", "lastdir"};

void one_size(const std::string &dir, const char *what, std::size_t blank_lines, int rounds) {
  const std::string file = dir + "/Corvella.ini";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string(blank_lines, '\n') << "[Corvella]\r\ndebug=1\r\n";
  }
  std::vector<double> times;
  long peak_growth = 0;
  for (int r = 0; r < rounds; ++r) {
    reset_peak();
    const long before = resident_peak_kib();
    const auto t0 = Clock::now();
    int sum = 0;
    for (const char *key : kKeys) {
      sum += zk::app::read_int(file, "Corvella", key, 0);
      (void)zk::app::read_string(file, "Corvella", key, "");
    }
    (void)zk::app::write_string(file, "Corvella", "lastdir", "/tmp");
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    peak_growth = std::max(peak_growth, resident_peak_kib() - before);
    if (sum == 12345) std::puts("");  // keeps the reads
  }
  std::sort(times.begin(), times.end());
  std::printf("%-32s median %8.3f ms per start-up's reads, peak resident growth %6ld KiB\n", what,
              times[times.size() / 2] * 1000.0, peak_growth);
  ::unlink(file.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/zk-bench-settings-XXXXXX";
  if (!::mkdtemp(dir.data())) return 1;
  one_size(dir, "a small file", 0, rounds);
  one_size(dir, "1 MiB of blank lines", (1u << 20) - 64, rounds);
  one_size(dir, "20 MiB of blank lines (refused)", 20u << 20, rounds);
  ::rmdir(dir.c_str());
  return 0;
}
