// The character-set table, the caller's names and the completeness check
// of an nkf conversion, decoded strictly with iconv.
#include "flows/text_charsets.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "zelkorw/platform.h"
#include "zelkorw/zelkorw_flows.h"

namespace zk::flows {

namespace {

constexpr CharsetRow kRows[] = {
    {ZK_CHARSET_UTF8, "UTF8", "UTF-8"},
    {ZK_CHARSET_UTF16, "UTF16", "UTF-16"},
    {ZK_CHARSET_SJIS, "SJIS", "Shift_JIS"},
    {ZK_CHARSET_EUCJP, "EUC-JP", "EUC-JP"},
    {ZK_CHARSET_JIS, "JIS", "ISO-2022-JP"},
    {ZK_CHARSET_FALLBACK, nullptr, "UTF-8"},
};

bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

bool any_of(const char *name, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (same(name, n)) return true;
  return false;
}

// The iconv names that read what nkf reads under an nkf name, widest
// first: nkf's Shift_JIS is Windows' CP932, its EUC-JP takes the same
// extensions, its ISO-2022-JP also reads JIS X 0201 kana and JIS X 0213.
std::initializer_list<const char *> iconv_names(const std::string &nkf) {
  static const std::initializer_list<const char *> sjis = {"CP932", "SHIFT_JIS"};
  static const std::initializer_list<const char *> euc = {"EUC-JP-MS", "EUC-JP"};
  static const std::initializer_list<const char *> jis = {"ISO-2022-JP-3", "ISO-2022-JP-2", "ISO-2022-JP"};
  if (same(nkf.c_str(), "Shift_JIS")) return sjis;
  if (same(nkf.c_str(), "EUC-JP")) return euc;
  if (same(nkf.c_str(), "ISO-2022-JP")) return jis;
  return {};
}

// Strict conversion of text from one iconv name to another; false when a
// byte does not belong to from (or the conversion cannot be opened).  The
// work buffer is wiped.
bool convert_strict(const char *from, const char *to, std::string_view text, SecretBuffer &out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buf[4096];
  char *src = const_cast<char *>(text.data());
  size_t left = text.size();
  bool ok = true;
  // The input, then one more call that ends a shift state.
  for (bool flush = false;;) {
    char *dst = buf;
    size_t room = sizeof buf;
    size_t r = flush ? iconv(cd, nullptr, nullptr, &dst, &room) : iconv(cd, &src, &left, &dst, &room);
    const int err = errno;
    if (!out.append(buf, static_cast<size_t>(dst - buf))) {
      ok = false;
      break;
    }
    if (r == static_cast<size_t>(-1)) {
      if (err == E2BIG) continue;
      ok = false;  // a byte outside the character set, or a cut sequence
      break;
    }
    if (flush) break;
    flush = true;
  }
  wipe_bytes(buf, sizeof buf);
  iconv_close(cd);
  return ok;
}

// Strict decoding into UTF-32LE under any of charset's iconv names.
bool decode_utf32(const std::string &charset, std::string_view text, SecretBuffer &out) {
  std::initializer_list<const char *> names = iconv_names(charset);
  if (names.size() == 0) return convert_strict(charset.c_str(), "UTF-32LE", text, out);
  for (const char *name : names) {
    out.clear();
    if (convert_strict(name, "UTF-32LE", text, out)) return true;
  }
  out.clear();
  return false;
}

// Characters of decoded UTF-32LE text, without line ends, byte-order
// marks and (with sound_marks false) half-width sound marks.
size_t count_characters(const SecretBuffer &utf32, bool sound_marks) {
  size_t n = 0;
  for (size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    uint32_t c;
    std::memcpy(&c, utf32.data() + i, 4);
    if (c == 0x0D || c == 0x0A || c == 0xFEFF) continue;
    if (!sound_marks && (c == 0xFF9E || c == 0xFF9F)) continue;
    ++n;
  }
  return n;
}

}  // namespace

const CharsetRow &charset_row(int id) {
  for (const CharsetRow &row : kRows)
    if (row.id == id) return row;
  return kRows[ZK_CHARSET_FALLBACK];
}

int shown_charset_rows() { return ZK_CHARSET_FALLBACK; }

std::string codepage_charset() {
  const char *cp = zelkorw_codepage();
  if (any_of(cp, {"UTF-8", "UTF8"})) return "UTF-8";
  if (any_of(cp, {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"})) return "Shift_JIS";
  if (any_of(cp, {"EUC-JP", "EUCJP"})) return "EUC-JP";
  return cp;
}

bool caller_charset(const char *name, std::string &nkf_name) {
  if (!name) return false;
  for (const CharsetRow &row : kRows) {
    if (row.shown && same(name, row.nkf)) {
      nkf_name = row.nkf;
      return true;
    }
  }
  if (same(name, zelkorw_codepage())) {
    nkf_name = codepage_charset();
    return true;
  }
  return false;
}

bool conversion_complete(const std::string &from, std::string_view in, const std::string &to,
                         std::string_view out) {
  SecretBuffer in32, out32;
  if (!decode_utf32(from, in, in32)) return false;
  if (!decode_utf32(to, out, out32)) return false;
  return count_characters(out32, true) >= count_characters(in32, false);
}

bool decode_to_utf8(const std::string &charset, std::string_view text, SecretBuffer &out) {
  std::initializer_list<const char *> names = iconv_names(charset);
  if (names.size() == 0) return convert_strict(charset.c_str(), "UTF-8", text, out);
  for (const char *name : names) {
    out.clear();
    if (convert_strict(name, "UTF-8", text, out)) return true;
  }
  out.clear();
  return false;
}

bool encode_from_utf8(const std::string &charset, std::string_view utf8, SecretBuffer &out) {
  std::initializer_list<const char *> names = iconv_names(charset);
  const char *to = names.size() == 0 ? charset.c_str() : *names.begin();
  out.clear();
  if (convert_strict("UTF-8", to, utf8, out)) return true;
  out.clear();
  return false;
}

}  // namespace zk::flows
