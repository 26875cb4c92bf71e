// User-ID rules: validators for the parts of a new user ID and splitters
// that take an existing one apart.  Pure string functions: they trace
// nothing, because a user ID that does not split is an ordinary answer
// (the key export simply proposes no file name).
//
// Every scan steps over whole characters of the engine's code page.  The
// delimiters "(", ")", "<", ">" and the blank never occur as a trail byte
// of Shift_JIS or UTF-8, but "@" (0x40) does in Shift_JIS ("ァ" is 0x83
// 0x40), so the address checks must not look at trail bytes.
#include "zelkorw/zelkor_userid.h"

#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace {

// Calls fn(character) for each character of s, stopping early when fn
// returns false.  A character is the view of its bytes.
template <typename Fn>
void for_each_char(const char *s, Fn fn) {
  while (*s) {
    int n = zk::char_len(s);
    if (n <= 0) n = 1;
    if (!fn(std::string_view(s, static_cast<size_t>(n)))) return;
    s += n;
  }
}

bool is_single(std::string_view ch, char c) { return ch.size() == 1 && ch[0] == c; }

// The first single-byte character of s that is one of set, or null.
const char *find_char(const char *s, const char *set) {
  const char *found = nullptr;
  for_each_char(s, [&](std::string_view ch) {
    if (ch.size() == 1 && std::strchr(set, ch[0])) {
      found = ch.data();
      return false;
    }
    return true;
  });
  return found;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Stores len bytes from part into out (size > 0).  A negative len is a
// part that holds only blanks: its end lies before its start once the
// blanks on both sides are skipped.  A part that does not fit is cut at
// the last whole character that does.
HRESULT copy_part(char *out, int32_t size, const char *part, long len) {
  if (len < 0) return ZK_E_INVALIDARG;
  if (len < size) {
    std::memcpy(out, part, static_cast<size_t>(len));
    out[len] = '\0';
    return 0;
  }
  long used = 0;
  while (used < len) {
    int n = zk::char_len(part + used);
    if (n <= 0) n = 1;
    if (used + n > size - 1 || used + n > len) break;
    used += n;
  }
  std::memcpy(out, part, static_cast<size_t>(used));
  out[used] = '\0';
  return ZK_E_INSUFFICIENT_BUFFER;
}

// The part between the delimiter at open and the next close, without the
// blanks after open and before close; no close: ZK_E_INVALID_DATA.
HRESULT split_between(const char *open, char close, char *out, int32_t size) {
  const char *start = open + 1;
  while (*start == ' ') ++start;
  const char set[2] = {close, '\0'};
  const char *end = find_char(start, set);
  if (!end) return ZK_E_INVALID_DATA;
  const char *stop = end;
  while (stop > open + 1 && stop[-1] == ' ') --stop;
  return copy_part(out, size, start, stop - start);
}

}  // namespace

extern "C" {

ZK_API int ValidateNameForGpg(const char *name) {
  if (!name || std::strlen(name) < 5) return 1;
  if (name[0] >= '0' && name[0] <= '9') return 2;
  return find_char(name, "()<>") ? 2 : 0;
}

ZK_API int ValidateEmailForGpg(const char *email) {
  if (!email || !*email || email[0] == '@') return 1;

  std::string_view last;
  bool double_dot = false;
  int ats = 0;
  bool prev_dot = false;
  for_each_char(email, [&](std::string_view ch) {
    bool dot = is_single(ch, '.');
    if (dot && prev_dot) double_dot = true;
    if (is_single(ch, '@')) ++ats;
    prev_dot = dot;
    last = ch;
    return true;
  });
  if (is_single(last, '@') || is_single(last, '.')) return 1;
  if (double_dot) return 1;
  if (ats != 1) return 1;

  int verdict = 0;
  for_each_char(email, [&](std::string_view ch) {
    auto c = static_cast<unsigned char>(ch[0]);
    if (c >= 0x80) {
      verdict = 2;
    } else if (!is_ascii_alnum(c) && !std::strchr("@.+-_", c)) {
      verdict = 1;
    }
    return verdict == 0;
  });
  return verdict;
}

ZK_API int ValidateCommentForGpg(const char *comment) {
  if (!comment) return 0;
  return find_char(comment, "()") ? 2 : 0;
}

ZK_API HRESULT GetNameFromGpgId(const char *userid, char *out, int32_t size) {
  if (!out || size <= 0) return ZK_E_INVALIDARG;
  out[0] = '\0';
  if (!userid) return 0;
  const char *delim = find_char(userid, "(<");
  if (!delim) return 0;
  const char *start = userid;
  while (start < delim && *start == ' ') ++start;
  if (start == delim) return ZK_E_INVALID_DATA;
  const char *stop = delim;
  while (stop > start && stop[-1] == ' ') --stop;
  return copy_part(out, size, start, stop - start);
}

ZK_API HRESULT GetEmailFromGpgId(const char *userid, char *out, int32_t size) {
  if (!out || size <= 0) return ZK_E_INVALIDARG;
  out[0] = '\0';
  if (!userid) return ZK_E_INVALID_DATA;
  if (const char *open = find_char(userid, "<")) return split_between(open, '>', out, size);
  const char *start = userid;
  while (*start == ' ') ++start;
  const char *stop = start + std::strlen(start);
  while (stop > start && stop[-1] == ' ') --stop;
  if (stop == start) return ZK_E_INVALID_DATA;
  return copy_part(out, size, start, stop - start);
}

ZK_API HRESULT GetCommentFromGpgId(const char *userid, char *out, int32_t size) {
  if (!out || size <= 0) return ZK_E_INVALIDARG;
  out[0] = '\0';
  if (!userid) return 0;
  const char *open = find_char(userid, "(");
  if (!open) return 0;
  return split_between(open, ')', out, size);
}

}  // extern "C"
