// zelkorw_tarencrypt and zelkorw_decrypttar behind the progress window
// (offscreen), against the same bsdtar and gpg joined by a shell pipe that
// also keeps bsdtar's verbose lines (written to a file in the work folder).
//
//   bench_tarencrypt [small-files] [big-MB] [work-folder] [fill] [pairs]
//       small-files: counts of 200-byte files, comma separated
//                    (default "10000,100000"; 0 skips them)
//       big-MB:      size of the big folder (default 1024; 0 skips it)
//       work-folder: default a new folder in $TMPDIR (else /tmp),
//                    removed at the end
//       fill:        "text" (default), text-like data that compresses a
//                    little, so that gpg's compression sets the pace of both
//                    sides; "same" repeats one byte, so that the engine's
//                    own share shows more
//       pairs:       engine/shell pairs per case (default 5, at least 5)
//
// Cases: tarencrypt and decrypttar of a folder of big-MB (64 files), and of
// each count of small files.  Every case runs one warm-up of each side,
// then the pairs in alternating order (engine first, then shell first);
// the figures are medians over the pairs:
//   - wall and CPU time of both sides and their ratios; the engine's CPU is
//     this process's and its children's, the shell's its children's;
//   - the longest gap between two ticks of a 10 ms timer on the window's
//     thread while the engine ran (how long Cancel would wait), worst pair;
//   - the lines that reached the window ("adding ..." / "extracting ...")
//     against what bsdtar printed; every one must arrive;
//   - memory: the growth of this process's resident set over a baseline
//     taken just before each engine run, after the data is prepared:
//     its peak during the run and what is still held when the worker is
//     done and the window shows every line; the heap in use (mallinfo2)
//     then, beside the size of the text itself, and that heap per line
//     kept in the window (KB per line).  The children are not counted.
// Run it pinned (taskset -c 2,3) on a shared machine; the CPUs it may use
// are printed.  The time the benchmark spends reading the window's text
// is taken out of the engine's figures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "zelkorw.h"

namespace {

using namespace zk::bench;

void write_file(const std::string &path, const char *data, size_t n) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, n) != static_cast<ssize_t>(n)) std::perror(path.c_str());
  if (fd >= 0) close(fd);
}

// count files of size bytes each, 200 to a folder: text that compresses a
// little, or one byte repeated (same).
void make_tree(const std::string &root, long count, size_t size, bool same) {
  mkdir(root.c_str(), 0755);
  std::vector<char> block(size, 'z');
  std::mt19937 rng(7);
  if (!same)
    for (char &c : block) c = static_cast<char>((rng() & 0x3F) + ' ');
  for (long i = 0; i < count; ++i) {
    std::string dir = root + "/d" + std::to_string(i / 200);
    if (i % 200 == 0) mkdir(dir.c_str(), 0755);
    block[0] = static_cast<char>('A' + i % 26);
    for (size_t k = 1; k < block.size() && k < 64; ++k) block[k] = static_cast<char>('a' + (i + k) % 26);
    write_file(dir + "/file" + std::to_string(i) + ".txt", block.data(), block.size());
  }
}

long count_lines_of_file(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  long n = 0;
  while (std::getline(in, line))
    if (!line.empty()) ++n;
  return n;
}

// ---- the engine inside its window -----------------------------------------

// What the OK-pressing worker finds when the engine's worker is done,
// read on the window's thread.
struct Seen {
  long adding = 0, extracting = 0;
  long rss_kb = 0, peak_kb = 0, heap_kb = 0;  // of this process, before the text was read
  long text_kb = 0;                           // the window's text itself, as UTF-16
  double read_wall = 0, read_cpu = 0;  // the benchmark's reading of the text
};

progress_worker_fn g_original = nullptr;
Seen g_seen;

