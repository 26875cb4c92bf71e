// The protection test of the user's secret key, for gpg 1.4 (its secret
// keyring's packets) and gpg 2 (gpg-agent's KEYINFO).
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/util.h"
#include "zelkor/zelkor_query_probe.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk {
namespace {

bool starts_with(const char *line, const char *prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

HRESULT add_bare(cmdez *cmd, const char *name) {
  HRESULT hr = cmdez_add_option(cmd, name, nullptr, 0);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT new_command(CmdezPtr &cmd, const char *program, const char *homedir) {
  cmdez *raw = nullptr;
  HRESULT hr = cmdez_initialize(&raw, program, nullptr);
  if (hr != 0) return ZK_TRACE(hr);
  cmd.reset(raw);
  hr = cmdez_add_option(raw, "--homedir", homedir, 1);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// gpg 1.4: "--list-packets" of the secret keyring.  Scanning stops at the
// first packet header (a line starting with ":") that is not a secret key
// packet; up to there a TAB "encrypted " line marks the key protected.
bool probe_secring(const char *gpg, const char *homedir) {
  bool marked = false;
  try {
    const std::string secring = std::string(homedir) + "/secring.gpg";
    CmdezPtr cmd;
    HRESULT hr = new_command(cmd, gpg, homedir);
    if (hr == 0) hr = add_bare(cmd.get(), "--list-packets");
    if (hr == 0) hr = add_bare(cmd.get(), "--");
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), secring.c_str(), 1);
    if (hr != 0) {
      ZK_TRACE(hr);
      return false;
    }
    bool scanning = true;
    hr = query::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
      if (!scanning) return 0;
      if (line[0] == ':' && !starts_with(line, ":secret")) {
        scanning = false;
      } else if (starts_with(line, "\tencrypted ")) {
        marked = true;
      }
      return 0;
    });
    if (hr != 0) ZK_TRACE(hr);
  } catch (const std::bad_alloc &) {
    ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return marked;
}

bool is_keygrip(const char *text) {
  size_t n = 0;
  for (; text[n]; ++n) {
    char c = text[n];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  }
  return n == 40;
}

// The keygrip of the first secret key gpg lists ("grp" record of the
// primary key, right after its fingerprint), or empty.
std::string first_keygrip(const char *gpg, const char *homedir) {
  std::string grip;
  CmdezPtr cmd;
  HRESULT hr = new_command(cmd, gpg, homedir);
  for (const char *name : {"--batch", "--no-tty", "--list-secret-keys", "--with-colons",
                           "--fixed-list-mode", "--with-keygrip"}) {
    if (hr == 0) hr = add_bare(cmd.get(), name);
  }
  if (hr != 0) {
    ZK_TRACE(hr);
    return grip;
  }
  int keys = 0;
  bool in_primary = false;
  char field[query::kLineCap];
  hr = query::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
    if (starts_with(line, "sec:")) {
      in_primary = ++keys == 1;
    } else if (in_primary && starts_with(line, "grp:")) {
      in_primary = false;
      if (sv_get(line, ':', 9, field, query::kLineCap) == 0 && is_keygrip(field)) grip = field;
    } else if (!starts_with(line, "fpr:") && !starts_with(line, "rvk:")) {
      in_primary = false;
    }
    return 0;
  });
  if (hr != 0) ZK_TRACE(hr);
  return grip;
}

// gpg 2: asks gpg-agent about the first secret key ("KEYINFO <keygrip>";
// the protection field is "P" for a passphrase, "C" for none).
bool probe_agent(const char *gpg, const char *homedir) {
  bool marked = false;
  try {
    const std::string grip = first_keygrip(gpg, homedir);
    if (grip.empty()) return false;
    const std::string agent = zk::gpg::connect_agent_path(gpg);
    if (agent.empty()) {
      ZK_TRACE(ZK_E_FILE_NOT_FOUND);
      return false;
    }
    const std::string request = "KEYINFO " + grip;
    CmdezPtr cmd;
    HRESULT hr = new_command(cmd, agent.c_str(), homedir);
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), request.c_str(), 1);
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), "/bye", 0);
    if (hr != 0) {
      ZK_TRACE(hr);
      return false;
    }
    hr = query::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
      // S KEYINFO <keygrip> <type> <serialno> <idstr> <cached> <protection> ...
      if (sv_cmp(line, ' ', 0, "S") && sv_cmp(line, ' ', 1, "KEYINFO") &&
          sv_cmp(line, ' ', 2, grip.c_str()) && sv_cmp(line, ' ', 7, "P"))
        marked = true;
      return 0;
    });
    if (hr != 0) ZK_TRACE(hr);
  } catch (const std::bad_alloc &) {
    ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  return marked;
}

}  // namespace

bool probe_secret_key(const char *gpg, const char *homedir) {
  if (gpg::dialect_of(gpg) == gpg::Dialect::gpg2) return probe_agent(gpg, homedir);
  return probe_secring(gpg, homedir);
}

}  // namespace zk
