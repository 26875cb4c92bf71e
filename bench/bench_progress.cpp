// The encryptions behind the progress window (offscreen) with their bar
// and their compression decision, against GnuPG's own folder tool and the
// shell pipe, all with AES-256 and gpg's default compression unless said:
//
//   bench_progress [small-files] [big-MB] [photos] [pairs] [work-folder] [cases] [7z-MB]
//       small-files: count of 200-byte files (default 100000; 0 skips)
//       big-MB:      size of the big single file (default 1024; 0 skips)
//       photos:      count of photos of about 2 MB (default 64; 0 skips)
//       pairs:       pairs per case (default 5, at least 5)
//       work-folder: default a new folder in $TMPDIR (else /tmp), removed
//                    at the end
//       cases:       the numbers of the cases to run (default "12345")
//       7z-MB:       size of the 7-Zip folder (default 32; 0 skips)
//
// Cases, each one warm-up of both sides and then pairs in alternating
// order, medians over the pairs:
//   1. zelkorw_tarencrypt of the small files / gpgtar --encrypt of the
//      same folder (goal at most 1.10), with the window's longest pause;
//   2. the bar's cost: the same window runs with the bar shown / switched
//      off (zelkorw_progress_show_bars), on the small files and on the big
//      file of random bytes (goal at most 1.01);
//   3. the big file of random bytes (incompressible) through the window,
//      which samples it and encrypts without compression / gpgtar
//      --encrypt and / the shell pipe "gpg -e" with gpg's default
//      compression (goal at most 0.15); the same for a folder of photos
//      (JPEG files of noise, as a camera's), and the folder through the
//      window / the shell pipe with compression switched off (what is
//      left of the engine's own cost);
//   4. compressible text of big-MB / 4 through the window: the sampled
//      decision / compression forced on as before (size and time, goal
//      within 2%);
//   5. a 7z archive with a password (zelkorw_7zencrypt) of a folder of 64
//      text files, each of its own content (files sharing their content
//      would let 7-Zip store the whole folder as one file's worth): the
//      bar (7-Zip's own percentage) shown / switched off (goal at most
//      1.01), and the window / 7za with the same switches in a shell
//      (goal at most 1.03), with the archive's size.
// Run it pinned (taskset) on a shared machine; the CPUs it may use are
// printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

long long file_size(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// count files of 200 bytes of text, 200 to a folder.
void make_small_files(const std::string &root, long count) {
  mkdir(root.c_str(), 0755);
  std::string block(200, 'z');
  std::mt19937 rng(7);
  for (char &c : block) c = static_cast<char>((rng() & 0x3F) + ' ');
  for (long i = 0; i < count; ++i) {
    std::string dir = root + "/d" + std::to_string(i / 200);
    if (i % 200 == 0) mkdir(dir.c_str(), 0755);
    for (size_t k = 0; k < 16; ++k) block[k] = static_cast<char>('a' + (i + k * 7) % 26);
    write_file(dir + "/file" + std::to_string(i) + ".txt", block.data(), block.size());
  }
}

// size bytes written in 1 MiB blocks: random, or text-like (words and
// lines, which zlib shrinks to about a third).
void make_big_file(const std::string &path, long long size, bool text, unsigned seed = 0) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> block(1 << 20);
  std::mt19937_64 rng((text ? 9 : 3) + 1000ULL * seed);
  static const char *const kWords[] = {"the ", "encrypted ", "report ", "of ", "quarter ", "and ", "sales ",
                                       "figures ", "were ", "sent ", "to ", "every ", "office ", "today ", "in ",
                                       "Tokyo ", "Osaka ", "1234 ", "total ", "net "};
  for (long long done = 0; done < size; done += static_cast<long long>(block.size())) {
    if (text) {
      size_t at = 0, line = 0;
      while (at < block.size()) {
        const char *w = kWords[rng() % 20];
        for (const char *p = w; *p && at < block.size(); ++p, ++at, ++line) block[at] = *p;
        if (line > 70 && at < block.size()) {
          block[at++] = '\n';
          line = 0;
        }
      }
    } else {
      for (size_t i = 0; i + 8 <= block.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(&block[i], &v, 8);
      }
    }
    const size_t n = static_cast<size_t>(std::min<long long>(size - done, static_cast<long long>(block.size())));
    if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::perror(path.c_str());
  }
  close(fd);
}

