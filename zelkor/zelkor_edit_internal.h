// Inside the key-edit dialogues, the general edit job and the key
// generation job: the agent's view of a key pair's secret keys, and the
// edit-key child with its command line and its command and status
// streams.
// Nothing here is exported.
#ifndef ZK_ZELKOR_ZELKOR_EDIT_INTERNAL_H
#define ZK_ZELKOR_ZELKOR_EDIT_INTERNAL_H

#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"

namespace zk::edit {

// The gpg generation behind a program path (zk::gpg::dialect_of).  gpg 2
// keeps secret keys in gpg-agent: a passphrase given through the command
// stream needs "--pinentry-mode loopback", and the agent may already hold
// it.
using zk::gpg::Dialect;

// The options every edit-key run needs here besides the design's own:
// "--no-tty" (without a terminal gpg refuses to edit), and for gpg 2
// "--pinentry-mode loopback", so that the agent asks for passphrases on
// the status stream and never through a pinentry of its own.
HRESULT add_edit_options(cmdez *cmd, Dialect dialect);

// What differs between the command lines of the key-editor runs.
struct EditorLine {
  const stringlist *secring = nullptr;  // "--secret-keyring" per entry
  const stringlist *keyring = nullptr;  // "--keyring" per entry
  bool keyrings_first = false;          // "--keyring" before "--secret-keyring"
  int no_default_keyring = 0;           // "--no-default-keyring" after them
  // The random-seed option, with what comes along with it.
  const char *seed = "--no-random-seed-file";
  bool status_first = false;            // "--status-fd" before "--command-fd"
};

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

  // Creates the runner record for gpg and both pipes, adds gpg's options
  // in this order: "--homedir" (quoted), the keyring options, line.seed,
  // the edit options, "--command-fd" and "--status-fd" (in the order line
  // says), "--edit-key" and the quoted keyid; then starts gpg.
  HRESULT start_editor(const char *gpg, const char *homedir, Dialect dialect, const EditorLine &line,
                       const char *keyid);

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
  // Hands the child ends over, starts gpg, closes the parent's copies of
  // the child ends and opens the line reader.
  HRESULT start();
  HRESULT add_fd_option(const char *name, int fd);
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
