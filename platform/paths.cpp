// The kernel's view of a path, and the local paths of a URI list.
#include "platform/paths.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace zk {
namespace {

// Turns path text into the absolute path the kernel would reach, and pulls the local paths out of
// a URI list. kernel_path splits its input into components and collects them again, asking the
// file system about the collected prefix only when a ".." follows it. file_uri_paths works on text
// alone: it cuts lines, filters by scheme and host, and decodes escapes last. Neither calls the
// other, so listed paths come back with "." and ".." still in them.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    // Dropping empty parts absorbs leading, doubled and trailing slashes: "/a//./b/" gives "a" and
    // "b". A ".." is kept for kernel_path to resolve.
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = j + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) out += "/" + p;
  return out.empty() ? std::string("/") : out;
}

bool is_link(const std::string &path) {
  // lstat describes the link itself, where stat would follow it. A path that cannot be examined
  // counts as no link.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only s is folded, so lead must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view lead) {
  if (s.size() < lead.size()) return false;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lead[i]) return false;
  }
  return true;
}

// The percent-decoded bytes of text; false for a bad escape or a NUL.
bool percent_decoded(std::string_view text, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so "%00" is refused as well as a raw NUL.
    if (c == '\0') return false;
    out += c;
  }
  return true;
}

}  // namespace

std::string kernel_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return {};
  std::vector<std::string> parts;
  std::vector<std::string> rest = components(path);
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const std::string &part = rest[k];
    if (part != "..") {
      parts.push_back(part);
      continue;
    }
    if (parts.empty()) continue;  // the parent of "/" is "/"
    const std::string prefix = joined(parts);
    if (!is_link(prefix)) {
      parts.pop_back();  // a real folder's parent is the text before it
      continue;
    }
    char *real = ::realpath(prefix.c_str(), nullptr);
    if (!real) {
      // The link leads nowhere: the kernel would fail here, and so shall the path.
      for (; k < rest.size(); ++k) parts.push_back(rest[k]);
      break;
    }
    // realpath leaves no links in its result, so it replaces the whole prefix: a link to
    // "/real/deep" leaves "real" after the pop. A link to "/" leaves nothing to pop.
    parts = components(real);
    ::free(real);
    if (!parts.empty()) parts.pop_back();
  }
  return joined(parts);
}

std::vector<std::string> file_uri_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  std::size_t pos = 0;
  while (pos < uri_list.size()) {
    std::size_t end = uri_list.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = uri_list.size();
    std::string_view line = uri_list.substr(pos, end - pos);
    // Steps over one character, so CRLF yields an extra empty line, which is skipped below.
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || !starts_with_nocase(line, "file:")) continue;
    std::string_view rest = line.substr(5);
    if (rest.substr(0, 2) == "//") {
      rest.remove_prefix(2);
      std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos) continue;
      std::string_view host = rest.substr(0, slash);
      if (!host.empty() && !starts_with_nocase(host, "localhost")) continue;
      // The test above matches only a prefix; the length of "localhost", 9, rules out longer
      // hosts.
      if (!host.empty() && host.size() != 9) continue;
      rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') continue;
    // Cut before decoding, so an escaped "%23" or "%3F" stays in the name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string bytes;
    if (!percent_decoded(rest, bytes)) continue;
    paths.push_back(std::move(bytes));
  }
  return paths;
}

}  // namespace zk
