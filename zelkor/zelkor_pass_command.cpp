// The passphrase pipe of a gpg run and its "--passphrase-fd".
#include "zelkor/zelkor_pass_command.h"

#include <cerrno>
#include <cstring>

#include "zelkor/zelkor_options.h"
#include "zelkorw/util.h"

namespace zk::job {

HRESULT PassCommand::begin(const char *gpg, const char *homedir, const char *passphrase, bool loopback) {
  UniqueFd pass_write;
  if (!make_pipe(pass_read_, pass_write)) return hresult_from_errno(errno);
  const char *secret = passphrase ? passphrase : "";
  // A null passphrase leaves just the line break, an empty first line for gpg; "abc" puts four
  // bytes in the pipe.
  if (!write_all(pass_write.get(), secret, std::strlen(secret)) || !write_all(pass_write.get(), "\n", 1))
    return hresult_from_errno(errno);
  pass_write.reset();

  char fd_text[12];
  // The option carries the descriptor's number, so pass_read_ must stay open until run has started
  // gpg.
  util_itoa(pass_read_.get(), fd_text, 10);
  HRESULT hr = command_with_home(cmd_, gpg, homedir);
  if (hr != 0) return hr;
  if ((hr = add_options(cmd_.get(), {"--batch --no-tty --yes"})) != 0) return hr;
  if (loopback && (hr = cmdez_add_option2(cmd_.get(), "--pinentry-mode", "loopback", " ", 0)) != 0) return hr;
  return cmdez_add_option2(cmd_.get(), "--passphrase-fd", fd_text, " ", 0);
}

HRESULT PassCommand::run(bool *good) {
  *good = false;
  HRESULT hr = cmdez_pass_handle(cmd_.get(), pass_read_.get());
  if (hr != 0) return hr;
  hr = cmdez_execute(cmd_.get());
  // Closed before hr is checked, so a failed start drops the read end too; another run needs a new
  // begin.
  pass_read_.reset();
  if (hr != 0) return hr;
  if ((hr = cmdez_finish(cmd_.get())) != 0) return hr;
  *good = cmdez_get_exitcode(cmd_.get()) == 0;
  // A gpg that ran but ended with, say, exit code 2 also gets here: the result is 0 and *good is
  // false.
  return 0;
}

}  // namespace zk::job
