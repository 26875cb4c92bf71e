// A gpg run that reads one passphrase from its own pipe, never from its
// command line.  Inside the library only.  Codes come back untraced;
// callers trace them at their own positions.
#ifndef ZK_ZELKOR_ZELKOR_PASS_COMMAND_H
#define ZK_ZELKOR_ZELKOR_PASS_COMMAND_H

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/cmdez.h"

namespace zk::job {

class PassCommand {
 public:
  // Writes passphrase (null: none) and a line break into a new pipe, then
  // starts the command: gpg, "--homedir" homedir, "--batch --no-tty
  // --yes", "--pinentry-mode loopback" when loopback, and "--passphrase-fd"
  // with the pipe's read end.  One line is far below a pipe's capacity:
  // the pipe is filled before the start and gpg reads only the first line.
  HRESULT begin(const char *gpg, const char *homedir, const char *passphrase, bool loopback);

  // The command, for the options and operands of the run.
  cmdez *get() const { return cmd_.get(); }

  // Runs the command with the pipe's read end handed to gpg and waits for
  // it; *good when gpg ended with exit code 0.
  HRESULT run(bool *good);

 private:
  UniqueFd pass_read_;
  CmdezPtr cmd_;
};

}  // namespace zk::job

#endif
