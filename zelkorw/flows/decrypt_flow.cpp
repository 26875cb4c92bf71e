// zelkorw_zgpdecrypt (decrypt and unpack) and zelkorw_zgpdecryptonly
// (decrypt into one file): what the input is, what it needs, where it
// goes, then one operation in the progress window.  A gpg file is
// decrypted once, before the questions (with the progress window up
// while that takes a while): its plaintext waits in a private
// staging folder (or, stored as "_CONSOLE", in wiped memory for the
// viewer) until the user has said where it goes, and the window then only
// puts it in place.
#include <QString>
#include <QWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "flows/decrypt_prepare.h"
#include "flows/folder_chooser.h"
#include "flows/fyeo_secret.h"
#include "flows/fyeo_viewer.h"
#include "flows/same_file.h"
#include "flows/stored_name.h"
#include "ops/decrypt_once.h"
#include "ops/outcome.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/flows/decrypt_flow";

namespace {

using zk::dialogs::message_box;
using zk::SecretBuffer;
using zk::SecretField;
namespace ops = zk::ops;
namespace strings = zk::strings;

// What a flow returns when its operation ran and failed: the progress
// window has told the user, so it is not traced again.
constexpr HRESULT kUnpackFailed = static_cast<HRESULT>(0x80004005);  // E_FAIL

// The save dialog's one row: every file.
const format_entry kAllFiles[] = {
    {FMT_GPG_PUBKEY, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
    {FMT_END, "", 0, nullptr, "", 0, 0, -1},
};

// How an archive that is no gpg file is unpacked.
enum class Kind { sevenzip, gzip_tar, bzip2_tar };

// One run of a flow: its arguments and what it holds until the end.
struct Flow {
  zelkorw_handle *h;
  void *owner;
  const char *input;
  const char *dest;  // null or empty: the user chooses
  stringlist *secring;
  zk::StringListPtr keyring;  // the caller's list, copied
  SecretBuffer passphrase;    // for gpg
  SecretBuffer password;      // for 7-Zip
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

// The destination folder, or one the user picks (ZK_E_CANCELLED when the
// user cancelled).
HRESULT destination_folder(const Flow &f, zk::flows::FolderChoice &choice) {
  if (f.dest && *f.dest) {
    choice.folder = f.dest;
    choice.overwrite = true;
    return 0;
  }
  HRESULT hr = zk::flows::choose_folder(f.owner, folder_of(f.input), choice);
  if (hr == ZK_E_CANCELLED) return hr;
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// Unpacks into the destination folder, or one the user picks.
HRESULT extract(Flow &f, Kind kind) {
  zk::flows::FolderChoice choice;
  if (HRESULT hr = destination_folder(f, choice); hr != 0) return hr;
  const char *folder = choice.folder.c_str();
  const int overwrite = choice.overwrite ? 1 : 0;
  switch (kind) {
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

// Writes one decompressed file (the tar family); no name is proposed.
HRESULT save_decompressed(Flow &f) {
  std::string path;
  HRESULT hr = ask_output(f, std::string(), path);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  return result_of(ops::sevenzip_gunzip(f.h, f.owner, f.input, path.c_str()), kUnpackFailed);
}

// A zip or 7z archive: its password when 7-Zip says it needs one.
HRESULT ask_password(Flow &f) {
  int encrypted = 0;
  HRESULT hr = zelkor_is7zencrypted(zelkorw_get7ZipPath(f.h), f.input, &encrypted);
  if (hr != 0) return ZK_TRACE(hr);
  if (!encrypted) return 0;
  SecretField typed;
  const std::string prompt =
      strings::text(strings::kDecryptPassphrasePrompt) + "\n" + strings::text(strings::kPassphraseOfThisFile);
  hr = zelkorw_InputBoxEx(f.owner, prompt.c_str(), "Passphrase", typed.text(), 0, typed.size(),
                          IB_CANCEL | IB_MASK);
  if (hr == ZK_E_CANCELLED) return hr;
  if (hr != 0) return ZK_TRACE(hr);
  if (!f.password.assign(typed.text())) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  return 0;
}

// What the one decryption of a gpg file left: the staged plaintext, or
// the "_CONSOLE" content for the viewer, and the stored name.
struct Decrypted {
  ops::StagedDecryption staged;
  SecretBuffer shown;
  char name[MAX_PATH] = "";
  // Not 0: the user stopped the decryption in its window, and the flow
  // ends with this (the window has told how).
  HRESULT stopped = 0;
};

// The preparation with the one decryption in the trial's place: 0 with
// the plaintext staged and the passphrase in f; ZK_S_GAVE_UP when the
// user gave up; a refusal or failure as the preparation gives it, with
// nothing staged.  unpack: a tar goes through bsdtar.
HRESULT decrypt_gpg_once(Flow &f, int verify, int ask_keyfile, bool unpack, Decrypted &d) {
  const zk::flows::Decryption once = [&](stringlist *keyring, const char *passphrase, stringlist *signers,
                                         stringlist *fprs) {
    ops::OnceRequest r;
    r.h = f.h;
    r.secring = f.secring;
    r.keyring = keyring;
    r.passphrase = passphrase;
    r.input = f.input;
    r.dest = f.dest;
    r.unpack = unpack;
    r.keep = [&d](const char *data, size_t n) { return d.shown.append(data, n); };
    bool stopped = false;
    HRESULT hr = ops::decrypt_once_shown(f.owner, r, d.staged, signers, fprs, d.name, MAX_PATH, stopped);
    if (hr == 0 && d.staged.kind == ops::StagedDecryption::Kind::tree && !d.staged.tar_ok) {
      // bsdtar did not take the stream that looked like a tar: it is one
      // file after all, and only this rare case decrypts a second time.
      d.staged.stage.discard();
      r.unpack = false;
      hr = ops::decrypt_once_shown(f.owner, r, d.staged, nullptr, nullptr, d.name, MAX_PATH, stopped);
    }
    if (stopped) {
      d.stopped = hr;
      return ZK_E_CANCELLED;
    }
    if (d.staged.write_failure != 0 && d.staged.write_failure != ZK_E_OUTOFMEMORY)
      message_box(strings::text(strings::kPlaintextNotStaged), "Decryption Failed", ZK_MB_OK | ZK_MB_ICONERROR);
    return hr;
  };
  HRESULT hr = zk::flows::prepare_with(f.h, f.owner, f.keyring.get(), verify, ask_keyfile, f.input, f.passphrase,
                                       once);
  if (hr != 0) {
    // Nothing decrypted is kept for a preparation that did not succeed.
    d.staged.stage.discard();
    d.shown.clear();
  }
  return hr;
}

// "_CONSOLE" content in the viewer; never written anywhere.
HRESULT show_console(Flow &f, Decrypted &d) {
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  QString text;
  // A text that cannot be converted leaves the viewer empty.
  if (!zk::fyeo::display_text_of(d.shown.view(), text)) text.clear();
  d.shown.clear();
  return zk::fyeo::run_viewer(static_cast<QWidget *>(f.owner), text);
}

// The staged plaintext as one file, saved where the user says.
HRESULT save_staged(Flow &f, Decrypted &d) {
  std::string path;
  HRESULT hr = ask_output(f, zk::flows::proposed_name(d.name, f.input), path);
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  return result_of(ops::settle_file(f.h, f.owner, d.staged, f.input, path.c_str()), ZK_E_DECRYPTION_FAILED);
}

// The staged entries, moved into the destination folder.
HRESULT extract_staged(Flow &f, Decrypted &d) {
  zk::flows::FolderChoice choice;
  if (HRESULT hr = destination_folder(f, choice); hr != 0) return hr;
  return result_of(
      ops::settle_tree(f.h, f.owner, d.staged, f.input, choice.folder.c_str(), choice.overwrite ? 1 : 0),
      ZK_E_DECRYPTION_FAILED);
}

// A gpg file: one decryption, the questions, then the staged result put
// in place.  unpack: a tar is unpacked into a folder (else one file).
HRESULT decrypt_gpg(Flow &f, int verify, int ask_keyfile, bool unpack) {
  Decrypted d;
  HRESULT hr = decrypt_gpg_once(f, verify, ask_keyfile, unpack, d);
  if (d.stopped != 0) return d.stopped;
  if (hr == ZK_S_GAVE_UP) return 0;
  if (hr != 0) return hr;
  // For Your Eyes Only comes before the tar test: it is only shown, never
  // unpacked to disk, whatever it holds.
  if (d.staged.kind == ops::StagedDecryption::Kind::memory) return show_console(f, d);
  if (d.staged.kind == ops::StagedDecryption::Kind::tree) return extract_staged(f, d);
  return save_staged(f, d);
}

HRESULT decrypt_and_unpack(Flow &f, int verify, int ask_keyfile, const archive_type_entry *table) {
  int32_t type = match_archive_type(f.input, table);
  if (type == ARC_NONE) type = choose_archive_type(f.owner, table);
  switch (type) {
    case ARC_NONE:
      return 0;
    case ARC_GPG:
      return decrypt_gpg(f, verify, ask_keyfile, true);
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
          return save_decompressed(f);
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
  // Whatever it holds (a tar too) is saved as one file.  The decryption
  // is given the flow's keyrings, for the signatures.
  return decrypt_gpg(f, verify, 0, false);
}

}  // extern "C"
