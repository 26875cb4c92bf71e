// zelkorw_tarencrypt and zelkorw_decrypttar behind the progress window
// (offscreen), against the same bsdtar and gpg joined by a shell pipe.
//
//   bench_tarencrypt [small-files] [big-MB] [work-folder] [fill]
//       defaults: 100000 small files, 1024 MB, a new folder in $TMPDIR or
//       /tmp (removed at the end), fill "text"
// fill "text" is text-like data that compresses a little; gpg's default
// compression then sets the pace of both sides (about 17 MB/s on the
// reference machine).  fill "same" repeats one byte, which gpg compresses
// fast, so that the engine's own share shows more.
//
// Cases, each run twice in alternating order (the better time counts):
//   1. tarencrypt of a folder of big-MB (64 files), with the peak resident
//      memory of this process right after it;
//   2. decrypttar of that archive into an empty folder (staging folder and
//      the moves included) against gpg -d | bsdtar -x;
//   3. tarencrypt of a folder of small-files files; all "adding" lines
//      must reach the window.
// For each: both wall times, their ratio (target 1.15), and the longest
// gap between two ticks of a 10 ms timer on the window's thread while the
// engine ran (the window keeps repainting when it stays small).
//
// The engine's window needs Qt's widgets: this program is built against
// them when their headers are on its include path, and otherwise only
// says so.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zelkorw.h"

#if __has_include(<QApplication>)
#define ZK_BENCH_HAS_QT 1
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#endif

#ifdef ZK_BENCH_HAS_QT

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string shell_quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int shell(const std::string &command) {
  std::string full = "bash -c " + shell_quote("set -o pipefail; " + command);
  int rc = std::system(full.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string shell_out(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string find_program(const char *name) {
  std::string path = shell_out(std::string("command -v ") + name);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

long peak_rss_mb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024;
}

void write_file(const std::string &path, const char *data, size_t n) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, n) != static_cast<ssize_t>(n)) std::perror(path.c_str());
  if (fd >= 0) close(fd);
}

// count files of size bytes each, 200 to a folder: text that compresses a
// little, or one byte repeated (same).
void make_tree(const std::string &root, long count, size_t size, bool same = false) {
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

// The engine's worker, then OK pressed for the user; the lines shown
// counted on the window's thread first.
progress_worker_fn g_original = nullptr;
long g_adding = 0;
long g_extracting = 0;

unsigned pressing_ok(void *window) {
  unsigned r = g_original(window);
  QMetaObject::invokeMethod(
      qApp,
      [] {
        g_adding = g_extracting = 0;
        if (auto *edit = QApplication::activeModalWidget()->findChild<QPlainTextEdit *>("edit1000")) {
          const QStringList lines = edit->toPlainText().split('\n');
          for (const QString &l : lines) {
            if (l.startsWith("adding ")) ++g_adding;
            if (l.startsWith("extracting ")) ++g_extracting;
          }
        }
      },
      Qt::BlockingQueuedConnection);
  zelkorw_progress_end(window, 0);
  return r;
}

struct EngineRun {
  double seconds = 0;
  double longest_gap_ms = 0;
};

// Runs op inside the window with the OK-pressing worker for message,
// timing the call and the window thread's longest pause.
EngineRun run_engine(uint32_t message, const std::function<HRESULT()> &op) {
  zelkorw_progress_register_worker(message, pressing_ok, &g_original);
  QElapsedTimer since;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(since.restart()));
  });
  since.start();
  ticker.start();
  auto t0 = Clock::now();
  HRESULT hr = op();
  EngineRun r{seconds_since(t0), longest};
  ticker.stop();
  zelkorw_progress_register_worker(message, g_original, nullptr);
  if (hr != 0) std::fprintf(stderr, "operation returned 0x%08X\n", static_cast<unsigned>(hr));
  return r;
}

void report(const char *what, double engine, double pipe, double gap_ms) {
  std::printf("%-34s engine %8.2f s   shell pipe %8.2f s   ratio %.3f (target 1.15)   longest UI pause %.0f ms\n",
              what, engine, pipe, engine / pipe, gap_ms);
  std::fflush(stdout);
}

}  // namespace

#endif

