// zelkorw_zgpdecrypt (decrypt and unpack) and zelkorw_zgpdecryptonly
// (decrypt into one file): what the input is, what it needs, where it
// goes, then one operation in the progress window.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "flows/folder_chooser.h"
#include "flows/same_file.h"
#include "flows/secret.h"
#include "flows/stored_name.h"
#include "ops/outcome.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/flows/decrypt_flow";

namespace {

using zk::dialogs::message_box;
using zk::flows::Secret;
using zk::flows::SecretBuffer;
namespace ops = zk::ops;
namespace strings = zk::strings;

// The name gpg stores for For Your Eyes Only content: shown, never written.
constexpr char kConsoleName[] = "_CONSOLE";
// What a flow returns when its operation ran and failed: the progress
// window has told the user, so it is not traced again.
constexpr HRESULT kUnpackFailed = static_cast<HRESULT>(0x80004005);  // E_FAIL

// The save dialog's one row: every file.
const format_entry kAllFiles[] = {
    {FMT_GPG_PUBKEY, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
    {FMT_END, "", 0, nullptr, "", 0, 0, -1},
};

// How an input is unpacked or saved.
enum class Kind { gpg, sevenzip, gzip_tar, bzip2_tar };

// One run of a flow: its arguments and what it holds until the end.
struct Flow {
  zelkorw_handle *h;
  void *owner;
  const char *input;
  const char *dest;  // null or empty: the user chooses
  stringlist *secring;
  zk::StringListPtr keyring;  // the caller's list, copied
  Secret passphrase;          // for gpg
  Secret password;            // for 7-Zip
};

HRESULT copy_keyring(stringlist *keyring, zk::StringListPtr &out) {
  stringlist *raw = nullptr;
  if (HRESULT hr = stringlist_create(&raw); hr != 0) return ZK_TRACE(hr);
  out.reset(raw);
  if (keyring) {
    if (HRESULT hr = stringlist_concat(raw, keyring); hr != 0) return ZK_TRACE(hr);
  }
  return 0;
}

// The folder of path: the part before its last "/" ("/" for an item at
// the root, "" for a bare name).
std::string folder_of(const char *path) {
  const char *slash = std::strrchr(path, '/');
  if (!slash) return std::string();
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

// The operation's status; when its window ended with OK but the operation
// did not succeed, failed (untraced: the window told it).
HRESULT result_of(const ops::Outcome &o, HRESULT failed) {
  if (o.status != 0) return o.status;
  return o.succeeded ? 0 : failed;
}

// Unpacks into the destination folder, or one the user picks.
HRESULT extract(Flow &f, Kind kind) {
  zk::flows::FolderChoice choice;
  if (f.dest && *f.dest) {
    choice.folder = f.dest;
    choice.overwrite = true;
  } else {
    HRESULT hr = zk::flows::choose_folder(f.owner, folder_of(f.input), choice);
    if (hr == ZK_E_CANCELLED) return hr;
    if (hr != 0) return ZK_TRACE(hr);
  }
  const char *folder = choice.folder.c_str();
  const int overwrite = choice.overwrite ? 1 : 0;
  switch (kind) {
    case Kind::gpg:
      return result_of(ops::decrypttar(f.h, f.owner, f.secring, f.keyring.get(), f.passphrase.get(), f.input,
                                       folder, overwrite),
                       ZK_E_DECRYPTION_FAILED);
    case Kind::gzip_tar:
      return result_of(ops::untar(f.h, f.owner, f.input, folder, 1, overwrite), kUnpackFailed);
    case Kind::bzip2_tar:
      return result_of(ops::untar(f.h, f.owner, f.input, folder, 2, overwrite), kUnpackFailed);
    case Kind::sevenzip:
      return result_of(ops::sevenzip_decrypt(f.h, f.owner, f.password.get(), f.input, folder, overwrite),
                       ZK_E_DECRYPTION_FAILED);
  }
  return ZK_TRACE(ZK_E_INVALIDARG);
}

// Asks for the one output file, starting in the destination folder (else
// the input's) with proposal as its name.  0 with the path; ZK_S_GAVE_UP
// when the user cancelled; ZK_E_INVALID_DATA when the user chose the
// input itself (told).
HRESULT ask_output(const Flow &f, const std::string &proposal, std::string &path) {
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::SaveDialog::Request request;
  request.table = kAllFiles;
  request.title = zk::ui::from_engine(strings::text(strings::kSaveAs));
  request.folder = zk::ui::from_engine(f.dest && *f.dest ? std::string(f.dest) : folder_of(f.input));
  request.name = zk::ui::from_engine(proposal);
  request.size = MAX_PATH;
  int row = -1;
  HRESULT hr = zk::dialogs::run_save_dialog(request, static_cast<QWidget *>(f.owner), path, row);
  if (hr == ZK_E_CANCELLED) return ZK_S_GAVE_UP;
  if (hr != 0) return ZK_TRACE(hr);
  // The same file by device and inode, whatever its name.
  if (zk::flows::same_file(path.c_str(), f.input)) {
    message_box(strings::text(strings::kCannotOverwriteSource), "ERROR", ZK_MB_OK | ZK_MB_ICONERROR);
    return ZK_E_INVALID_DATA;
  }
  return 0;
}

// Writes one decrypted (gpg) or decompressed (the tar family) file.
// stored: the name stored in the gpg file, proposed as the base name.
HRESULT save_single(Flow &f, Kind kind, const char *stored) {
  const std::string proposal = kind == Kind::gpg ? zk::flows::proposed_name(stored, f.input) : std::string();
  std::string path;
  HRESULT hr = ask_output(f, proposal, path);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  if (kind == Kind::gpg)
    return result_of(ops::decrypt(f.h, f.owner, f.secring, f.keyring.get(), f.passphrase.get(), f.input,
                                  path.c_str()),
                     ZK_E_DECRYPTION_FAILED);
  return result_of(ops::sevenzip_gunzip(f.h, f.owner, f.input, path.c_str()), kUnpackFailed);
}

// The trial decryption of a gpg file.  0 with the passphrase in f and the
// stored name; ZK_S_GAVE_UP when the user gave up.
HRESULT prepare(Flow &f, int verify, int ask_keyfile, char (&name)[MAX_PATH], int &is_tar) {
  char *pass = nullptr;
  is_tar = 0;
  // No byte count: the flow has no use for it, and the trial is quicker
  // without (its plaintext then crosses no pipe).
  HRESULT hr = prepare_decryption(f.h, f.owner, f.secring, f.keyring.get(), verify, ask_keyfile, f.input, &pass,
                                  name, MAX_PATH, nullptr, &is_tar);
  f.passphrase.reset(pass);
  return hr;
}

// A zip or 7z archive: its password when 7-Zip says it needs one.
HRESULT ask_password(Flow &f) {
  int encrypted = 0;
  HRESULT hr = zelkor_is7zencrypted(zelkorw_get7ZipPath(f.h), f.input, &encrypted);
  if (hr != 0) return ZK_TRACE(hr);
  if (!encrypted) return 0;
  SecretBuffer typed;
  const std::string prompt = strings::text(strings::kDecryptPassphrasePrompt);
  hr = zelkorw_InputBoxEx(f.owner, prompt.c_str(), "Passphrase", typed.text, 0, MAX_PATH, IB_CANCEL | IB_MASK);
  if (hr == ZK_E_CANCELLED) return hr;
  if (hr != 0) return ZK_TRACE(hr);
  f.password.reset(util_strdup(typed.text));
  if (!f.password.get()) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  return 0;
}

HRESULT decrypt_gpg(Flow &f, int verify, int ask_keyfile) {
  char name[MAX_PATH] = "";
  int is_tar = 0;
  HRESULT hr = prepare(f, verify, ask_keyfile, name, is_tar);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  // For Your Eyes Only comes before the tar test: it is only shown, never
  // unpacked to disk, whatever it holds.
  if (std::strcmp(name, kConsoleName) == 0)
    return zelkorw_decrypt_fyeo(f.h, f.owner, f.secring, f.keyring.get(), f.passphrase.get(), f.input);
  if (is_tar) return extract(f, Kind::gpg);
  return save_single(f, Kind::gpg, name);
}

HRESULT decrypt_and_unpack(Flow &f, int verify, int ask_keyfile, const archive_type_entry *table) {
  int32_t type = match_archive_type(f.input, table);
  if (type == ARC_NONE) type = choose_archive_type(f.owner, table);
  switch (type) {
    case ARC_NONE:
      return 0;
    case ARC_GPG:
      return decrypt_gpg(f, verify, ask_keyfile);
    case ARC_ZIP:
    case ARC_7Z:
      if (HRESULT hr = ask_password(f); hr != 0) return hr;
      return extract(f, Kind::sevenzip);
    case ARC_LZH:
    case ARC_CAB:
      return extract(f, Kind::sevenzip);
    default: {
      // tgz and tar.gz are gzip; every other type is handled as tar.bz2.
      const Kind kind = type == ARC_TGZ || type == ARC_TAR_GZ ? Kind::gzip_tar : Kind::bzip2_tar;
      switch (message_box(strings::text(strings::kUntarAfterExtract), "Confirmation", ZK_MB_YESNOCANCEL)) {
        case ZK_IDYES:
          return extract(f, kind);
        case ZK_IDNO:
          return save_single(f, kind, nullptr);
        default:
          return 0;
      }
    }
  }
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgpdecrypt(zelkorw_handle *h, void *owner, const char *input, const char *dest,
                                  stringlist *secring, stringlist *keyring, int ask_keyfile, int verify,
                                  const archive_type_entry *table) {
  if (!h || !input || !table) return ZK_TRACE(ZK_E_INVALIDARG);
  Flow f{h, owner, input, dest, secring, {}, {}, {}};
  if (HRESULT hr = copy_keyring(keyring, f.keyring); hr != 0) return hr;
  return decrypt_and_unpack(f, verify, ask_keyfile, table);
}

ZK_API HRESULT zelkorw_zgpdecryptonly(zelkorw_handle *h, void *owner, const char *input, const char *dest,
                                      stringlist *secring, stringlist *keyring, int verify) {
  if (!h || !input) return ZK_TRACE(ZK_E_INVALIDARG);
  Flow f{h, owner, input, dest, secring, {}, {}, {}};
  if (HRESULT hr = copy_keyring(keyring, f.keyring); hr != 0) return hr;
  char name[MAX_PATH] = "";
  int is_tar = 0;
  HRESULT hr = prepare(f, verify, 0, name, is_tar);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  if (std::strcmp(name, kConsoleName) == 0)
    return zelkorw_decrypt_fyeo(h, owner, secring, f.keyring.get(), f.passphrase.get(), input);
  // Whatever it holds (a tar too) is saved as one file.
  std::string path;
  hr = ask_output(f, zk::flows::proposed_name(name, input), path);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  // This flow gives the decryption itself no keyrings.
  return result_of(ops::decrypt(h, owner, nullptr, nullptr, f.passphrase.get(), input, path.c_str()),
                   ZK_E_DECRYPTION_FAILED);
}

}  // extern "C"
