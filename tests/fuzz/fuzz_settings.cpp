// The settings file under arbitrary content: reading never fails hard,
// and a write that reports success reads back as written while every
// other key of the section keeps its value.
//
// Input: one byte of lengths (section, key, other key, value, each 0-3
// plus 1), the names and the value, then the file's content.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "appcommon/profile.h"

namespace {

std::string scratch_file() {
  const char *tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp == '/' ? tmp : "/tmp";
  return dir + "/zk-fuzz-settings-" + std::to_string(::getpid()) + ".ini";
}

void write_content(const std::string &path, std::string_view content) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
  ::close(fd);
}

bool has_blank_edge_or_quotes(std::string_view v) {
  if (v.empty()) return true;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  if (blank(v.front()) || blank(v.back())) return true;
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const unsigned char lens = data[0];
  std::size_t pos = 1;
  auto take = [&](std::size_t n) {
    std::string out;
    if (pos + n <= size) out.assign(reinterpret_cast<const char *>(data) + pos, n);
    pos += n;
    return out;
  };
  const std::string section = take((lens & 3) + 1), key = take(((lens >> 2) & 3) + 1),
                    other = take(((lens >> 4) & 3) + 1), value = take(((lens >> 6) & 3) + 1);
  if (pos > size) return 0;
  // Names and values come from C strings: no NUL inside.
  for (const std::string *s : {&section, &key, &other, &value})
    if (s->find('\0') != std::string::npos) return 0;
  const std::string_view content(reinterpret_cast<const char *>(data) + pos, size - pos);

  static const std::string path = scratch_file();
  write_content(path, content);
  (void)zk::app::read_int(path, section, key, 7);
  const std::optional<std::string> other_before = zk::app::read_string(path, section, other, "<none>");
  if (zk::app::write_string(path, section, key, value)) {
    if (!has_blank_edge_or_quotes(value) && value.find_first_of("\r\n") == std::string::npos) {
      std::optional<std::string> back = zk::app::read_string(path, section, key, "<none>");
      if (value.size() < zk::app::kMaxPath && back != value) __builtin_trap();  // not read back as written
    }
    if (!same_name(other, key) && zk::app::read_string(path, section, other, "<none>") != other_before)
      __builtin_trap();  // another key changed
  }
  ::unlink(path.c_str());
  return 0;
}
