// Temporary folders and small file helpers for tests.
#ifndef ZK_TESTS_SUPPORT_TEMP_DIR_H
#define ZK_TESTS_SUPPORT_TEMP_DIR_H

#include <string>
#include <string_view>

namespace zk::test {

// The folder temporary folders go into: $TMPDIR when it is an absolute,
// existing and short path (GnuPG's agent socket must fit in 107 bytes),
// else /tmp.
std::string temp_base();

// A fresh folder (mode 0700) named "<base>/<prefix>XXXXXX"; the destructor
// removes it with everything in it.  Throws std::runtime_error when the
// folder cannot be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zk-");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  // path() + "/" + name; makes nothing.
  std::string file(std::string_view name) const;
  // Writes content to path() + "/" + name and returns that path.
  std::string write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

// Whole-file read and write; throw std::runtime_error on failure.
std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view content);
bool file_exists(const std::string &path);

}  // namespace zk::test

#endif
