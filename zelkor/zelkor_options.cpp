// Options shared by the gpg runs: "--homedir", bare options, keyrings.
#include "zelkor/zelkor_options.h"

namespace zk::job {

// Adds the options that gpg runs share to a command, stopping at the first failure and returning
// its code untraced, so that the caller can trace it.
HRESULT command_with_home(CmdezPtr &cmd, const char *program, const char *homedir) {
  cmdez *raw = nullptr;
  HRESULT hr = cmdez_initialize(&raw, program, nullptr);
  if (hr != 0) return hr;
  // Ownership passes to cmd before the next step, so the command is still released by its owner if
  // adding --homedir fails.
  cmd.reset(raw);
  return cmdez_add_option(raw, "--homedir", homedir, 1);
}

HRESULT add_options(cmdez *cmd, std::initializer_list<const char *> names) {
  for (const char *name : names) {
    HRESULT hr = cmdez_add_option(cmd, name, nullptr, 0);
    if (hr != 0) return hr;
  }
  return 0;
}

HRESULT add_keyring_options(cmdez *cmd, const char *name, const stringlist *list) {
  // A null list adds nothing, just like an empty one.
  if (!list) return 0;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n)) {
    HRESULT hr = cmdez_add_option(cmd, name, stringlist_get_string(n), 1);
    if (hr != 0) return hr;
  }
  return 0;
}

HRESULT add_keyrings(cmdez *cmd, const stringlist *secring, const stringlist *keyring, int no_default_keyring) {
  HRESULT hr = add_keyring_options(cmd, "--secret-keyring", secring);
  if (hr == 0) hr = add_keyring_options(cmd, "--keyring", keyring);
  // Reached only when both lists went in without a failure.
  if (hr == 0 && no_default_keyring) hr = add_options(cmd, {"--no-default-keyring"});
  return hr;
}

}  // namespace zk::job
