// The key names of key IDs, read from gpg's colon listing
// ("--with-colons --fixed-list-mode --list-keys ID...").
#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_colon_keys.h"
#include "zelkor/zelkor_key_names.h"
#include "zelkor/zelkor_options.h"
#include "zelkor/zelkor_run_lines.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk::query {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// gpg's colon listing writes a colon and most control characters of a
// user ID as "\xHH", and the usual ones in C's form ("\n", "\\").
std::string unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[i + 1];
    if (c == 'x' && i + 3 < text.size() && hex_value(text[i + 2]) >= 0 && hex_value(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
      i += 3;
      continue;
    }
    const char *from = "nrtvfb0\\";
    const char *to = "\n\r\t\v\f\b";
    const char *at = std::strchr(from, c);
    if (c != 0 && at) {
      const size_t k = static_cast<size_t>(at - from);
      out += k < 6 ? to[k] : k == 6 ? '\0' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_hex_id(const std::string &id) {
  if (id.size() < 8 || id.size() > 40) return false;
  for (char c : id)
    if (hex_value(c) < 0) return false;
  return true;
}

}  // namespace

HRESULT key_names(const char *gpg, const char *homedir, const std::vector<std::string> &ids,
                  std::vector<KeyName> &out) {
  out.clear();
  std::vector<std::string> asked;
  for (const std::string &id : ids)
    if (is_hex_id(id)) asked.push_back(id);  // nothing else reaches gpg's command line
  if (asked.empty()) return 0;
  try {
    zk::CmdezPtr cmd;
    HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
    if (hr != 0) return ZK_TRACE(hr);
    hr = zk::job::add_options(cmd.get(), {"--with-colons", "--fixed-list-mode", "--with-fingerprint",
                                          "--with-fingerprint", "--list-keys"});
    if (hr != 0) return ZK_TRACE(hr);
    for (const std::string &id : asked) {
      // A hexadecimal ID in the form gpg reads as a key ID or fingerprint.
      std::string operand = "0x" + id;
      if ((hr = cmdez_add_operand(cmd.get(), operand.c_str(), 0)) != 0) return ZK_TRACE(hr);
    }
    std::vector<std::string> lines;
    // An ID the keyring does not hold makes gpg end with 2 after listing
    // the others: the exit code is not examined.
    hr = zk::job::run_collecting_lines(cmd.get(), &lines);
    if (hr != 0) return ZK_TRACE(hr);
    for (ListedKey &listed : listed_keys(lines)) {
      KeyName &key = out.emplace_back();
      key.fingerprint = std::move(listed.fingerprint);
      key.user_id = unescape(listed.user_id);
      key.validity = listed.validity;
      key.capabilities = std::move(listed.capabilities);
      key.key_ids = std::move(listed.key_ids);
    }
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return 0;
}

const KeyName *find_key(const std::vector<KeyName> &names, const std::string &id) {
  if (id.empty()) return nullptr;
  for (const KeyName &key : names)
    for (const std::string &known : key.key_ids)
      if (known.size() >= id.size() && !strcasecmp(known.c_str() + known.size() - id.size(), id.c_str()))
        return &key;
  return nullptr;
}

}  // namespace zk::query
