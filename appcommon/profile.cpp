// Reading and writing the private-profile file.
#include "appcommon/profile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fd.h"

namespace zk::app {
namespace {

// Treats the file as text cut into classified lines. Reading and writing both go through split()
// and find(), so they agree on which line a name means. Each read loads the file afresh and keeps
// nothing. A write splices the new value in at byte offsets, which leaves comments, order and
// other lines as they were, then fills a temporary file beside the target and renames it over the
// target, so a reader finds the old content or the new, not a mixture.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  // The views need not be terminated, so the sizes are compared first and then bound the
  // comparison.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One line of the file: where it starts, where its text ends (before the
// line end) and where the next line starts.  A line ends in LF, CR LF or
// a lone CR, or at the end of the file; the reader and the writer split
// alike, so what is written reads back as written.
struct Line {
  std::size_t begin = 0, text_end = 0, end = 0;
  enum Kind { kBlank, kComment, kSection, kKey } kind = kBlank;
  std::string_view name;   // the section's or the key's name
  std::size_t equals = std::string::npos;  // offset of a key line's "=", npos when it has none
  bool ended() const { return end > text_end; }  // it has a line end
};

// Where the first line starts: after a UTF-8 byte-order mark.
std::size_t first_line(const std::string &text) { return text.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0; }

// The line starting at pos (< text.size()).
Line line_at(const std::string &text, std::size_t pos) {
  Line line;
  line.begin = pos;
  std::size_t brk = text.find_first_of("\r\n", pos);
  if (brk == std::string::npos) {
    line.text_end = line.end = text.size();
  } else {
    line.text_end = brk;
    line.end = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? brk + 2 : brk + 1;
  }
  std::string_view body = trim(std::string_view(text).substr(pos, line.text_end - pos));
  if (body.empty()) {
    line.kind = Line::kBlank;
  } else if (body.front() == ';') {
    line.kind = Line::kComment;
  } else if (body.front() == '[') {
    line.kind = Line::kSection;
    std::string_view inner = body.substr(1);
    std::size_t close = inner.find(']');
    line.name = trim(close == std::string_view::npos ? inner : inner.substr(0, close));
  } else {
    line.kind = Line::kKey;
    std::size_t eq = body.find('=');
    line.name = trim(eq == std::string_view::npos ? body : body.substr(0, eq));
    if (eq != std::string_view::npos) line.equals = static_cast<std::size_t>(body.data() - text.data()) + eq;
  }
  return line;
}

// Where section and key stand in the text: the section's header, the
// key's line and the last key line of the section (the header when it has
// none), each found or not; and the first line end of the file ("" when
// it has none).  One pass over the lines, none of them kept.
struct Place {
  std::optional<Line> section, key, last;
  std::string_view eol;
};

Place find(const std::string &text, std::string_view section, std::string_view key) {
  Place place;
  bool inside = false;
  for (std::size_t pos = first_line(text); pos < text.size();) {
    Line line = line_at(text, pos);
    if (place.eol.empty() && line.ended())
      place.eol = std::string_view(text).substr(line.text_end, line.end - line.text_end);
    if (line.kind == Line::kSection) {
      if (place.section) break;  // the section ends at the next header
      inside = same_name(line.name, section);
      if (inside) place.section = place.last = line;
    } else if (inside && line.kind == Line::kKey) {
      place.last = line;
      if (!place.key && same_name(line.name, key)) place.key = line;
    }
    pos = line.end;
  }
  return place;
}

// The largest settings file read: a larger one is refused whole, never cut.
constexpr off_t kMaxFileSize = 1 << 20;

std::mutex g_log_mutex;
std::string g_log_path;

// Appends a line about a refused settings file to the log, when one is set.
void log_refusal(const std::string &file, const char *why) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_path.empty()) return;
  UniqueFd log(::open(g_log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!log.valid()) return;
  const std::string line = "Settings file " + file + " " + why + "; its defaults are used\n";
  write_all(log.get(), line.data(), line.size());
}

// The whole content of a regular file of at most kMaxFileSize bytes, read
// in one pass; false when there is none to read.  The open never waits:
// a FIFO or a device is refused without blocking (and logged), as is a
// file over the bound.
bool read_whole(const std::string &file, std::string &out) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    log_refusal(file, "is not a regular file");
    errno = EINVAL;
    return false;
  }
  if (st.st_size > kMaxFileSize) {
    log_refusal(file, "is larger than 1 MiB");
    errno = EFBIG;
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > static_cast<std::size_t>(kMaxFileSize)) {  // it grew while being read
      log_refusal(file, "is larger than 1 MiB");
      errno = EFBIG;
      return false;
    }
  }
}

