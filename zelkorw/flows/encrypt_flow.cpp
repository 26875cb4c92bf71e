// zelkorw_zgpencrypt: the chosen items encrypted or archived into one file
// the user names.  The save dialog picks the format; the format asks for
// recipients or a passphrase; an output inside a selected folder is
// refused; then one operation runs in the progress window.
#include <QDir>
#include <QWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/formats.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "flows/encrypt_recipients.h"
#include "flows/encrypt_targets.h"
#include "ops/outcome.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

using zk::flows::GpgInput;

// What the chosen format needs besides the items: its recipients, or the
// passphrase (wiped when the flow ends).
struct Answers {
  zk::StringListPtr recipients;
  zk::SecretBuffer passphrase;
  const char *secret() const { return passphrase.get(); }
};

// Asks for the passphrase of a symmetric or archive row, entered twice
// and at least min_len bytes long.  0, ZK_E_CANCELLED for the close box.
HRESULT ask_passphrase(void *owner, int32_t min_len, Answers &answers) {
  zk::SecretField entry;
  const std::string prompt = zk::strings::text(zk::strings::kEncryptPassphrasePrompt);
  HRESULT hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase", entry.text(), min_len, entry.size(),
                                  IB_MASK | IB_CONFIRM);
  if (hr == 0 && !answers.passphrase.assign(entry.text())) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  return hr;
}

// Types 1 to 4: gpg on the one file, or on the tar stream of the items.
zk::ops::Outcome run_gpg(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                         const target_filelist *targets, const char *output, stringlist *recipients,
                         const char *passphrase, int sign, int armor) {
  GpgInput kind = GpgInput::tar;
  std::string path;
  if (HRESULT hr = zk::flows::gpg_input_of(targets, kind, path); hr != 0) return {ZK_TRACE(hr), false, {}};
  if (kind == GpgInput::file)
    return zk::ops::encrypt(h, owner, secring, keyring, path.c_str(), output, recipients, passphrase, sign, armor);
  return zk::ops::tarencrypt(h, owner, secring, keyring, target_filelist_get_basedir(targets),
                             target_filelist_get_files(targets), output, recipients, passphrase, sign, armor);
}

// Step 9: the operation of the row's type.  A type without one runs
// nothing and gives 0.
zk::ops::Outcome run_format(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                            const target_filelist *targets, const char *output, const format_entry &row,
                            const Answers &answers, int sign) {
  const char *base = target_filelist_get_basedir(targets);
  stringlist *files = target_filelist_get_files(targets);
  const char *secret = answers.secret();
  switch (row.type) {
    case FMT_GPG_PUBKEY:
    case FMT_GPG_PUBKEY_ARMOR:
      return run_gpg(h, owner, secring, keyring, targets, output, answers.recipients.get(), zelkorw_getPassphrase(h),
                     sign, row.armor);
    case FMT_GPG_SYMMETRIC:
    case FMT_GPG_SYMMETRIC_ARMOR:
      return run_gpg(h, owner, secring, keyring, targets, output, nullptr, secret, 0, row.armor);
    case FMT_ZIP:
      return zk::ops::sevenzip_encrypt(h, owner, base, files, output, secret, ZELKOR_7Z_ZIP);
    case FMT_ZIP_AES256:
      return zk::ops::sevenzip_encrypt(h, owner, base, files, output, secret, ZELKOR_7Z_ZIP_AES256);
    case FMT_7Z:
      return zk::ops::sevenzip_encrypt(h, owner, base, files, output, secret, ZELKOR_7Z_7Z);
    case FMT_ZIP_NOPASS:
      return zk::ops::sevenzip_encrypt(h, owner, base, files, output, nullptr, ZELKOR_7Z_ZIP_PLAIN);
    case FMT_7Z_NOPASS:
      return zk::ops::sevenzip_encrypt(h, owner, base, files, output, nullptr, ZELKOR_7Z_7Z_PLAIN);
    case FMT_TAR_GZ:
      return zk::ops::tar(h, owner, base, files, output, 1);
    case FMT_TAR_BZ2:
      return zk::ops::tar(h, owner, base, files, output, 2);
    case FMT_TAR:
      return zk::ops::tar(h, owner, base, files, output, 0);
    case FMT_SFX:
      return zk::ops::encryptsfx(h, owner, base, files, output, secret);
    default:
      return {};
  }
}

