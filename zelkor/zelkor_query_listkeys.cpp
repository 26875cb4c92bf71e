// The key listing and the own fingerprint, both read from gpg's colon
// listing ("--with-colons --fixed-list-mode").
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

using zk::query::kLineCap;

// The limits a user ID must keep to be listed: its UTF-16 form below 512
// code units, its form in the locale's character set below 1,024 bytes.
constexpr size_t kUidMaxUtf16 = 511;
constexpr size_t kUidMaxAnsi = 1023;
// A key entry holds at most this many bytes.
constexpr size_t kEntryMax = 1023;

bool starts_with(const char *line, const char *prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Length of the valid UTF-8 sequence at p (at most left bytes), or 0 when
// the byte at p does not start one.
size_t utf8_sequence(const unsigned char *p, size_t left) {
  unsigned char c = p[0];
  size_t n;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  else return 0;
  if (n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points above U+10FFFF.
  if (n == 3 && c == 0xE0 && p[1] < 0xA0) return 0;
  if (n == 3 && c == 0xED && p[1] >= 0xA0) return 0;
  if (n == 4 && c == 0xF0 && p[1] < 0x90) return 0;
  if (n == 4 && c == 0xF4 && p[1] >= 0x90) return 0;
  return n;
}

// UTF-16 code units of text read as UTF-8; every byte that starts no valid
// sequence stands for one replacement character.  *valid tells whether
// there was none.
size_t utf16_units(std::string_view text, bool *valid) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  size_t left = text.size(), units = 0;
  *valid = true;
  while (left > 0) {
    size_t n = utf8_sequence(p, left);
    if (n == 0) {
      *valid = false;
      n = 1;
    }
    units += n == 4 ? 2 : 1;
    p += n;
    left -= n;
  }
  return units;
}

// The user ID of a colon record in the locale's character set, or empty
// when it is too long to be listed.  False when memory is short.
bool uid_to_ansi(std::string_view utf8, const std::string &codepage, bool codepage_is_utf8,
                 std::string &out) {
  out.clear();
  bool valid;
  if (utf16_units(utf8, &valid) > kUidMaxUtf16) return true;
  try {
    if (valid && codepage_is_utf8) {
      out.assign(utf8);
    } else if (!zk::convert("UTF-8", codepage.c_str(), utf8, out)) {
      return false;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (out.size() > kUidMaxAnsi) out.clear();
  return true;
}

bool is_utf8_name(const std::string &cs) {
  return cs == "UTF-8" || cs == "utf-8" || cs == "UTF8" || cs == "utf8";
}

// Builds the key entries from the colon records, one line at a time.
class KeyListParser {
 public:
  explicit KeyListParser(stringlist *out)
      : out_(out), codepage_(zk::codepage()), utf8_(is_utf8_name(codepage_)) {}

  HRESULT line(const char *line, size_t len) {
    if (starts_with(line, "sec:") || starts_with(line, "pub:")) {
      HRESULT hr = flush();
      if (hr != 0) return hr;
      state_ = line[0] == 's' ? State::secret : State::publ;
      uid_taken_ = false;
      return 0;
    }
    if (starts_with(line, "fpr:")) return in_key() ? fingerprint(line) : 0;
    if (starts_with(line, "uid:")) return in_key() ? user_id(line, len) : 0;
    // A designated revoker is listed between the key and its fingerprint,
    // gpg 2 lists every secret key's keygrip right after it: neither may
    // hide the key or its user ID.
    if (starts_with(line, "rvk:") || starts_with(line, "grp:")) return 0;
    // Subkeys, trust records and everything else up to the next key.
    state_ = State::other;
    return 0;
  }

  // Appends the entry under construction, if any.
  HRESULT flush() {
    if (entry_.empty()) return 0;
    HRESULT hr = stringlist_add_node(out_, entry_.c_str());
    if (hr != 0) return ZK_TRACE(hr);
    entry_.clear();
    return 0;
  }

 private:
  enum class State { none, secret, publ, other };

  bool in_key() const { return state_ == State::secret || state_ == State::publ; }

  // Field 10 of the record into field_ (at most kLineCap - 1 bytes).
  HRESULT field10(const char *line) {
    HRESULT hr = sv_get(line, ':', 9, field_, kLineCap);
    if (hr != 0) return ZK_TRACE(hr);
    return 0;
  }

  HRESULT fingerprint(const char *line) {
    HRESULT hr = field10(line);
    if (hr != 0) return ZK_TRACE(hr);
    size_t n = std::strlen(field_);
    if (n + 1 > kEntryMax) return ZK_TRACE(ZK_E_INSUFFICIENT_BUFFER);
    try {
      entry_.assign(field_, n);
      entry_ += ':';
    } catch (const std::bad_alloc &) {
      return ZK_TRACE(ZK_E_OUTOFMEMORY);
    }
    return 0;
  }

  HRESULT user_id(const char *line, size_t len) {
    if (entry_.empty() || entry_.find(':') == std::string::npos) return ZK_TRACE(ZK_E_INVALID_DATA);
    if (uid_taken_) return 0;
    uid_taken_ = true;
    // A record as long as a whole piece of the reader was cut: its user
    // ID is too long to be listed.
    if (len >= static_cast<size_t>(kLineCap - 1)) return 0;
    HRESULT hr = field10(line);
    if (hr != 0) return ZK_TRACE(hr);
    if (!uid_to_ansi(field_, codepage_, utf8_, uid_)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
    if (entry_.size() + uid_.size() > kEntryMax) return ZK_TRACE(ZK_E_INSUFFICIENT_BUFFER);
    try {
      entry_ += uid_;
    } catch (const std::bad_alloc &) {
      return ZK_TRACE(ZK_E_OUTOFMEMORY);
    }
    return 0;
  }

  stringlist *out_;
  std::string codepage_;
  bool utf8_;
  State state_ = State::none;
  bool uid_taken_ = false;
  std::string entry_;
  std::string uid_;
  char field_[kLineCap];
};

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_listkeys(const char *gpg, const char *homedir, stringlist *secring,
                               stringlist *keyring, int no_default_keyring, int secret,
                               stringlist *out) {
  if (!out) return ZK_E_INVALID_FUNCTION;
  zk::CmdezPtr cmd;
  HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
  if (hr != 0) return ZK_TRACE(hr);
  if (no_default_keyring && (hr = zk::job::add_options(cmd.get(), {"--no-default-keyring"})) != 0)
    return ZK_TRACE(hr);
  hr = zk::job::add_options(cmd.get(), {secret ? "--list-secret-keys" : "--list-keys", "--with-colons",
                                        "--fixed-list-mode", "--with-fingerprint", "--with-fingerprint"});
  if (hr != 0) return ZK_TRACE(hr);
  // The public keyrings come first here, unlike in the gpg jobs.
  if ((hr = zk::job::add_keyring_options(cmd.get(), "--keyring", keyring)) != 0) return ZK_TRACE(hr);
  if ((hr = zk::job::add_keyring_options(cmd.get(), "--secret-keyring", secring)) != 0) return ZK_TRACE(hr);

  std::unique_ptr<KeyListParser> parser(new (std::nothrow) KeyListParser(out));
  if (!parser) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  hr = zk::job::run_reading_lines(cmd.get(), [&](const char *line, size_t len) {
    return parser->line(line, len);
  });
  if (hr != 0) return ZK_TRACE(hr);
  hr = parser->flush();
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkor_loadmyfpr(const char *gpg, const char *homedir, stringlist *secring,
                                stringlist *keyring, char **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  zk::CmdezPtr cmd;
  HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
  if (hr != 0) return ZK_TRACE(hr);
  hr = zk::job::add_options(cmd.get(), {"--list-secret-keys", "--with-colons", "--fixed-list-mode",
                               "--with-fingerprint", "--with-fingerprint"});
  if (hr != 0) return ZK_TRACE(hr);

  int keys = 0;
  char *fpr = nullptr;
  char field[kLineCap];
  hr = zk::job::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
    if (starts_with(line, "sec:")) {
      ++keys;
    } else if (keys == 1 && !fpr && starts_with(line, "fpr:")) {
      HRESULT r = sv_get(line, ':', 9, field, kLineCap);
      if (r != 0) return ZK_TRACE(r);
      if (!field[0]) return 0;
      fpr = util_strdup(field);
      if (!fpr) return ZK_TRACE(ZK_E_OUTOFMEMORY);
    }
    return 0;
  });
  if (hr != 0) {
    util_free(fpr);
    return ZK_TRACE(hr);
  }
  *out = fpr;
  return 0;
}

}  // extern "C"