// The value of key, trimmed and unquoted; empty when missing.
std::string lookup(const std::string &file, std::string_view section, std::string_view key) {
  std::string text;
  if (!read_whole(file, text)) return {};
  Place place = find(text, section, key);
  if (!place.key) return {};
  const Line &line = *place.key;
  if (line.equals == std::string::npos) return {};
  std::string_view value = trim(std::string_view(text).substr(line.equals + 1, line.text_end - line.equals - 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Reads as far as the digits go: "12abc" gives 12, "0x1F" 31, "0b101" 5, and text without digits
// 0. A leading zero alone does not mean octal, so "010" is 10.
int parse_int(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  bool minus = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
  unsigned base = 10;
  if (i + 1 < s.size() && s[i] == '0') {
    char p = s[i + 1];
    if (p == 'x') base = 16;
    else if (p == 'o') base = 8;
    else if (p == 'b') base = 2;
    if (base != 10) i += 2;
  }
  // Unsigned arithmetic wraps without undefined behaviour: 4294967295 comes out as -1, the same as
  // "-1".
  uint32_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    if (digit >= base) break;
    value = value * base + digit;
  }
  if (minus) value = 0u - value;
  return static_cast<int>(value);
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The new content of a file whose content is text.  A line added takes
// the file's first line end (LF for a file without one).
std::string rewrite(const std::string &text, std::string_view section, std::string_view key, std::string_view value) {
  Place place = find(text, section, key);
  std::string eol = place.eol.empty() ? "\n" : std::string(place.eol);
  std::string entry = std::string(key) + "=" + std::string(value);
  std::string out;
  if (place.key) {
    const Line &line = *place.key;
    if (line.equals != std::string::npos) {
      out.append(text, 0, line.equals + 1);
    } else {
      out.append(text, 0, line.begin);
      std::size_t indent = line.begin;
      while (indent < line.text_end && is_blank(text[indent])) ++indent;
      out.append(text, line.begin, indent - line.begin);
      out.append(std::string(key) + "=");
    }
    out.append(value);
    out.append(text, line.text_end, std::string::npos);
    return out;
  }
  if (place.section) {
    const Line &after = *place.last;
    out.append(text, 0, after.end);
    if (!after.ended()) out.append(eol);  // the last line had no line end
    out.append(entry + eol);
    out.append(text, after.end, std::string::npos);
    return out;
  }
  out = text;
  if (!out.empty() && out.back() != '\n' && out.back() != '\r' && out != kBom) out.append(eol);
  out.append("[" + std::string(section) + "]" + eol + entry + eol);
  return out;
}

}  // namespace

void set_settings_log(const std::string &path) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_path = path;
}

int read_int(const std::string &file, std::string_view section, std::string_view key, int def) {
  std::string value = lookup(file, section, key);
  // def stands in for a missing or empty value; a value that is present but not numeric gives 0.
  return value.empty() ? def : parse_int(value);
}

std::optional<std::string> read_string(const std::string &file, std::string_view section, std::string_view key,
                                       std::string_view def) {
  std::string value = lookup(file, section, key);
  if (value.empty()) value = def;
  // The limit covers def as well, and ">=" keeps a byte for a terminator, so 259 bytes is the
  // longest result.
  if (value.size() >= kMaxPath) return std::nullopt;
  return value;
}

bool write_string(const std::string &file, std::string_view section, std::string_view key, std::string_view value) {
  // Only names the reader finds again: a key that would read as a section
  // header or a comment, or a name with blanks at its ends, is refused.
  if (file.empty() || section.empty() || key.empty() || has_line_break(section) || has_line_break(key) ||
      has_line_break(value) || trim(key) != key || key.find('=') != std::string_view::npos ||
      key.front() == '[' || key.front() == ';' || trim(section) != section ||
      section.find(']') != std::string_view::npos) {
    errno = EINVAL;
    return false;
  }
  std::string target = file;
  struct stat st {};
  bool exists = ::lstat(file.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char *real = ::realpath(file.c_str(), nullptr);
    if (!real) return false;
    target = real;
    std::free(real);
    if (::stat(target.c_str(), &st) != 0) return false;
  } else if (!exists && errno != ENOENT) {
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  std::string text;
  if (exists && !read_whole(target, text)) return false;
  std::string content = rewrite(text, section, key, value);

  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "/." + base + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
  bool ok = ::fchmod(fd.get(), mode) == 0;
  if (ok && exists) {
    struct stat now {};
    if (::fstat(fd.get(), &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid)) {
      // Only a privileged writer can give the file back to its owner;
      // anyone else leaves it with their own.
      if (::fchown(fd.get(), st.st_uid, st.st_gid) == 0) ok = ::fchmod(fd.get(), mode) == 0;
    }
  }
  ok = ok && write_all(fd.get(), content.data(), content.size()) && ::fsync(fd.get()) == 0;
  int saved = errno;
  int closed = ::close(fd.release());
  if (ok && closed != 0) ok = false, saved = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace zk::app
