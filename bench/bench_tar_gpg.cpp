// bsdtar piped into gpg through the job builders, against the same two
// programs joined by a shell pipe, on a folder of many small files.
//
//   bench_tar_gpg [folder-MB] [files]     (defaults: 320 MB, 4000 files)
//
// Prints both wall times, their ratio and the peak resident memory of this
// process (the engine's own; the children are not counted).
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

#include "zelkorw.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"

namespace {

using Clock = std::chrono::steady_clock;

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

std::string shell_quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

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

double run_engine(const std::string &gpg, const std::string &home, const std::string &root,
                  const std::string &out, std::string *tar_line, std::string *gpg_line,
                  long *lines) {
  auto t0 = Clock::now();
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
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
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
  return secs;
}

double run_shell(const std::string &script) {
  auto t0 = Clock::now();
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
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 320;
  int files = argc > 2 ? std::atoi(argv[2]) : 4000;
  char tmpl[] = "/tmp/zk-bench-XXXXXX";
  std::string base = mkdtemp(tmpl);
  std::string root = base + "/tree", home = base + "/home", out = base + "/out.gpg";
  mkdir(home.c_str(), 0700);
  make_tree(root, mb, files);
  std::printf("folder: %zu MB in %d files\n", mb, files);

  std::string tar_line, gpg_line;
  long lines = 0;
  // One warm-up of each, then alternate runs; the best of three counts.
  double engine = 1e9, shell = 1e9;
  std::string pass = base + "/pass";
  FILE *pf = std::fopen(pass.c_str(), "w");
  std::fputs("bench-pass\n", pf);
  std::fclose(pf);
  run_engine("gpg", home, root, out, &tar_line, &gpg_line, &lines);
  std::string script = "cd " + shell_quote(root) + " && " + shell_words(tar_line.c_str(), {}) +
                       "2>/dev/null | " + shell_words(gpg_line.c_str(), {"--status-fd", "--passphrase-fd"}) +
                       "--passphrase-file " + shell_quote(pass) + " > " + shell_quote(out);
  // The status and passphrase descriptors are the engine's own; the shell
  // variant reads the passphrase from a file instead.
  for (size_t i = 0; (i = script.find("'--status-fd' ", i)) != std::string::npos;) script.erase(i, 14);
  run_shell(script);
  for (int round = 0; round < 3; ++round) {
    engine = std::min(engine, run_engine("gpg", home, root, out, &tar_line, &gpg_line, &lines));
    shell = std::min(shell, run_shell(script));
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("engine tar|gpg: %.3f s (%ld verbose lines)\n", engine, lines);
  std::printf("shell  tar|gpg: %.3f s\n", shell);
  std::printf("ratio engine/shell: %.3f (target <= 1.03)\n", engine / shell);
  std::printf("engine peak RSS: %.1f MB (target < 20 MB)\n", ru.ru_maxrss / 1024.0);
  std::string cleanup = "gpgconf --homedir " + shell_quote(home) + " --kill gpg-agent 2>/dev/null; rm -rf " +
                        shell_quote(base);
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
