/*
 * Gives a test its own folder below a checked base and deletes the whole tree when the owning
 * object goes, with helpers that read and write whole files. The constructor takes its base from
 * temp_base and keeps the name that mkdtemp made; file and write build their paths from it.
 * Failures to create, read or write throw, while the destructor drops its errors.
 */
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zk::test {

namespace {

// Room left for "/zk-XXXXXX/S.gpg-agent.extra" below the 107-byte limit.
constexpr size_t kMaxBaseLength = 64;

}  // namespace

std::string temp_base() {
  const char *env = std::getenv("TMPDIR");
  // The length is taken before trailing slashes are cut, so they count towards the limit.
  if (env != nullptr && env[0] == '/' && std::strlen(env) <= kMaxBaseLength) {
    struct stat st;
    if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
      // "/var/tmp//" becomes "/var/tmp"; the size test keeps "/" itself from becoming empty.
      std::string base = env;
      while (base.size() > 1 && base.back() == '/') base.pop_back();
      return base;
    }
  }
  return "/tmp";
}

TempDir::TempDir(std::string_view prefix) {
  std::string templ = temp_base() + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + templ + ": " + std::strerror(errno));
  }
  path_ = buf.data();
  ::chmod(path_.c_str(), 0700);
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may leave a folder without write permission behind.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are added before increment descends into the folder. A link is passed over
    // because permissions follows it and would change a folder outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view content) const {
  std::string p = file(name);
  write_file(p, content);
  return p;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing first flushes the buffer, so a late write error still shows in the stream state.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace zk::test