unsigned pressing_ok(void *window) {
  unsigned r = g_original(window);
  QMetaObject::invokeMethod(
      qApp,
      [] {
        Seen s;
        s.rss_kb = rss_kb();
        s.peak_kb = peak_kb();
        s.heap_kb = heap_kb();
        auto t0 = Clock::now();
        double c0 = thread_cpu_s();
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *edit = modal ? modal->findChild<QWidget *>("edit1000") : nullptr;
        if (edit) {
          const QString text = edit->property("plainText").toString();
          s.text_kb = static_cast<long>(text.size()) * 2 / 1024;
          for (const QStringView line : QStringView(text).split(u'\n')) {
            if (line.startsWith(u"adding ")) ++s.adding;
            if (line.startsWith(u"extracting ")) ++s.extracting;
          }
        }
        s.read_cpu = thread_cpu_s() - c0;
        s.read_wall = seconds_since(t0);
        g_seen = s;
      },
      Qt::BlockingQueuedConnection);
  zelkorw_progress_end(window, 0);
  return r;
}

struct EngineRun {
  Usage use;
  double longest_gap_ms = 0;
  long baseline_kb = 0, heap_baseline_kb = 0;
  Seen seen;
  long held_kb() const { return seen.rss_kb - baseline_kb; }
  long heap_held_kb() const { return seen.heap_kb - heap_baseline_kb; }
  long peak_growth_kb() const { return seen.peak_kb - baseline_kb; }
};

// Runs op inside the window with the OK-pressing worker for message.
EngineRun run_engine(uint32_t message, const std::function<HRESULT()> &op) {
  zelkorw_progress_register_worker(message, pressing_ok, &g_original);
  EngineRun r;
  g_seen = Seen{};
  r.baseline_kb = memory_baseline_kb();
  r.heap_baseline_kb = heap_kb();
  QElapsedTimer since;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, static_cast<double>(since.restart())); });
  since.start();
  ticker.start();
  HRESULT hr = 0;
  r.use = measure([&] { hr = op(); });
  ticker.stop();
  zelkorw_progress_register_worker(message, g_original, nullptr);
  r.seen = g_seen;
  r.use.wall -= r.seen.read_wall;
  r.use.cpu_self -= r.seen.read_cpu;
  r.longest_gap_ms = longest;
  if (hr != 0) std::fprintf(stderr, "operation returned 0x%08X\n", static_cast<unsigned>(hr));
  return r;
}

Usage run_shell(const std::string &command) {
  int rc = 0;
  Usage u = measure([&] { rc = shell(command); });
  if (rc != 0) std::fprintf(stderr, "shell pipe failed (%d)\n", rc);
  return u;
}

// Prints the medians of a case; lines is what bsdtar printed and the
// window had to show.
void report(const std::string &what, const Pairs<EngineRun> &p, long lines, bool extracting, double goal) {
  std::vector<double> ew, sw, ec, sc, es, peak, held, heap, text, gaps;
  long worst_seen = -1;
  for (const EngineRun &e : p.engine) {
    ew.push_back(e.use.wall);
    ec.push_back(e.use.cpu());
    es.push_back(e.use.cpu_self);
    peak.push_back(static_cast<double>(e.peak_growth_kb()));
    held.push_back(static_cast<double>(e.held_kb()));
    heap.push_back(static_cast<double>(e.heap_held_kb()));
    text.push_back(static_cast<double>(e.seen.text_kb));
    gaps.push_back(e.longest_gap_ms);
    long seen = extracting ? e.seen.extracting : e.seen.adding;
    if (worst_seen < 0 || seen < worst_seen) worst_seen = seen;
  }
  for (const Usage &s : p.shell) {
    sw.push_back(s.wall);
    sc.push_back(s.cpu_children);
  }
  const double mew = median(ew), msw = median(sw), mec = median(ec), msc = median(sc);
  std::printf("%s (medians of %zu alternating pairs)\n", what.c_str(), p.engine.size());
  std::printf("  wall  engine %7.3f s   shell %7.3f s   ratio %.3f (goal %.2f)\n", mew, msw, mew / msw, goal);
  std::printf("  CPU   engine %7.3f s   shell %7.3f s   ratio %.3f   (engine's own process %.3f s)\n", mec, msc,
              mec / msc, median(es));
  std::printf("  longest UI pause %.0f ms (worst pair)\n", *std::max_element(gaps.begin(), gaps.end()));
  std::printf("  lines in the window: %ld of %ld%s\n", worst_seen, lines, worst_seen == lines ? "" : "   LINES MISSING");
  const double mheld = median(held), mheap = median(heap);
  std::printf("  engine memory: resident peak growth %.1f MB, held at the end %.1f MB; heap in use at the end %.1f MB"
              " (the text itself %.1f MB)\n",
              median(peak) / 1024, mheld / 1024, mheap / 1024, median(text) / 1024);
  // Per line, the heap only: the resident set of this process also holds
  // what the allocator keeps from earlier runs, and says little per line.
  if (lines > 0)
    std::printf("  per line kept in the window: %.3f KB of heap (goal 0.25)\n", mheap / static_cast<double>(lines));
  std::fflush(stdout);
}

