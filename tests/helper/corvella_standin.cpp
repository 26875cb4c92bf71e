// corvella_standin: takes the main program's place beside a copy of
// libQuillon.so in the context-menu tests.  It records how it was started
// and ends: the file "Corvella.record" in its own folder gets
//
//   cwd <length>:<bytes>
//   arg <length>:<bytes>        (argv[0] first, then every argument)
//
// with the bytes raw, so a test compares them exactly.  The record is
// written beside it under a private name and renamed into place, so a
// reader never sees half of it.  Uses the C and C++ runtimes alone.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string own_folder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

void add(std::string &out, const char *key, const std::string &value) {
  out += key;
  out += ' ';
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

}  // namespace

int main(int argc, char **argv) {
  std::string record;
  char cwd[PATH_MAX];
  add(record, "cwd", getcwd(cwd, sizeof cwd) ? cwd : "");
  for (int i = 0; i < argc; ++i) add(record, "arg", argv[i]);

  std::string folder = own_folder();
  std::string part = folder + "/.Corvella.record." + std::to_string(getpid());
  FILE *f = std::fopen(part.c_str(), "wb");
  if (!f) return 3;
  bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(part.c_str(), (folder + "/Corvella.record").c_str()) != 0) return 3;
  return 0;
}