int main(int argc, char **argv) {
#ifndef ZK_BENCH_HAS_QT
  (void)argc;
  (void)argv;
  std::printf("bench_tarencrypt: built without Qt's widgets (the progress window needs them); nothing measured\n");
  return 0;
#else
  const long small_files = argc > 1 && *argv[1] ? std::atol(argv[1]) : 100000;
  const long big_mb = argc > 2 && *argv[2] ? std::atol(argv[2]) : 1024;
  std::string work = argc > 3 && *argv[3] ? argv[3] : "";
  const bool same = argc > 4 && std::strcmp(argv[4], "same") == 0;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);
  zelkorw_set_message_box([](void *, const char *text, const char *, unsigned) {
    std::fprintf(stderr, "engine error: %s\n", text);
    return ZK_IDOK;
  }, nullptr);

  if (work.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string templ = base + "/zk-bench-XXXXXX";
    if (!mkdtemp(templ.data())) return std::perror("mkdtemp"), 1;
    work = templ;
  }
  const std::string gpg = find_program("gpg"), tar = find_program("bsdtar");
  if (gpg.empty() || tar.empty()) return std::fprintf(stderr, "gpg and bsdtar are needed\n"), 1;
  const std::string home = work + "/home";
  mkdir(home.c_str(), 0700);
  std::printf("work folder %s; %ld small files, %ld MB\n", work.c_str(), small_files, big_mb);
  if (shell(shell_quote(gpg) + " --homedir " + shell_quote(home) +
            " --batch --pinentry-mode loopback --passphrase '' --quick-gen-key 'Bench <bench@corvella.invalid>'"
            " future-default default never 2>/dev/null") != 0)
    return std::fprintf(stderr, "key generation failed\n"), 1;
  std::string fpr = shell_out(shell_quote(gpg) + " --homedir " + shell_quote(home) +
                              " --with-colons --list-secret-keys | awk -F: '/^fpr:/ {print $10; exit}'");
  while (!fpr.empty() && fpr.back() == '\n') fpr.pop_back();

  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), nullptr) != 0) return 1;
  zelkorw_initialize_tar(h, tar.c_str());
  stringlist *recipients = nullptr, *names = nullptr;
  stringlist_create(&recipients);
  stringlist_add_node(recipients, fpr.c_str());
  stringlist_create(&names);
  stringlist_add_node(names, ".");

  // The shell pipes run the same programs with the engine's options.
  const std::string gpg_opts = " --homedir " + shell_quote(home) +
                               " --cipher-algo=aes256 --batch --no-tty --yes --always-trust --pinentry-mode=error"
                               " --disable-dirmngr";
  auto tar_pipe = [&](const std::string &root, const std::string &out) {
    auto t0 = Clock::now();
    int rc = shell("cd " + shell_quote(root) + " && " + shell_quote(tar) + " -cvf - . 2>" + shell_quote(work + "/v.txt") +
                   " | " + shell_quote(gpg) + gpg_opts + " --set-filename ..tar -o " + shell_quote(out) + " -e -r " + fpr);
    if (rc != 0) std::fprintf(stderr, "shell pipe failed (%d)\n", rc);
    return seconds_since(t0);
  };
  auto engine_tar = [&](const std::string &root, const std::string &out) {
    return run_engine(ZK_PM_TARENCRYPT, [&] {
      return zelkorw_tarencrypt(h, nullptr, nullptr, nullptr, root.c_str(), names, out.c_str(), recipients, nullptr, 0, 0);
    });
  };
  auto best_of_two = [&](const char *what, const std::function<EngineRun()> &engine, const std::function<double()> &pipe,
                         const std::function<void()> &between) {
    EngineRun e1 = engine();
    between();
    double p1 = pipe();
    between();
    double p2 = pipe();
    between();
    EngineRun e2 = engine();
    EngineRun e = e1.seconds <= e2.seconds ? e1 : e2;
    report(what, e.seconds, std::min(p1, p2), std::max(e1.longest_gap_ms, e2.longest_gap_ms));
  };

  // 1. One big folder.
  const std::string big = work + "/big";
  auto t0 = Clock::now();
  make_tree(big, 64, static_cast<size_t>(big_mb) * 1024 * 1024 / 64, same);
  std::printf("made %ld MB in 64 files of %s (%.1f s)\n", big_mb, same ? "one byte repeated" : "text-like data",
              seconds_since(t0));
  const std::string big_out = work + "/big.gpg", big_pipe_out = work + "/big-pipe.gpg";
  char what[64];
  std::snprintf(what, sizeof what, "tarencrypt %ld MB", big_mb);
  best_of_two(
      what, [&] { return engine_tar(big, big_out); }, [&] { return tar_pipe(big, big_pipe_out); }, [] {});
  std::printf("  adding lines in the window: %ld of 64; peak RSS of this process: %ld MB (target < 150)\n", g_adding,
              peak_rss_mb());

  // 2. Decrypting it again.
  const std::string dest = work + "/dest";
  auto clear_dest = [&] {
    shell("rm -rf " + shell_quote(dest));
    mkdir(dest.c_str(), 0755);
  };
  std::snprintf(what, sizeof what, "decrypttar %ld MB", big_mb);
  clear_dest();
  best_of_two(
      what,
      [&] {
        return run_engine(ZK_PM_DECRYPTTAR, [&] {
          return zelkorw_decrypttar(h, nullptr, nullptr, nullptr, nullptr, big_out.c_str(), dest.c_str(), 1);
        });
      },
      [&] {
        auto t = Clock::now();
        int rc = shell(shell_quote(gpg) + gpg_opts + " --skip-verify -d " + shell_quote(big_out) + " 2>/dev/null | " +
                       shell_quote(tar) + " -xvf - -C " + shell_quote(dest) + " 2>" + shell_quote(work + "/x.txt"));
        if (rc != 0) std::fprintf(stderr, "shell pipe failed (%d)\n", rc);
        return seconds_since(t);
      },
      clear_dest);
  std::printf("  extracting lines in the window: %ld; peak RSS so far: %ld MB\n", g_extracting, peak_rss_mb());
  shell("rm -rf " + shell_quote(dest) + " " + shell_quote(big) + " " + shell_quote(big_pipe_out));

  // 3. Many small files.
  const std::string small = work + "/small";
  t0 = Clock::now();
  make_tree(small, small_files, 100);
  std::printf("made %ld files of 100 bytes (%.1f s)\n", small_files, seconds_since(t0));
  std::snprintf(what, sizeof what, "tarencrypt %ld small files", small_files);
  best_of_two(
      what, [&] { return engine_tar(small, work + "/small.gpg"); },
      [&] { return tar_pipe(small, work + "/small-pipe.gpg"); }, [] {});
  std::printf("  adding lines in the window: %ld of %ld (files and their %ld folders, and \".\")\n", g_adding,
              small_files, (small_files + 199) / 200);
  std::printf("peak RSS of this process at the end: %ld MB\n", peak_rss_mb());

  stringlist_release(&names);
  stringlist_release(&recipients);
  zelkorw_release(&h);
  shell(shell_quote(find_program("gpgconf")) + " --homedir " + shell_quote(home) + " --kill gpg-agent");
  if (argc <= 3 || !*argv[3]) shell("rm -rf " + shell_quote(work));
  return 0;
#endif
}