bool is_public_key_type(int32_t type) { return type == FMT_GPG_PUBKEY || type == FMT_GPG_PUBKEY_ARMOR; }

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgpencrypt(zelkorw_handle *h, void *owner, const target_filelist *targets,
                                  stringlist *secring, stringlist *keyring, stringlist *recipients,
                                  int recipients_from_keyfile, int sign, const format_entry *table) {
  if (!h || !targets || !table) return ZK_TRACE(ZK_E_INVALIDARG);
  if (target_filelist_get_number_of_files(targets) < 1) return ZK_TRACE(ZK_E_INVALIDARG);
  if (zk::dialogs::format_rows(table) < 1) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);

  // 1. The flow's own keyring list: a key file the user picks joins it.
  stringlist *raw = nullptr;
  if (HRESULT hr = stringlist_create(&raw); hr != 0) return ZK_TRACE(hr);
  zk::StringListPtr keyrings(raw);
  if (keyring)
    if (HRESULT hr = stringlist_concat(keyrings.get(), keyring); hr != 0) return ZK_TRACE(hr);

  // 2.-4. The output and its format.
  zk::dialogs::SaveDialog::Request request;
  request.table = table;
  request.title = zk::ui::from_engine(zk::strings::text(zk::strings::kSaveAs));
  // The dialog starts where the chosen items are.
  const char *base = target_filelist_get_basedir(targets);
  request.folder = base && *base ? zk::ui::from_engine(base) : QDir::currentPath();
  request.name = zk::dialogs::safe_file_name(zk::ui::from_engine(zk::flows::default_output_name(targets)));
  // "gpg" for every table the programs pass; a table that starts with
  // another format names its own, so that a zip is never called .gpg.
  request.default_ext = zk::dialogs::format_suffix(table[0]);
  std::string output;
  int row = -1;
  HRESULT hr = zk::dialogs::run_save_dialog(request, static_cast<QWidget *>(owner), output, row);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  const format_entry &format = table[row >= 0 && row < zk::dialogs::format_rows(table) ? row : 0];

  // 5.-7. What the format needs.
  Answers answers;
  raw = nullptr;
  if ((hr = stringlist_create(&raw)) != 0) return ZK_TRACE(hr);
  answers.recipients.reset(raw);
  if (format.public_key) {
    zk::flows::RecipientSources sources;
    sources.preset = recipients;
    sources.from_keyfile = recipients_from_keyfile != 0;
    sources.sign = sign != 0;
    sources.export_table = table;
    hr = zk::flows::gather_recipients(h, owner, secring, keyrings.get(), sources, answers.recipients.get());
    if (hr == zk::flows::kEndQuietly) return 0;
    if (hr != 0) return ZK_TRACE(hr);
  } else if (format.min_passphrase != -1) {
    hr = ask_passphrase(owner, format.min_passphrase, answers);
    if (hr == ZK_E_CANCELLED) return 0;
    if (hr != 0) return ZK_TRACE(hr);
  }
  // A public-key type never runs without a recipient: gpg would encrypt
  // symmetrically with the passphrase of the user's own key.
  if (is_public_key_type(format.type) && stringlist_get_len(answers.recipients.get()) == 0) {
    zk::flows::tell_no_recipients();
    return 0;
  }

  // 8. Never inside a folder being encrypted.
  bool inside = false;
  if ((hr = zk::flows::output_inside_selected_folder(output.c_str(), targets, inside)) != 0) return ZK_TRACE(hr);
  if (inside) {
    zk::dialogs::message_box(zk::strings::text(zk::strings::kOutputInsideFolder), "Error", ZK_MB_OK);
    return 0;
  }

  // 9. The operation.
  const zk::ops::Outcome outcome =
      run_format(h, owner, secring, keyrings.get(), targets, output.c_str(), format, answers, sign);
  if (outcome.status < 0) return ZK_TRACE(outcome.status);
  return outcome.status;
}

}  // extern "C"
