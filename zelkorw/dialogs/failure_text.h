// Failures as the sentences the user reads: why gpg refused (from its
// status lines), and what a system error means for the file or folder it
// met.  Texts from the engine's string table.
#ifndef ZK_ZELKORW_DIALOGS_FAILURE_TEXT_H
#define ZK_ZELKORW_DIALOGS_FAILURE_TEXT_H

#include <string>
#include <vector>

#include "zelkorw/base.h"

namespace zk::failures {

// Why a gpg run failed, read from its status lines in order: the keys the
// data is encrypted for when no secret key is at hand (each key ID, with
// the keyring's user ID where it knows the key: one more gpg run over
// homedir), data that is no OpenPGP, damaged or changed data, data without
// integrity protection, a wrong passphrase, a recipient key that cannot be
// used (with gpg's reason), a full disk.  "" when the lines tell nothing
// of these.
std::string gpg_failure(const std::vector<std::string> &status_lines, const char *gpg, const char *homedir);

// The keys data is encrypted for that the user has no secret key of, said
// as gpg_failure says them; ids are the key IDs gpg named.
std::string for_other_keys(const std::vector<std::string> &ids, const char *gpg, const char *homedir);

// A system failure (a result code) on path ("" when there is none): a full
// disk, no permission, not found, a folder where a file was wanted and the
// other way round.  "" for other codes.
std::string system_failure(HRESULT code, const std::string &path);

// A program that could not be started.
std::string tool_missing(const std::string &program);

// A folder given where one file was wanted.
std::string is_folder(const std::string &path);

}  // namespace zk::failures

#endif
