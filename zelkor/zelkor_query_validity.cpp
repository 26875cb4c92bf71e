// The use and expiry of every key of a keyring, read from gpg's colon
// listing ("--with-colons --fixed-list-mode --list-keys").
#include "zelkor/zelkor_query_validity.h"

#include <strings.h>

#include <cctype>
#include <new>

#include "platform/platform.h"
#include "zelkor/zelkor_colon_keys.h"
#include "zelkor/zelkor_options.h"
#include "zelkor/zelkor_run_lines.h"
#include "zelkorw/cmdez.h"

// Runs gpg once to list the public keys and turns the collected lines into one KeyState per listed
// key, its use judged by use_of. Callers fill a vector with key_states, then look keys up in it
// with find_state, which runs no gpg. The pointer find_state returns points into that vector, so
// it lasts only while the vector is neither changed nor destroyed.
static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk::query {
KeyUse use_of(char validity, const std::string &capabilities) {
  // The order decides: a key both revoked and disabled reports revoked.
  if (validity == 'r') return KeyUse::revoked;
  if (validity == 'e') return KeyUse::expired;
  // gpg 2 marks a disabled key with a 'D' among the capabilities, gpg 1.4
  // in the validity field.
  if (validity == 'd' || capabilities.find('D') != std::string::npos) return KeyUse::disabled;
  if (capabilities.find('E') == std::string::npos) return KeyUse::no_encryption;
  return KeyUse::usable;
}

HRESULT key_states(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                   int no_default_keyring, std::vector<KeyState> &out) {
  out.clear();
  try {
    zk::CmdezPtr cmd;
    HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
    if (hr != 0) return ZK_TRACE(hr);
    if (no_default_keyring && (hr = zk::job::add_options(cmd.get(), {"--no-default-keyring"})) != 0)
      return ZK_TRACE(hr);
    // Given twice, the fingerprint option makes gpg print subkey fingerprints too, which key_ids
    // is to hold.
    hr = zk::job::add_options(cmd.get(), {"--list-keys", "--with-colons", "--fixed-list-mode",
                                          "--with-fingerprint", "--with-fingerprint"});
    if (hr != 0) return ZK_TRACE(hr);
    if ((hr = zk::job::add_keyring_options(cmd.get(), "--keyring", keyring)) != 0) return ZK_TRACE(hr);
    if ((hr = zk::job::add_keyring_options(cmd.get(), "--secret-keyring", secring)) != 0) return ZK_TRACE(hr);
    std::vector<std::string> lines;
    hr = zk::job::run_collecting_lines(cmd.get(), &lines);
    if (hr != 0) return ZK_TRACE(hr);
    for (ListedKey &listed : listed_keys(lines)) {
      KeyState &key = out.emplace_back();
      key.fingerprint = std::move(listed.fingerprint);
      key.user_id = std::move(listed.user_id);
      key.use = use_of(listed.validity, listed.capabilities);
      key.expires = listed.expires;
      key.key_ids = std::move(listed.key_ids);
    }
  } catch (const std::bad_alloc &) {
    // Keys stored before memory ran out stay in out, so only a return of 0 means a full list.
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return 0;
}

const KeyState *find_state(const std::vector<KeyState> &states, const std::string &id) {
  if (id.empty()) return nullptr;
  std::string bare = id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X') ? id.substr(2) : id;
  // Counted after the prefix is gone: "0x1234ABCD" leaves eight digits and passes, "0x1234" leaves
  // four and matches nothing.
  if (bare.size() < 8) return nullptr;
  for (char c : bare)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return nullptr;
  // Eight digits are compared with the last eight of a 16-digit ID, from offset 8. If several keys
  // share that ending, the first in the list wins.
  for (const KeyState &key : states)
    for (const std::string &known : key.key_ids)
      if (known.size() >= bare.size() && !strcasecmp(known.c_str() + known.size() - bare.size(), bare.c_str()))
        return &key;
  return nullptr;
}

}  // namespace zk::query
