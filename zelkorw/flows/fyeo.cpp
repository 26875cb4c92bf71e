// For Your Eyes Only: a typed message encrypted straight into a file under
// the stored name "_CONSOLE", and such a file shown decrypted in a
// read-only window.  The plaintext goes from the text window through nkf
// into gpg by pipes, and from gpg by a pipe into the viewer; the system
// never writes it to a file, a temporary file or the clipboard.
#include <QString>
#include <QWidget>
#include <algorithm>
#include <string>

#include "dialogs/own_passphrase.h"
#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/strings.h"
#include "flows/encrypt_recipients.h"
#include "flows/fyeo_pipeline.h"
#include "flows/fyeo_secret.h"
#include "flows/fyeo_text_window.h"
#include "flows/fyeo_viewer.h"
#include "zelkorw/platform.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw_fyeo";

namespace zk::fyeo {
namespace {

bool cancelled(HRESULT hr) { return (static_cast<uint32_t>(hr) & 0xFFFFu) == ERROR_CANCELLED; }

// What the encryption is given, as the caller passed it.
struct Request {
  zelkorw_handle *h;
  stringlist *secring;
  stringlist *keyring;
  stringlist *recipients;
  bool keyfile;
  bool sign;
  const format_entry *table;
};

HRESULT new_list(StringListPtr &list) {
  stringlist *p = nullptr;
  HRESULT hr = stringlist_create(&p);
  list.reset(p);
  return hr != 0 ? ZK_TRACE(hr) : 0;
}

// The recipients of a public-key row, in the order of preference: the
// preset list, the keys of a public key file the user picks (that file
// added to keyring_copy), the keys chosen in the key selection dialog.
HRESULT choose_recipients(const Request &r, QWidget *window, stringlist *keyring_copy, stringlist *out) {
  if (r.recipients) return stringlist_concat(out, r.recipients);
  if (r.keyfile) return select_pubkey_file(r.h, window, keyring_copy, out);
  return zelkorw_selectGpgKey(r.h, window, r.secring, r.keyring, out, r.table);
}

// OK in the text window: where, how, to whom; then the run.  0 when done
// or abandoned in a dialog (the user was told of a refusal).
HRESULT encrypt_typed(const Request &r, const QString &typed, QWidget *window) {
  StringListPtr keyring_copy, answers;
  HRESULT hr = new_list(keyring_copy);
  if (hr == 0) hr = new_list(answers);
  if (hr != 0) return hr;
  if (r.keyring && (hr = stringlist_concat(keyring_copy.get(), r.keyring)) != 0) return ZK_TRACE(hr);

  char path[MAX_PATH] = {};
  int32_t row = 0;
  hr = zelkorw_save_file_dialog(window, nullptr, r.table, nullptr, nullptr, "gpg", path, MAX_PATH, &row);
  if (cancelled(hr)) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  const format_entry &format = r.table[std::max(row, 0)];
  if (format.type < FMT_GPG_PUBKEY || format.type > FMT_GPG_SYMMETRIC_ARMOR) return ZK_TRACE(ZK_E_INVALID_DATA);

  EncryptRun run;
  run.gpg = zelkorw_getGpgPath(r.h);
  run.homedir = zelkorw_getConfDir(r.h);
  run.nkf = zelkorw_getNkfPath(r.h);
  run.secring = r.secring;
  run.keyring = keyring_copy.get();
  run.armor = format.armor != 0;
  // A symmetric passphrase typed into the input box.
  zk::SecretField symmetric;

  if (format.public_key) {
    if (r.sign && zelkorw_fNeedPassphrase(r.h) && !dialogs::own_passphrase_or_say(r.h, window)) return 0;
    hr = choose_recipients(r, window, keyring_copy.get(), answers.get());
    if (cancelled(hr)) return 0;
    if (hr != 0) return ZK_TRACE(hr);
    // Never symmetric with the handle's passphrase, which is the user's
    // secret-key passphrase.
    if (stringlist_get_len(answers.get()) == 0) {
      dialogs::message_box(strings::text(strings::kNoRecipients), "Error", ZK_MB_OK | ZK_MB_ICONERROR);
      return 0;
    }
    if (!r.recipients && !r.keyfile && (hr = flows::add_own_key(r.h, answers.get())) != 0) return ZK_TRACE(hr);
    run.recipients = answers.get();
    run.passphrase = zelkorw_getPassphrase(r.h);
    // The message is signed with the own key; a handle without one (the
    // companion program's) encrypts without signing.
    run.sign = zelkorw_getMyFpr(r.h) != nullptr;
  } else {
    hr = zelkorw_InputBoxEx(window, strings::text(strings::kEncryptPassphrasePrompt).c_str(), "Passphrase",
                            symmetric.text(), std::max(format.min_passphrase, 0), symmetric.size(), IB_MASK | IB_CONFIRM);
    if (cancelled(hr)) return 0;
    if (hr != 0) return ZK_TRACE(hr);
    run.passphrase = symmetric.text();
  }

  std::string text = engine_text_of(typed);
  hr = encrypt_text(run, text, path);
  zk::wipe_string(text);
  if (hr != 0) return ZK_TRACE(hr);
  dialogs::message_box("Encryption Completed.", "Message", ZK_MB_OK);
  return 0;
}

}  // namespace
}  // namespace zk::fyeo

extern "C" {

ZK_API HRESULT zelkorw_encrypt_fyeo(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    stringlist *recipients, int keyfile, int sign, const format_entry *table) {
  if (!h || !table) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  const zk::fyeo::Request request{h, secring, keyring, recipients, keyfile != 0, sign != 0, table};
  HRESULT result = 0;
  int value;
  {
    zk::fyeo::TextWindow window(
        [&](const QString &text, QWidget *w) { result = zk::fyeo::encrypt_typed(request, text, w); },
        static_cast<QWidget *>(owner));
    value = window.exec();
  }
  if (value == zk::dialogs::kCancelValue) return ZK_E_CANCELLED;
  return result;
}

ZK_API HRESULT zelkorw_decrypt_fyeo(zelkorw_handle *h, void *owner, stringlist *secring, stringlist *keyring,
                                    const char *passphrase, const char *path) {
  if (!h || !path) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  QString shown;
  {
    zk::fyeo::DecryptRun run;
    run.gpg = zelkorw_getGpgPath(h);
    run.homedir = zelkorw_getConfDir(h);
    run.secring = secring;
    run.keyring = keyring;
    run.passphrase = passphrase;
    zk::SecretBuffer plain;
    // A failure is traced there and leaves the window empty; so does a
    // text that cannot be converted, without a word.
    if (zk::fyeo::decrypt_file(run, path, plain) == 0) zk::fyeo::display_text_of(plain.view(), shown);
  }
  return zk::fyeo::run_viewer(static_cast<QWidget *>(owner), shown);
}

}  // extern "C"
