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

// Runs program with "--homedir" and what add_rest adds, handing every
// line of its output to on_line.  A failure on the way is traced here and
// ends the run; the answer is then what on_line saw so far.
template <class AddRest, class OnLine>
void run_probe(const char *program, const char *homedir, AddRest add_rest, OnLine on_line) {
  CmdezPtr cmd;
  HRESULT hr = job::command_with_home(cmd, program, homedir);
  if (hr == 0) hr = add_rest(cmd.get());
  if (hr == 0) {
    hr = job::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
      on_line(line);
      return 0;
    });
  }
  if (hr != 0) ZK_TRACE(hr);
}

// gpg 1.4: "--list-packets" of the secret keyring.  Scanning stops at the
// first packet header (a line starting with ":") that is not a secret key
// packet; up to there a TAB "encrypted " line marks the key protected.
bool probe_secring(const char *gpg, const char *homedir) {
  bool marked = false;
  try {
    const std::string secring = std::string(homedir) + "/secring.gpg";
    bool scanning = true;
    run_probe(
        gpg, homedir,
        [&](cmdez *cmd) {
          HRESULT hr = job::add_options(cmd, {"--list-packets", "--"});
          return hr != 0 ? hr : cmdez_add_operand(cmd, secring.c_str(), 1);
        },
        [&](const char *line) {
          if (!scanning) return;
          if (line[0] == ':' && !starts_with(line, ":secret")) {
            scanning = false;
          } else if (starts_with(line, "\tencrypted ")) {
            marked = true;
          }
        });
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
  int keys = 0;
  bool in_primary = false;
  char field[query::kLineCap];
  run_probe(
      gpg, homedir,
      [](cmdez *cmd) {
        return job::add_options(cmd, {"--batch", "--no-tty", "--list-secret-keys", "--with-colons",
                                      "--fixed-list-mode", "--with-keygrip"});
      },
      [&](const char *line) {
        if (starts_with(line, "sec:")) {
          in_primary = ++keys == 1;
        } else if (in_primary && starts_with(line, "grp:")) {
          in_primary = false;
          if (sv_get(line, ':', 9, field, query::kLineCap) == 0 && is_keygrip(field)) grip = field;
        } else if (!starts_with(line, "fpr:") && !starts_with(line, "rvk:")) {
          in_primary = false;
        }
      });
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
    const std::string request = "KEYINFO " + grip;
    run_probe(
        agent.c_str(), homedir,
        [&](cmdez *cmd) {
          HRESULT hr = cmdez_add_operand(cmd, request.c_str(), 1);
          return hr != 0 ? hr : cmdez_add_operand(cmd, "/bye", 0);
        },
        [&](const char *line) {
          // S KEYINFO <keygrip> <type> <serialno> <idstr> <cached> <protection> ...
          if (sv_cmp(line, ' ', 0, "S") && sv_cmp(line, ' ', 1, "KEYINFO") && sv_cmp(line, ' ', 2, grip.c_str()) &&
              sv_cmp(line, ' ', 7, "P"))
            marked = true;
        });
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