// count JPEG files of coloured noise, about 2 MB each (what a camera's
// photos are to zlib: next to nothing to save).
void make_photos(const std::string &root, int count) {
  mkdir(root.c_str(), 0755);
  std::mt19937 rng(5);
  for (int i = 0; i < count; ++i) {
    QImage img(1400, 1000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) line[x] = qRgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    }
    img.save(QString::fromStdString(root + "/IMG_" + std::to_string(1000 + i) + ".jpg"), "JPEG", 92);
  }
}

// ---- the engine inside its window -----------------------------------------

progress_worker_fn g_original = nullptr;

// The engine's worker, then OK pressed as soon as it is done.
unsigned pressing_ok(void *window) {
  unsigned r = g_original(window);
  zelkorw_progress_end(window, 0);
  return r;
}

struct EngineRun {
  Usage use;
  double longest_gap_ms = 0;
};

EngineRun run_engine(uint32_t message, bool bar, const std::function<HRESULT()> &op) {
  zelkorw_progress_register_worker(message, pressing_ok, &g_original);
  zelkorw_progress_show_bars(bar ? 1 : 0);
  EngineRun r;
  QElapsedTimer since;
  double longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longest = std::max(longest, static_cast<double>(since.restart())); });
  since.start();
  ticker.start();
  HRESULT hr = 0;
  r.use = measure([&] { hr = op(); });
  ticker.stop();
  zelkorw_progress_register_worker(message, g_original, nullptr);
  zelkorw_progress_show_bars(1);
  r.longest_gap_ms = longest;
  if (hr != 0) std::fprintf(stderr, "operation returned 0x%08X\n", static_cast<unsigned>(hr));
  return r;
}

Usage run_shell(const std::string &command) {
  int rc = 0;
  Usage u = measure([&] { rc = shell(command); });
  if (rc != 0) std::fprintf(stderr, "shell command failed (%d): %s\n", rc, command.substr(0, 200).c_str());
  return u;
}

// Alternating pairs of two measured sides (a first in even pairs).
struct Compared {
  std::vector<double> a, b;
  // This process's own CPU time in each run (the window, its worker and
  // the bar; the children not counted).
  std::vector<double> a_self, b_self;
  double worst_gap_ms = 0;
};

Compared compare(int pairs, const std::function<EngineRun()> &a, const std::function<Usage()> &b) {
  Compared c;
  a();
  b();
  for (int i = 0; i < pairs; ++i) {
    auto run_a = [&] {
      EngineRun r = a();
      c.a.push_back(r.use.wall);
      c.a_self.push_back(r.use.cpu_self);
      c.worst_gap_ms = std::max(c.worst_gap_ms, r.longest_gap_ms);
    };
    auto run_b = [&] {
      const Usage u = b();
      c.b.push_back(u.wall);
      c.b_self.push_back(u.cpu_self);
    };
    if (i % 2 == 0) {
      run_a();
      run_b();
    } else {
      run_b();
      run_a();
    }
  }
  return c;
}

void print(const std::string &what, const char *a_name, const char *b_name, const Compared &c, double goal,
           bool at_most = true) {
  const double ma = median(c.a), mb = median(c.b);
  std::printf("%s (medians of %zu alternating pairs)\n", what.c_str(), c.a.size());
  std::printf("  %-28s %8.3f s\n  %-28s %8.3f s\n  ratio %.3f (goal %s %.2f)   longest UI pause %.0f ms\n", a_name,
              ma, b_name, mb, ma / mb, at_most ? "at most" : "about", goal, c.worst_gap_ms);
  std::fflush(stdout);
}

