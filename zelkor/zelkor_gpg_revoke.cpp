// The revocation: "--gen-revoke" refuses "--batch", so its questions are
// answered on a command pipe filled before the start; gpg reads one line
// per question.  The passphrase goes on its own pipe, never on the
// command line.
#include "zelkor/zelkor_gpg_revoke.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_gpg.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk {
namespace {

// A pipe whose read end holds text, its write end closed; false on failure.
bool filled_pipe(const std::string &text, UniqueFd &read_end) {
  UniqueFd write_end;
  if (!make_pipe(read_end, write_end)) return false;
  if (!write_all(write_end.get(), text.data(), text.size())) return false;
  write_end.reset();
  return true;
}

// Removes the file named by the path on every way out.
struct RemovedFile {
  std::string path;
  ~RemovedFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

HRESULT revoke_key(const char *gpg, const char *homedir, const char *fpr, const char *passphrase,
                   RevokeReason reason, bool *good) {
  *good = false;
  if (!gpg || !homedir || !*homedir || !fpr || !*fpr) return ZK_TRACE(ZK_E_INVALIDARG);
  const int code = static_cast<int>(reason);
  if (code < 0 || code > 3) return ZK_TRACE(ZK_E_INVALIDARG);
  const bool gpg2 = zelkor_gpg_dialect(gpg) >= 2;
  // Otherwise gpg 2 signs with a passphrase the agent cached earlier.
  if (gpg2 && !zelkor_gpg_forget_passphrases(gpg, homedir)) return ZK_TRACE(ZK_E_INVALID_FUNCTION);

  // The certificate's file: private, in the GnuPG home, removed at the end.
  std::string templ = std::string(homedir) + "/revoke-XXXXXX";
  UniqueFd cert(::mkstemp(templ.data()));
  if (cert.get() < 0) return ZK_TRACE(hresult_from_errno(errno));
  RemovedFile removed{templ};

  UniqueFd pass_read, answers_read;
  const std::string secret = std::string(passphrase ? passphrase : "") + "\n";
  if (!filled_pipe(secret, pass_read)) return ZK_TRACE(hresult_from_errno(errno));
  // "gen_revoke.okay", "ask_revocation_reason.code", the description
  // ended by an empty line, "ask_revocation_reason.okay".
  if (!filled_pipe("y\n" + std::to_string(code) + "\n\ny\n", answers_read))
    return ZK_TRACE(hresult_from_errno(errno));

  char pass_fd[12], answers_fd[12];
  util_itoa(pass_read.get(), pass_fd, 10);
  util_itoa(answers_read.get(), answers_fd, 10);
  {
    cmdez *raw = nullptr;
    HRESULT hr = cmdez_initialize(&raw, gpg, nullptr);
    CmdezPtr cmd(raw);
    if (hr != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_add_option(cmd.get(), "--homedir", homedir, 1)) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_add_option(cmd.get(), "--no-tty --yes --armor", nullptr, 0)) != 0) return ZK_TRACE(hr);
    if (gpg2 && (hr = cmdez_add_option2(cmd.get(), "--pinentry-mode", "loopback", " ", 0)) != 0)
      return ZK_TRACE(hr);
    if ((hr = cmdez_add_option2(cmd.get(), "--passphrase-fd", pass_fd, " ", 0)) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_add_option2(cmd.get(), "--command-fd", answers_fd, " ", 0)) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_add_option(cmd.get(), "--gen-revoke", nullptr, 0)) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_add_operand(cmd.get(), fpr, 1)) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_set_handle(cmd.get(), 1, cert.get())) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_pass_handle(cmd.get(), pass_read.get())) != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_pass_handle(cmd.get(), answers_read.get())) != 0) return ZK_TRACE(hr);
    hr = cmdez_execute(cmd.get());
    pass_read.reset();
    answers_read.reset();
    if (hr != 0) return ZK_TRACE(hr);
    if ((hr = cmdez_finish(cmd.get())) != 0) return ZK_TRACE(hr);
    if (cmdez_get_exitcode(cmd.get()) != 0) return 0;
  }
  if (::lseek(cert.get(), 0, SEEK_END) <= 0) return 0;  // no certificate written
  cert.reset();

  cmdez *raw = nullptr;
  HRESULT hr = cmdez_initialize(&raw, gpg, nullptr);
  CmdezPtr cmd(raw);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--homedir", homedir, 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--batch --no-tty --yes --import", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd.get(), templ.c_str(), 1)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_execute(cmd.get())) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_finish(cmd.get())) != 0) return ZK_TRACE(hr);
  *good = cmdez_get_exitcode(cmd.get()) == 0;
  return 0;
}

}  // namespace zk
