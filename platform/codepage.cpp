// The ANSI code page of the engine: the locale's character set (UTF-8 when
// the program runs in the plain C locale), or the one forced by the test
// hook; multibyte stepping and iconv conversion.
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "platform/platform.h"
#include "zelkorw/platform.h"

namespace zk {
namespace {

// Steps through multibyte text one character at a time and converts between character sets with
// iconv, following the locale's charset or a forced one. A charset name is reduced to a Kind,
// which picks the stepping rule in char_len and is_lead_byte. The forced name and its kind are
// shared by all threads: stepping reads just the atomic kind, while codepage also takes the mutex
// to copy the name.
enum class Kind { Utf8, Sjis, Other };

std::mutex g_forced_mutex;
std::string g_forced;                 // guarded by g_forced_mutex
// Holds a Kind as an int; those start at 0, which leaves -1 free as the mark for no force.
std::atomic<int> g_forced_kind{-1};   // -1: not forced

Kind kind_of(const char *name) {
  if (!strcasecmp(name, "UTF-8") || !strcasecmp(name, "UTF8")) return Kind::Utf8;
  if (!strcasecmp(name, "SHIFT_JIS") || !strcasecmp(name, "SHIFT-JIS") || !strcasecmp(name, "SJIS") ||
      !strcasecmp(name, "CP932") || !strcasecmp(name, "WINDOWS-31J") || !strcasecmp(name, "MS_KANJI"))
    return Kind::Sjis;
  return Kind::Other;
}

const char *locale_codeset() {
  const char *cs = nl_langinfo(CODESET);
  // The plain C locale says ASCII; file names and texts here are UTF-8.
  if (!cs || !*cs || !strcmp(cs, "ANSI_X3.4-1968") || !strcmp(cs, "ASCII")) return "UTF-8";
  return cs;
}

Kind current_kind() {
  int forced = g_forced_kind.load(std::memory_order_acquire);
  if (forced >= 0) return static_cast<Kind>(forced);
  return kind_of(locale_codeset());
}

bool sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool sjis_trail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

int utf8_len(const unsigned char *p) {
  unsigned char c = p[0];
  int n;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 1;
  // A terminator is no continuation byte, so the loop stops there and never reads past the string:
  // E3 81 00 announces three bytes, fails at i = 2 and counts as a single byte.
  for (int i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

// iconv's name for a code page: Shift_JIS as Windows uses it is CP932.
std::string iconv_name(const std::string &cs) {
  if (kind_of(cs.c_str()) == Kind::Sjis) return "CP932";
  return cs;
}

}  // namespace

std::string codepage() {
  if (g_forced_kind.load(std::memory_order_acquire) >= 0) {
    std::lock_guard<std::mutex> lock(g_forced_mutex);
    // The force may have been lifted between the atomic read and the lock; an empty name then lets
    // the locale decide.
    if (!g_forced.empty()) return g_forced;
  }
  return locale_codeset();
}

int char_len(const char *s) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  if (!*p) return 0;
  if (*p < 0x80) return 1;
  switch (current_kind()) {
    case Kind::Utf8: return utf8_len(p);
    case Kind::Sjis: return sjis_lead(p[0]) && sjis_trail(p[1]) ? 2 : 1;
    case Kind::Other: {
      std::mbstate_t st{};
      // mbrlen reports a broken or cut sequence as (size_t)-1 or -2, both far above MB_LEN_MAX, so
      // these step one byte and a caller's loop keeps moving.
      size_t n = std::mbrlen(s, MB_LEN_MAX, &st);
      return n == 0 || n > MB_LEN_MAX ? 1 : static_cast<int>(n);
    }
  }
  return 1;
}

bool is_lead_byte(unsigned char c) {
  if (c < 0x80) return false;
  switch (current_kind()) {
    case Kind::Utf8: return c >= 0xC2 && c <= 0xF4;
    case Kind::Sjis: return sjis_lead(c);
    case Kind::Other: {
      char buf[2] = {static_cast<char>(c), 0};
      std::mbstate_t st{};
      // The result -2 means valid so far but incomplete, which is what marks a lead byte.
      return std::mbrlen(buf, 1, &st) == static_cast<size_t>(-2);
    }
  }
  return false;
}

bool convert(const char *from, const char *to, std::string_view in, std::string &out) {
  std::string f = iconv_name(from), t = iconv_name(to);
  iconv_t cd = iconv_open(t.c_str(), f.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool to_utf8 = kind_of(t.c_str()) == Kind::Utf8;
  const char *replacement = to_utf8 ? "\xEF\xBF\xBD" : "?";
  // The input must not be a view of out, which is emptied here before the input is read.
  out.clear();
  out.reserve(in.size() * 3 / 2 + 8);
  char *src = const_cast<char *>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char *dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      // The full buffer is already appended and iconv has advanced src and left, so the loop
      // resumes where it stopped.
      if (errno == E2BIG) continue;
      // Invalid or cut input: one replacement, then go on after the byte.
      out.append(replacement);
      // Each skipped byte gives its own mark: the bytes 41 FF 42, read as UTF-8 and written as
      // CP932, become A?B. Without this step iconv would stop at the same byte again and again.
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char *dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
  iconv_close(cd);
  return true;
}

}  // namespace zk

extern "C" {

ZK_API void zelkorw_force_codepage(const char *charset) {
  std::lock_guard<std::mutex> lock(zk::g_forced_mutex);
  if (!charset || !*charset) {
    zk::g_forced.clear();
    zk::g_forced_kind.store(-1, std::memory_order_release);
  } else {
    zk::g_forced = charset;
    zk::g_forced_kind.store(static_cast<int>(zk::kind_of(charset)), std::memory_order_release);
  }
}

ZK_API const char *zelkorw_codepage(void) {
  // One buffer per thread: the returned pointer holds until the same thread calls again.
  thread_local std::string name;
  name = zk::codepage();
  return name.c_str();
}

ZK_API int zelkorw_char_len(const char *s) { return zk::char_len(s); }
}
