// Failures as sentences, and the engine's wording of the codes a failing
// step did not word itself (installed into the error trace when the
// library is loaded).
#include "dialogs/failure_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "zelkor/zelkor_fields.h"
#include "zelkor/zelkor_key_names.h"
#include "dialogs/shown_text.h"
#include "dialogs/strings.h"

namespace zk::failures {
namespace {

using zk::dialogs::one_line;
namespace strings = zk::strings;

bool is(const std::string &line, std::string_view keyword) {
  return line.rfind("[GNUPG:] ", 0) == 0 && job::field(line, ' ', 1) == keyword;
}

// A template with one "%s" filled with value.
std::string fill(unsigned id, const std::string &value) {
  const std::string pattern = strings::text(id);
  const size_t at = pattern.find("%s");
  if (at == std::string::npos) return pattern + " " + value;
  return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

// gpg's error code of a FAILURE or ERROR line (its last field), the
// component bits dropped.
unsigned long gpg_code(const std::string &line) {
  const size_t blank = line.find_last_of(' ');
  if (blank == std::string::npos) return 0;
  return std::strtoul(line.c_str() + blank + 1, nullptr, 10) & 0xFFFFu;
}

// GnuPG's error codes (libgpg-error): a system error is bit 15 and the
// error's number in libgpg-error's own list.
constexpr unsigned long kGpgErrEacces = 32768u | 1u;
constexpr unsigned long kGpgErrEdquot = 32768u | 34u;
constexpr unsigned long kGpgErrEfbig = 32768u | 37u;
constexpr unsigned long kGpgErrEnospc = 32768u | 91u;
constexpr unsigned long kGpgErrNoData = 58u;
constexpr unsigned long kGpgErrBadData = 89u;
constexpr unsigned long kGpgErrBadPassphrase = 11u;

// gpg's reason for refusing a recipient; for "no specific reason" (0,
// what gpg 2.2 gives for an expired, revoked or sign-only key) the
// keyring's word on the key.
std::string reason_of(const std::string &code, const zk::query::KeyName *key) {
  const int number = std::atoi(code.c_str());
  if (number == 0 && key) {
    if (key->validity == 'e') return strings::text(strings::kReasonExpired);
    if (key->validity == 'r') return strings::text(strings::kReasonRevoked);
    if (key->validity == 'd') return strings::text(strings::kReasonDisabled);
    if (key->capabilities.find('E') == std::string::npos) return strings::text(strings::kReasonNoEncryptionKey);
  }
  switch (number) {
    case 1: return strings::text(strings::kReasonNotFound);
    case 3: return strings::text(strings::kReasonNoEncryptionKey);
    case 4: return strings::text(strings::kReasonRevoked);
    case 5: return strings::text(strings::kReasonExpired);
    case 10: return strings::text(strings::kReasonNotTrusted);
    case 13: return strings::text(strings::kReasonDisabled);
    default: return strings::text(strings::kReasonRefused);
  }
}

// "ABCD EF01 2345 6789  Name <mail>" for a key the keyring knows, the ID
// and the not-in-keyring mark otherwise.
std::string key_line(const std::string &id, const std::vector<zk::query::KeyName> &names) {
  const zk::query::KeyName *key = zk::query::find_key(names, id);
  if (!key) return dialogs::grouped(one_line(id)) + "  " + strings::text(strings::kFailKeyNotInKeyring);
  return dialogs::grouped(one_line(id)) + "  " + dialogs::user_id_line(key->user_id);
}

}  // namespace

std::string for_other_keys(const std::vector<std::string> &ids, const char *gpg, const char *homedir) {
  std::vector<zk::query::KeyName> names;
  if (gpg && homedir) (void)zk::query::key_names(gpg, homedir, ids, names);  // unknown: named by ID alone
  std::string text = strings::text(strings::kFailForOtherKeys);
  for (const std::string &id : ids) text += "\n" + key_line(id, names);
  return text;
}

std::string gpg_failure(const std::vector<std::string> &lines, const char *gpg, const char *homedir) {
  std::vector<std::string> no_seckey, invalid, bad_sigs;
  bool nodata = false, bad_mdc = false, failed = false, okay = false, no_mdc = false, bad_pass = false;
  bool disk_full = false, denied = false, bad_data = false, began = false;
  for (const std::string &line : lines) {
    if (is(line, "NO_SECKEY")) no_seckey.push_back(job::field(line, ' ', 2));
    else if (is(line, "NODATA")) nodata = true;
    else if (is(line, "BADMDC")) bad_mdc = true;
    else if (is(line, "DECRYPTION_FAILED")) failed = true;
    else if (is(line, "DECRYPTION_OKAY")) okay = true;
    else if (is(line, "BEGIN_DECRYPTION")) began = true;
    else if (is(line, "BAD_PASSPHRASE")) bad_pass = true;
    else if (is(line, "INV_RECP")) invalid.push_back(line);
    else if (is(line, "BADSIG")) bad_sigs.push_back(line);
    // gpg 2.2 names data without a modification detection code in
    // DECRYPTION_INFO with an mdc method of 0 and fails it.
    else if (is(line, "DECRYPTION_INFO") && job::field(line, ' ', 2) == "0") no_mdc = true;
    else if (is(line, "FAILURE") || is(line, "ERROR")) {
      const unsigned long code = gpg_code(line);
      if (code == kGpgErrEnospc || code == kGpgErrEdquot || code == kGpgErrEfbig) disk_full = true;
      else if (code == kGpgErrEacces) denied = true;
      else if (code == kGpgErrNoData) nodata = true;
      else if (code == kGpgErrBadData) bad_data = true;
      else if (code == kGpgErrBadPassphrase) bad_pass = true;
    }
  }
  if (disk_full) return strings::text(strings::kFailDiskFull);
  if (!invalid.empty()) {
    std::vector<zk::query::KeyName> names;
    std::vector<std::string> ids;
    for (const std::string &line : invalid) ids.push_back(job::field(line, ' ', 3));
    if (gpg && homedir) (void)zk::query::key_names(gpg, homedir, ids, names);
    std::string text;
    for (const std::string &line : invalid) {
      if (!text.empty()) text += "\n";
      const std::string id = job::field(line, ' ', 3);
      const std::string reason = reason_of(job::field(line, ' ', 2), zk::query::find_key(names, id));
      text += fill(strings::kFailRecipientKey, reason) + "\n" + key_line(id, names);
    }
    return text;
  }
  if (!no_seckey.empty() && !okay) return for_other_keys(no_seckey, gpg, homedir);
  // gpg stops a decryption at a bad signature, before its integrity
  // check: the data was changed after it was signed, and nothing of it is
  // kept.  "BADSIG <long key ID> <user ID>"
  if (!bad_sigs.empty() && !okay) {
    std::string text = strings::text(strings::kSigBadWarning);
    for (const std::string &line : bad_sigs) {
      const size_t uid_at = line.find(' ', line.find(' ', 9) + 1);
      const std::string uid = uid_at == std::string::npos ? std::string() : line.substr(uid_at + 1);
      text += "\n" + strings::text(strings::kSigBad) + "\n  " + dialogs::user_id_line(job::percent_decoded(uid)) +
              "\n  " + strings::text(strings::kSigKeyId) + ": " + dialogs::grouped(one_line(job::field(line, ' ', 2)));
    }
    return text;
  }
  if (bad_pass) return strings::text(strings::kFailWrongPassphrase);
  if (bad_mdc) return strings::text(strings::kFailDamaged);
  if (no_mdc && !okay) return strings::text(strings::kFailNoIntegrity);
  // A decryption that began and never came to its verdict: gpg stopped
  // on the data itself (a broken compressed packet is fatal to it).
  if (failed || bad_data || (began && !okay)) return strings::text(strings::kFailDamaged);
  if (nodata) return strings::text(strings::kFailNotOpenPgp);
  if (denied) return strings::text(strings::kFailNoPermission);
  return {};
}

std::string system_failure(HRESULT code, const std::string &path) {
  const auto u = static_cast<uint32_t>(code);
  if (((u >> 16) & 0x1FFFu) != 7u) return {};
  const std::string shown = one_line(path);
  switch (u & 0xFFFFu) {
    case ERROR_DISK_FULL: return strings::text(strings::kFailDiskFull);
    case ERROR_ACCESS_DENIED:
    case 19u:  // ERROR_WRITE_PROTECT
      return path.empty() ? strings::text(strings::kFailNoPermission)
                          : strings::text(strings::kFailNoPermissionAt) + "\n" + shown;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return path.empty() ? strings::text(strings::kFailNotFound)
                          : strings::text(strings::kFailNotFoundAt) + "\n" + shown;
    case 267u:  // ERROR_DIRECTORY
      return path.empty() ? std::string() : strings::text(strings::kFailNotFolder) + "\n" + shown;
    default: return {};
  }
}

std::string tool_missing(const std::string &program) {
  return strings::text(strings::kFailToolMissing) + "\n" + one_line(program);
}

std::string is_folder(const std::string &path) {
  return strings::text(strings::kFailIsFolder) + "\n" + one_line(path);
}

namespace {

// The engine's words for a code no step worded: the system failures, and
// a sentence for everything else.
std::string engine_words(HRESULT code) {
  std::string said = system_failure(code, "");
  if (!said.empty()) return said;
  return strings::text(strings::kFailUnexpected);
}

struct Install {
  Install() { zk::set_trace_words(&engine_words); }
} g_install;

}  // namespace

}  // namespace zk::failures