// For two runs of the window: the spread of the wall times, and this
// process's own CPU time on both sides (what the bar itself costs,
// without the children's noise).
void print_own(const Compared &c) {
  auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? std::string() : std::to_string(v.front()).substr(0, 5) + "-" + std::to_string(v.back()).substr(0, 5);
  };
  std::printf("  wall spread %s s / %s s; own CPU %.3f s / %.3f s\n", spread(c.a).c_str(), spread(c.b).c_str(),
              median(c.a_self), median(c.b_self));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  const long small = argc > 1 && *argv[1] ? std::atol(argv[1]) : 100000;
  const long long big_mb = argc > 2 && *argv[2] ? std::atoll(argv[2]) : 1024;
  const int photos = argc > 3 && *argv[3] ? std::atoi(argv[3]) : 64;
  const int pairs = std::max(5, argc > 4 && *argv[4] ? std::atoi(argv[4]) : 5);
  std::string work = argc > 5 && *argv[5] ? argv[5] : "";
  const bool own_work = work.empty();
  const std::string cases = argc > 6 && *argv[6] ? argv[6] : "12345";
  const long long sevenzip_mb = argc > 7 && *argv[7] ? std::atoll(argv[7]) : 32;
  auto wanted = [&](char c) { return cases.find(c) != std::string::npos; };
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);
  zelkorw_set_message_box(
      [](void *, const char *text, const char *, unsigned) {
        std::fprintf(stderr, "engine error: %s\n", text);
        return ZK_IDOK;
      },
      nullptr);
  if (own_work && (work = make_work_folder("zk-bench-progress")).empty()) return std::perror("mkdtemp"), 1;
  const std::string gpg = find_program("gpg"), tar = find_program("bsdtar"), gpgtar = find_program("gpgtar");
  const std::string sevenzip = find_program("7za");
  if (gpg.empty() || tar.empty() || gpgtar.empty()) return std::fprintf(stderr, "gpg, gpgtar and bsdtar are needed\n"), 1;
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
  if (!sevenzip.empty()) zelkorw_initialize_7Zip(h, sevenzip.c_str());
  stringlist *recipients = nullptr, *dot = nullptr;
  stringlist_create(&recipients);
  stringlist_add_node(recipients, fpr.c_str());
  stringlist_create(&dot);
  stringlist_add_node(dot, ".");

  const std::string out = work + "/out.gpg", other = work + "/other.gpg";
  const std::string gpg_opts = " --homedir " + shell_quote(home) +
                               " --cipher-algo=aes256 --batch --no-tty --yes --always-trust --pinentry-mode=error"
                               " --disable-dirmngr";
  auto window_tar = [&](const std::string &root, bool bar) {
    unlink(out.c_str());
    return run_engine(ZK_PM_TARENCRYPT, bar, [&] {
      return zelkorw_tarencrypt(h, nullptr, nullptr, nullptr, root.c_str(), dot, out.c_str(), recipients, nullptr, 0,
                                0);
    });
  };
  auto window_file = [&](const std::string &in, bool bar) {
    unlink(out.c_str());
    return run_engine(ZK_PM_ENCRYPT, bar, [&] {
      return zelkorw_encrypt(h, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), recipients, nullptr, 0, 0);
    });
  };
  // gpgtar runs gpg with GNUPGHOME; the archive's name is absolute, since
  // gpgtar works inside the folder it packs.
  auto gpgtar_run = [&](const std::string &dir, const std::string &what) {
    unlink(other.c_str());
    return run_shell("GNUPGHOME=" + shell_quote(home) + " " + shell_quote(gpgtar) + " --encrypt -r " + fpr +
                     " --gpg-args '--cipher-algo=aes256 --always-trust' --output " + shell_quote(other) +
                     " --directory " + shell_quote(dir) + " " + shell_quote(what) + " 2>/dev/null");
  };
  auto pipe_run = [&](const std::string &in) {
    unlink(other.c_str());
    return run_shell(shell_quote(gpg) + gpg_opts + " -e -r " + fpr + " < " + shell_quote(in) + " > " +
                     shell_quote(other) + " 2>/dev/null");
  };
  auto tar_pipe_run = [&](const std::string &dir, const std::string &extra) {
    unlink(other.c_str());
    return run_shell("cd " + shell_quote(dir) + " && " + shell_quote(tar) + " -cf - . | " + shell_quote(gpg) +
                     gpg_opts + extra + " -e -r " + fpr + " > " + shell_quote(other) + " 2>/dev/null");
  };
  auto as_usage = [](EngineRun r) { return r.use; };

  if (small > 0) {
    const std::string root = work + "/small";
    auto t0 = Clock::now();
    make_small_files(root, small);
    std::printf("made %ld files of 200 bytes (%.1f s)\n", small, seconds_since(t0));
    if (wanted('1')) {
      Compared c = compare(pairs, [&] { return window_tar(root, true); }, [&] { return gpgtar_run(root, "."); });
      print("1. tarencrypt " + std::to_string(small) + " small files / gpgtar --encrypt", "window (bar shown)",
            "gpgtar --encrypt", c, 1.10);
    }
    if (wanted('2')) {
      Compared bar = compare(pairs, [&] { return window_tar(root, true); },
                             [&] { return as_usage(window_tar(root, false)); });
      print("2. the bar's cost, " + std::to_string(small) + " small files", "window, bar shown", "window, bar off",
            bar, 1.01);
      print_own(bar);
    }
    shell("rm -rf " + shell_quote(root));
  }

  if (big_mb > 0) {
    const std::string dir = work + "/big";
    mkdir(dir.c_str(), 0755);
    const std::string random = dir + "/random.bin";
    auto t0 = Clock::now();
    make_big_file(random, big_mb << 20, false);
    std::printf("made %lld MB of random bytes (%.1f s)\n", big_mb, seconds_since(t0));
    if (wanted('2')) {
      Compared bar = compare(pairs, [&] { return window_file(random, true); },
                             [&] { return as_usage(window_file(random, false)); });
      print("2. the bar's cost, " + std::to_string(big_mb) + " MB", "window, bar shown", "window, bar off", bar, 1.01);
      print_own(bar);
    }
    if (wanted('3')) {
    Compared vs_gpgtar =
        compare(pairs, [&] { return window_file(random, true); }, [&] { return gpgtar_run(dir, "random.bin"); });
    print("3. " + std::to_string(big_mb) + " MB incompressible / gpgtar --encrypt", "window (sampled: no compression)",
          "gpgtar --encrypt", vs_gpgtar, 0.15);
    Compared vs_pipe = compare(pairs, [&] { return window_file(random, true); }, [&] { return pipe_run(random); });
    print("3. " + std::to_string(big_mb) + " MB incompressible / gpg -e pipe", "window (sampled: no compression)",
          "gpg -e < file > out", vs_pipe, 0.15);
    }
    unlink(random.c_str());

    // Text: the sampled decision keeps compression; against forcing it.
    const std::string text = dir + "/text.txt";
    if (wanted('4')) {
    make_big_file(text, (big_mb << 20) / 4, true);
    long long sampled_size = 0, forced_size = 0;
    Compared txt = compare(
        pairs,
        [&] {
          zelkorw_set_compression(h, ZK_COMPRESS_SAMPLE);
          EngineRun r = window_file(text, true);
          sampled_size = file_size(out);
          return r;
        },
        [&] {
          zelkorw_set_compression(h, ZK_COMPRESS_ALWAYS);
          EngineRun r = window_file(text, true);
          forced_size = file_size(out);
          zelkorw_set_compression(h, ZK_COMPRESS_SAMPLE);
          return r.use;
        });
    print("4. " + std::to_string(big_mb / 4) + " MB compressible text", "window, sampled", "window, always compressed",
          txt, 1.0, false);
    std::printf("  sizes: sampled %lld bytes, always compressed %lld bytes, ratio %.4f (goal within 2%%)\n",
                sampled_size, forced_size, static_cast<double>(sampled_size) / static_cast<double>(forced_size));
    }
    shell("rm -rf " + shell_quote(dir));
  }

  if (photos > 0 && wanted('3')) {
    const std::string root = work + "/photos";
    auto t0 = Clock::now();
    make_photos(root, photos);
    std::printf("made %d photos, %.0f MB (%.1f s)\n", photos,
                static_cast<double>(std::atoll(shell_out("du -sb " + shell_quote(root) + " | cut -f1").c_str())) /
                    1048576.0,
                seconds_since(t0));
    Compared vs_gpgtar = compare(pairs, [&] { return window_tar(root, true); }, [&] { return gpgtar_run(root, "."); });
    print("3. folder of photos / gpgtar --encrypt", "window (sampled)", "gpgtar --encrypt", vs_gpgtar, 0.15);
    Compared vs_pipe = compare(pairs, [&] { return window_tar(root, true); }, [&] { return tar_pipe_run(root, ""); });
    print("3. folder of photos / bsdtar | gpg -e", "window (sampled)", "bsdtar | gpg -e", vs_pipe, 0.15);
    // What is left once compression is off: the same pipe without it.
    Compared vs_plain = compare(pairs, [&] { return window_tar(root, true); },
                                [&] { return tar_pipe_run(root, " --compress-algo none"); });
    print("3. folder of photos / bsdtar | gpg -e --compress-algo none", "window (sampled)",
          "bsdtar | gpg -e -z none", vs_plain, 1.0, false);
    shell("rm -rf " + shell_quote(root));
  }

  if (sevenzip_mb > 0 && wanted('5') && !sevenzip.empty()) {
    const std::string root = work + "/sevenzip", archive = work + "/out.7z", plain = work + "/plain.7z";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/docs").c_str(), 0755);
    auto t0 = Clock::now();
    for (unsigned i = 0; i < 64; ++i)
      make_big_file(root + "/docs/report" + std::to_string(i) + ".txt", (sevenzip_mb << 20) / 64, true, i + 1);
    std::printf("made %lld MB of text in 64 files of their own content (%.1f s)\n", sevenzip_mb, seconds_since(t0));
    stringlist *docs = nullptr;
    stringlist_create(&docs);
    stringlist_add_node(docs, "docs");
    static const char kPassword[] = "bench-pass";
    auto window_7z = [&](bool bar) {
      unlink(archive.c_str());
      return run_engine(ZK_PM_7ZENCRYPT, bar, [&] {
        return zelkorw_7zencrypt(h, nullptr, root.c_str(), docs, archive.c_str(), kPassword, 2);
      });
    };
    // The engine's switches: the password on standard input, no
    // percentage.
    auto shell_7z = [&] {
      unlink(plain.c_str());
      return run_shell("cd " + shell_quote(root) + " && printf '%s\\n' " + kPassword + " | " + shell_quote(sevenzip) +
                       " a -t7z " + shell_quote(plain) + " -r- -p -spd -- docs >/dev/null 2>&1");
    };
    Compared bar = compare(pairs, [&] { return window_7z(true); }, [&] { return as_usage(window_7z(false)); });
    print("5. the bar's cost, 7z of " + std::to_string(sevenzip_mb) + " MB in 64 files", "window, bar shown",
          "window, bar off", bar, 1.01);
    print_own(bar);
    Compared vs_shell = compare(pairs, [&] { return window_7z(true); }, shell_7z);
    print("5. 7z of " + std::to_string(sevenzip_mb) + " MB in 64 files / 7za in a shell", "window (bar shown)",
          "7za a -t7z -p", vs_shell, 1.03);
    std::printf("  archive: window %lld bytes, shell %lld bytes, of %lld bytes of text\n", file_size(archive),
                file_size(plain), static_cast<long long>(sevenzip_mb << 20) / 64 * 64);
    stringlist_release(&docs);
    shell("rm -rf " + shell_quote(root) + " " + shell_quote(archive) + " " + shell_quote(plain));
  }

  stringlist_release(&dot);
  stringlist_release(&recipients);
  zelkorw_release(&h);
  shell(shell_quote(find_program("gpgconf")) + " --homedir " + shell_quote(home) + " --kill gpg-agent");
  if (own_work) shell("rm -rf " + shell_quote(work));
  return 0;
}
