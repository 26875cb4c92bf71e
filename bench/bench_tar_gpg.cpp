// bsdtar piped into gpg through the job builders, against the same two
// programs joined by a shell pipe, on a folder of many small files.
//
//   bench_tar_gpg [folder-MB] [files] [pairs]   (defaults: 320 MB, 4000 files, 5 pairs)
//
// The shell keeps bsdtar's verbose lines in a file, as the engine reads
// them.  The folder is made in a new work folder in $TMPDIR (else /tmp).  One
// warm-up of each side, then pairs in alternating order; prints the
// medians of both wall times and CPU times, their ratios, and the engine's
// memory: the growth of this process's resident set over a baseline taken
// before each engine run, after the folder is made (its peak during the
// run; the children are not counted).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "zelkorw.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"

namespace {

void make_tree(const std::string &root, size_t total_mb, int files) {
  mkdir(root.c_str(), 0700);
  std::vector<char> block(size_t(total_mb) * 1024 * 1024 / size_t(files));
  std::mt19937 rng(7);
  for (char &c : block) c = static_cast<char>(rng() & 0x3F) + ' ';  // compresses a little
  for (int i = 0; i < files; ++i) {
    std::string dir = root + "/d" + std::to_string(i / 200);
    mkdir(dir.c_str(), 0700);
    std::string path = dir + "/file" + std::to_string(i) + ".txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    block[0] = static_cast<char>('A' + i % 26);
    if (write(fd, block.data(), block.size()) < 0) std::perror("write");
    close(fd);
  }
}

using zk::bench::shell_quote;

// The arguments of a job's command line as a shell word list, without the
// descriptors only the engine hands over.
std::string shell_words(const char *cmdline, std::vector<std::string> drop_prefixes) {
  int argc = 0;
  char **argv = cmdez_split_cmdline(cmdline, &argc);
  std::string out;
  for (int i = 0; i < argc; ++i) {
    bool drop = false;
    for (const std::string &p : drop_prefixes)
      if (std::strncmp(argv[i], p.c_str(), p.size()) == 0) drop = true;
    if (!drop) out += shell_quote(argv[i]) + " ";
    util_free(argv[i]);
  }
  util_free(argv);
  return out;
}

void run_engine(const std::string &gpg, const std::string &home, const std::string &root,
                const std::string &out, std::string *tar_line, std::string *gpg_line,
                long *lines) {
  HANDLE data_r = -1, data_w = -1, err_r = -1, err_w = -1, file = -1;
  util_create_read_pipe(&data_r, &data_w);
  util_create_read_pipe(&err_r, &err_w);
  stringlist *names = nullptr;
  stringlist_create(&names);
  stringlist_add_node(names, ".");
  zelkor_cmd *tar = nullptr;
  if (zelkor_tar_create("bsdtar", 0, root.c_str(), names, data_w, err_w, &tar) != 0) std::exit(1);
  CloseHandleClean(&data_w);
  CloseHandleClean(&err_w);
  zelkor_open_file_inherit_write(&file, out.c_str());
  zelkor_gpg *job = nullptr;
  if (zelkor_gpg_create_encrypt(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, nullptr, "bench-pass", 0,
                                0, "bench.tar", data_r, file, -1, &job) != 0)
    std::exit(1);
  CloseHandleClean(&data_r);
  CloseHandleClean(&file);
  ReadFileBuff *reader = nullptr;
  CreateReadFileBuff(&reader, err_r);
  char line[1024];
  *lines = 0;
  while (!fEofFileLine(reader))
    if (ReadFileLine(reader, line, sizeof line) == 0 && line[0]) ++*lines;
  DetatchReadFileLine(reader);
  ReleaseReadFileBuff(&reader);
  CloseHandleClean(&err_r);
  zelkor_cmd_finish(tar);
  zelkor_gpg_finish(job);
  if (zelkor_cmd_get_exitcode(tar) != 0 || zelkor_gpg_get_exitcode(job) != 0) {
    std::fprintf(stderr, "engine run failed: tar %u gpg %u\n", zelkor_cmd_get_exitcode(tar),
                 zelkor_gpg_get_exitcode(job));
    std::exit(1);
  }
  *tar_line = zelkor_cmd_get_cmdline(tar);
  *gpg_line = zelkor_gpg_get_cmdline(job);
  zelkor_cmd_release(&tar);
  zelkor_gpg_release(&job);
  stringlist_release(&names);
}

void run_shell(const std::string &script) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "shell run failed\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  using namespace zk::bench;
  size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 320;
  int files = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
  std::string base = make_work_folder("zk-bench");
  if (base.empty()) return std::perror("mkdtemp"), 1;
  std::string root = base + "/tree", home = base + "/home", out = base + "/out.gpg";
  mkdir(home.c_str(), 0700);
  make_tree(root, mb, files);
  std::printf("folder: %zu MB in %d files in %s; CPUs %s\n", mb, files, base.c_str(), cpus_allowed().c_str());

  std::string tar_line, gpg_line;
  long lines = 0;
  std::string pass = base + "/pass";
  FILE *pf = std::fopen(pass.c_str(), "w");
  std::fputs("bench-pass\n", pf);
  std::fclose(pf);
  // A first engine run gives the command lines the shell repeats.
  run_engine("gpg", home, root, out, &tar_line, &gpg_line, &lines);
  std::string script = "cd " + shell_quote(root) + " && " + shell_words(tar_line.c_str(), {}) +
                       "2>" + shell_quote(base + "/lines.txt") + " | " +
                       shell_words(gpg_line.c_str(), {"--status-fd", "--passphrase-fd"}) +
                       "--passphrase-file " + shell_quote(pass) + " > " + shell_quote(out);
  // The status and passphrase descriptors are the engine's own; the shell
  // variant reads the passphrase from a file instead.
  for (size_t i = 0; (i = script.find("'--status-fd' ", i)) != std::string::npos;) script.erase(i, 14);
  std::vector<double> peaks;
  Pairs<Usage> p = alternate<Usage>(
      pairs,
      [&] {
        long baseline = memory_baseline_kb();
        Usage u = measure([&] { run_engine("gpg", home, root, out, &tar_line, &gpg_line, &lines); });
        peaks.push_back(static_cast<double>(peak_kb() - baseline));
        return u;
      },
      [&] { return measure([&] { run_shell(script); }); }, [] {});
  std::vector<double> ew, sw, ec, sc;
  for (const Usage &u : p.engine) ew.push_back(u.wall), ec.push_back(u.cpu());
  for (const Usage &u : p.shell) sw.push_back(u.wall), sc.push_back(u.cpu_children);
  peaks.erase(peaks.begin());  // the warm-up
  std::printf("medians of %d alternating pairs after one warm-up each\n", pairs);
  std::printf("engine tar|gpg: %.3f s wall, %.3f s CPU (%ld verbose lines)\n", median(ew), median(ec), lines);
  std::printf("shell  tar|gpg: %.3f s wall, %.3f s CPU\n", median(sw), median(sc));
  std::printf("ratio engine/shell: wall %.3f (target <= 1.03), CPU %.3f\n", median(ew) / median(sw),
              median(ec) / median(sc));
  std::printf("engine memory: peak growth %.1f MB over its baseline (target < 20 MB)\n", median(peaks) / 1024.0);
  std::string cleanup = "gpgconf --homedir " + shell_quote(home) + " --kill gpg-agent 2>/dev/null; rm -rf " +
                        shell_quote(base);
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
