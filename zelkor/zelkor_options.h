// The one builder of the options that gpg runs share: a runner record
// for a program with its "--homedir", bare options, and the keyring
// options.  Inside the library only.  Codes come back untraced; callers
// trace them at their own positions.
#ifndef ZK_ZELKOR_ZELKOR_OPTIONS_H
#define ZK_ZELKOR_ZELKOR_OPTIONS_H

#include <initializer_list>

#include "zelkor/zelkor_owners.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/stringlist.h"

namespace zk::job {

// A runner record for program (no working folder) with "--homedir" and
// the quoted homedir as its first option.
HRESULT command_with_home(CmdezPtr &cmd, const char *program, const char *homedir);

// Each name as an option without value, written as it stands, in order.
HRESULT add_options(cmdez *cmd, std::initializer_list<const char *> names);

// name="file" (the file quoted) per entry of list, in list order; null
// adds nothing.
HRESULT add_keyring_options(cmdez *cmd, const char *name, const stringlist *list);

// The keyring options in the order of the gpg jobs: "--secret-keyring"
// per secret keyring, "--keyring" per keyring, then "--no-default-keyring"
// when asked.
HRESULT add_keyrings(cmdez *cmd, const stringlist *secring, const stringlist *keyring, int no_default_keyring);

}  // namespace zk::job

#endif