std::vector<long> parse_counts(const char *arg) {
  std::vector<long> out;
  std::stringstream in(arg);
  std::string item;
  while (std::getline(in, item, ','))
    if (long n = std::atol(item.c_str()); n > 0) out.push_back(n);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<long> small_counts = parse_counts(argc > 1 && *argv[1] ? argv[1] : "10000,100000");
  const long big_mb = argc > 2 && *argv[2] ? std::atol(argv[2]) : 1024;
  std::string work = argc > 3 && *argv[3] ? argv[3] : "";
  const bool same = argc > 4 && std::strcmp(argv[4], "same") == 0;
  const int pairs = std::max(5, argc > 5 ? std::atoi(argv[5]) : 5);
  const bool own_work = work.empty();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);
  zelkorw_set_message_box(
      [](void *, const char *text, const char *, unsigned) {
        std::fprintf(stderr, "engine error: %s\n", text);
        return ZK_IDOK;
      },
      nullptr);

  if (own_work && (work = make_work_folder("zk-bench")).empty()) return std::perror("mkdtemp"), 1;
  const std::string gpg = find_program("gpg"), tar = find_program("bsdtar");
  if (gpg.empty() || tar.empty()) return std::fprintf(stderr, "gpg and bsdtar are needed\n"), 1;
  const std::string home = work + "/home";
  mkdir(home.c_str(), 0700);
  std::printf("work folder %s; CPUs %s; %d pairs per case\n", work.c_str(), cpus_allowed().c_str(), pairs);
  if (shell(shell_quote(gpg) + " --homedir " + shell_quote(home) +
            " --batch --pinentry-mode loopback --passphrase '' --quick-gen-key 'Bench <bench@corvella.invalid>'"
            " future-default default never 2>/dev/null") != 0)
    return std::fprintf(stderr, "key generation failed\n"), 1;
  const std::string fpr = shell_out(shell_quote(gpg) + " --homedir " + shell_quote(home) +
                                    " --with-colons --list-secret-keys | awk -F: '/^fpr:/ {print $10; exit}'");

  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), nullptr) != 0) return 1;
  zelkorw_initialize_tar(h, tar.c_str());
  stringlist *recipients = nullptr, *names = nullptr;
  stringlist_create(&recipients);
  stringlist_add_node(recipients, fpr.c_str());
  stringlist_create(&names);
  stringlist_add_node(names, ".");

  // The shell pipes run the same programs with the engine's options; the
  // verbose lines go to a file.
  const std::string lines_file = work + "/lines.txt";
  const std::string gpg_opts = " --homedir " + shell_quote(home) +
                               " --cipher-algo=aes256 --batch --no-tty --yes --always-trust --pinentry-mode=error"
                               " --disable-dirmngr";
  auto shell_tar = [&](const std::string &root, const std::string &out) {
    return run_shell("cd " + shell_quote(root) + " && " + shell_quote(tar) + " -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags . 2>" + shell_quote(lines_file) +
                     " | " + shell_quote(gpg) + gpg_opts + " --set-filename ..tar -o " + shell_quote(out) +
                     " -e -r " + fpr + " 2>/dev/null");
  };
  auto engine_tar = [&](const std::string &root, const std::string &out) {
    return run_engine(ZK_PM_TARENCRYPT, [&] {
      return zelkorw_tarencrypt(h, nullptr, nullptr, nullptr, root.c_str(), names, out.c_str(), recipients, nullptr, 0,
                                0);
    });
  };
  const std::string dest = work + "/dest";
  auto clear_dest = [&] {
    shell("rm -rf " + shell_quote(dest));
    mkdir(dest.c_str(), 0755);
  };
  auto shell_untar = [&](const std::string &in) {
    return run_shell(shell_quote(gpg) + gpg_opts + " --skip-verify -d " + shell_quote(in) +
                     " 2>/dev/null | " + shell_quote(tar) + " -xvf - --no-xattrs --no-acls --no-fflags -C " + shell_quote(dest) + " 2>" +
                     shell_quote(lines_file));
  };
  auto engine_untar = [&](const std::string &in) {
    return run_engine(ZK_PM_DECRYPTTAR, [&] {
      return zelkorw_decrypttar(h, nullptr, nullptr, nullptr, nullptr, in.c_str(), dest.c_str(), 1);
    });
  };

  // Both directions for one folder: tarencrypt, then decrypttar of the
  // engine's archive.
  // goal: the wall-time ratio aimed at (1.05 for the big folder, 1.10 for
  // many small files).
  auto both = [&](const std::string &label, const std::string &root, double goal) {
    const std::string out = work + "/out.gpg", pipe_out = work + "/pipe.gpg";
    // Each side writes a new file (removed before its run is measured).
    Pairs<EngineRun> enc = alternate<EngineRun>(
        pairs,
        [&] {
          unlink(out.c_str());
          return engine_tar(root, out);
        },
        [&] {
          unlink(pipe_out.c_str());
          return shell_tar(root, pipe_out);
        },
        [] {});
    report("tarencrypt " + label, enc, count_lines_of_file(lines_file), false, goal);
    unlink(pipe_out.c_str());
    Pairs<EngineRun> dec =
        alternate<EngineRun>(pairs, [&] { return engine_untar(out); }, [&] { return shell_untar(out); }, clear_dest);
    report("decrypttar " + label, dec, count_lines_of_file(lines_file), true, goal);
    shell("rm -rf " + shell_quote(dest) + " " + shell_quote(out));
  };

  if (big_mb > 0) {
    const std::string big = work + "/big";
    auto t0 = Clock::now();
    make_tree(big, 64, static_cast<size_t>(big_mb) * 1024 * 1024 / 64, same);
    std::printf("made %ld MB in 64 files of %s (%.1f s)\n", big_mb, same ? "one byte repeated" : "text-like data",
                seconds_since(t0));
    both(std::to_string(big_mb) + " MB", big, 1.05);
    shell("rm -rf " + shell_quote(big));
  }
  for (long count : small_counts) {
    const std::string small = work + "/small";
    auto t0 = Clock::now();
    make_tree(small, count, 200, same);
    std::printf("made %ld files of 200 bytes in %ld folders (%.1f s)\n", count, (count + 199) / 200,
                seconds_since(t0));
    both(std::to_string(count) + " small files", small, 1.10);
    shell("rm -rf " + shell_quote(small));
  }

  stringlist_release(&names);
  stringlist_release(&recipients);
  zelkorw_release(&h);
  shell(shell_quote(find_program("gpgconf")) + " --homedir " + shell_quote(home) + " --kill gpg-agent");
  if (own_work) shell("rm -rf " + shell_quote(work));
  return 0;
}
