// Inside the key-edit dialogues, the general edit job and the key
// generation job: short runs whose output is read as lines, the agent's
// view of a key pair's secret keys, and the edit-key child with its
// command and status streams.
// Nothing here is exported.
#ifndef ZK_ZELKOR_ZELKOR_EDIT_INTERNAL_H
#define ZK_ZELKOR_ZELKOR_EDIT_INTERNAL_H

#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/readfile.h"

namespace zk::edit {

// The gpg generation behind a program path (zk::gpg::dialect_of).  gpg 2
// keeps secret keys in gpg-agent: a passphrase given through the command
// stream needs "--pinentry-mode loopback", and the agent may already hold
// it.
using zk::gpg::Dialect;

// Starts the configured command with its standard output on a pipe, reads
// that output to its end as lines (the empty last line left out), and
// waits for the child.  Standard input and error are the null device.
// 0 or the failing step's code (untraced).
HRESULT run_for_lines(cmdez *cmd, std::vector<std::string> *lines);

// The options every edit-key run needs here besides the design's own:
// "--no-tty" (without a terminal gpg refuses to edit), and for gpg 2
// "--pinentry-mode loopback", so that the agent asks for passphrases on
// the status stream and never through a pinentry of its own.
HRESULT add_edit_options(cmdez *cmd, Dialect dialect);

// One secret key of a key pair as gpg 2 keeps it: its keygrip and the
// agent's word on its protection ('P' protected, 'C' clear, '-' unknown).
struct SecretKey {
  std::string grip;
  char protection = '-';
};

// The secret keys of the key pair keyid (primary first) that are present
// in the home, from gpg 2's colon listing with keygrips.
HRESULT list_secret_keys(const char *gpg, const char *homedir, const char *keyid,
                         std::vector<SecretKey> *keys);
// Asks gpg-agent (through gpg-connect-agent beside gpg) for each key's
// protection, and with forget also clears each key's cached passphrase,
// so that the agent asks for it again.
HRESULT agent_keyinfo(const char *gpg, const char *homedir, std::vector<SecretKey> *keys, bool forget);

// True when a signature made by keyid with passphrase succeeds (a
// detached signature of no data, the passphrase on a pipe).  The agent
// caches the passphrase afterwards; callers that need it asked again
// clear it with agent_keyinfo.
HRESULT verify_passphrase(const char *gpg, const char *homedir, const char *keyid, const char *passphrase,
                          bool *good);

// True when text holds a line break, which would let one answer or
// parameter of a line protocol turn into several.
bool has_line_break(const char *text);

// A running "gpg --edit-key": the parent's ends of the command stream and
// of the status stream, and the line reader over the status stream.  The
// destructor closes everything and releases the runner (which ends a gpg
// that is still running); it never waits for a save.
class EditChild {
 public:
  EditChild() = default;
  ~EditChild();
  EditChild(const EditChild &) = delete;
  EditChild &operator=(const EditChild &) = delete;

  // Creates the runner record for gpg and both pipes; after this, the
  // caller adds the options, naming command_fd() and status_fd().
  HRESULT prepare(const char *gpg);
  cmdez *cmd() const { return cmd_; }
  // The child's ends, for "--command-fd" and "--status-fd".
  int command_fd() const { return command_child_.get(); }
  int status_fd() const { return status_child_.get(); }
  // Hands the child ends over, starts gpg, closes the parent's copies of
  // the child ends and opens the line reader.
  HRESULT start();

  // Reads one status line (up to cap - 1 bytes).
  HRESULT read_line(char *line, int32_t cap);
  bool at_end() const;
  // Writes text and a line feed to the command stream.
  HRESULT write_line(const char *text);
  // Reads and discards status lines until the stream ends.
  HRESULT drain();
  // Closes the status stream and the command stream, then waits for gpg.
  HRESULT finish();
  // Closes the command stream (gpg reads end of input).
  void close_command() { command_.reset(); }

 private:
  void close_status();

  cmdez *cmd_ = nullptr;
  UniqueFd command_;        // the parent writes commands here
  UniqueFd command_child_;  // gpg's end, closed after the start
  UniqueFd status_;         // the parent reads status lines here
  UniqueFd status_child_;   // gpg's end, closed after the start
  ReadFileBuff *reader_ = nullptr;
};

}  // namespace zk::edit

#endif
