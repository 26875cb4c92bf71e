// Text and the clipboard: text encrypted from memory, the clipboard or
// into a file, and encrypted text decrypted from memory, the clipboard or
// a file into the character set the user picks.
//
// Encryption: the own passphrase when signing, the kind of encryption
// (dialog 134), nkf into UTF-8 with CR LF line ends, gpg.  Decryption:
// the character set (dialog 135), the passphrase the data needs, gpg,
// and nkf into the chosen character set.  The plaintext lives only in
// wiped buffers and in what the caller receives.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <QString>
#include <QWidget>
#include <cerrno>
#include <string>
#include <string_view>

#include "dialogs/own_passphrase.h"
#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/formats.h"
#include "dialogs/open_dialog.h"
#include "dialogs/strings.h"
#include "flows/charset_dialog.h"
#include "flows/clipboard.h"
#include "util/secret.h"
#include "flows/fyeo_secret.h"
#include "flows/fyeo_viewer.h"
#include "flows/text_charsets.h"
#include "flows/text_pipeline.h"
#include "zelkorw/platform.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw_clipboard";

namespace {

using zk::flows::Decryption;
using zk::SecretBuffer;

// The open dialog of a file to decrypt.
const format_entry kEncryptedFiles[] = {
    {FMT_GPG_PUBKEY, "gpg Files(*.gpg)", 0, nullptr, "gpg", 0, 0, -1},
    {FMT_GPG_PUBKEY, "All Files(*.*)", 0, nullptr, "*", 0, 0, -1},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, -1},
};

// The list of dialog 134: fingerprints, or the symmetric passphrase,
// which is wiped before the list goes.
struct ChoiceList {
  stringlist *list = nullptr;
  ChoiceList() { stringlist_create(&list); }
  ~ChoiceList() {
    for (stringlist_node *n = list ? stringlist_get_head(list) : nullptr; n; n = stringlist_get_next(n)) {
      char *text = const_cast<char *>(stringlist_get_string(n));
      zk::wipe_bytes(text, strlen(text));
    }
    if (list) stringlist_release(&list);
  }
  ChoiceList(const ChoiceList &) = delete;
  ChoiceList &operator=(const ChoiceList &) = delete;
};

void clear_out(char **out, size_t *len) {
  if (out) *out = nullptr;
  if (len) *len = 0;
}

void tell(unsigned id) { zk::dialogs::message_box(zk::strings::text(id), "Error", ZK_MB_OK | ZK_MB_ICONERROR); }

// The own key's passphrase when it is still needed; a wrong one is said
// and gives false.
bool own_passphrase_ready(zelkorw_handle *h, void *owner) {
  if (!zelkorw_fNeedPassphrase(h)) return true;
  return zk::dialogs::own_passphrase_or_say(h, owner);
}

// What every entry checks before it asks anything: a handle with nkf and
// a character set of the table (or the code page's own).
HRESULT check_call(zelkorw_handle *h, const char *charset, std::string &nkf_charset) {
  if (!h) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zelkorw_getNkfPath(h)) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  if (!zk::flows::caller_charset(charset, nkf_charset)) return ZK_TRACE(ZK_E_INVALIDARG);
  return 0;
}

// The result buffer of the caller: the bytes and one spare byte, zero.
HRESULT hand_over(const SecretBuffer &result, char **out, size_t *out_len) {
  if (result.empty()) return 0;
  char *block = static_cast<char *>(util_malloc(result.size() + 1));
  if (!block) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  memcpy(block, result.data(), result.size());
  block[result.size()] = '\0';
  *out = block;
  *out_len = result.size();
  return 0;
}

// Encrypts text (in charset, an nkf name) after the dialogs.  0 with
// encrypted empty when the user gave up or cancelled.
HRESULT encrypt_text(zelkorw_handle *h, stringlist *secring, stringlist *keyring, void *owner, std::string_view text,
                     const std::string &charset, int sign, int armor, SecretBuffer &encrypted) {
  encrypted.clear();
  if (sign && !own_passphrase_ready(h, owner)) return 0;

  ChoiceList choice;
  if (!choice.list) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  int is_public = 0;
  HRESULT hr = zelkorw_selectGpgEncType(h, owner, secring, keyring, choice.list, &is_public);
  if ((static_cast<uint32_t>(hr) & 0xFFFFu) == ERROR_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  if (stringlist_get_len(choice.list) == 0) {
    if (!is_public) return ZK_TRACE(ZK_E_INVALID_DATA);
    // Never symmetric encryption in place of recipients.
    tell(zk::strings::kNoRecipients);
    return ZK_E_INVALID_DATA;
  }

  SecretBuffer utf8;
  hr = zk::flows::nkf_convert(zelkorw_getNkfPath(h), charset, "UTF-8", text, utf8);
  if (hr == ZK_E_INVALID_DATA) {
    tell(zk::strings::kCharsetConversionFailed);
    return hr;
  }
  if (hr != 0) return ZK_TRACE(hr);

  if (is_public)
    hr = zk::flows::gpg_encrypt(h, secring, keyring, choice.list, zelkorw_getPassphrase(h), sign, armor,
                                utf8.view(), encrypted);
  else
    hr = zk::flows::gpg_encrypt(h, secring, keyring, nullptr,
                                stringlist_get_string(stringlist_get_head(choice.list)), 0, armor, utf8.view(),
                                encrypted);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// Decrypts data whose plaintext is in charset into the character set the
// user picks (*row receives its row).  0 with plain empty and *done
// false when the user gave up, or when the plaintext was for the user's
// eyes only ("_CONSOLE"): that is shown in the viewer and goes nowhere
// else.
HRESULT decrypt_data(zelkorw_handle *h, stringlist *secring, stringlist *keyring, std::string_view data,
                     void *owner, int verify, const std::string &charset, SecretBuffer &converted, int &row,
                     bool &done) {
  converted.clear();
  done = false;
  row = zk::flows::choose_charset(static_cast<QWidget *>(owner));
  const zk::flows::CharsetRow &target = zk::flows::charset_row(row);

  int is_public = 0;
  HRESULT hr = zelkor_ispublicencrypted_buff(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                             data.data(), data.size(), &is_public);
  if (hr != 0) return ZK_TRACE(hr);

  // The passphrase of this one call.
  SecretBuffer passphrase;
  if (is_public) {
    // Without an own key there is nothing to decrypt with: no question.
    if (!zelkorw_getMyFpr(h)) return ZK_E_DECRYPTION_FAILED;
    if (!own_passphrase_ready(h, owner)) return 0;
    if (!passphrase.assign(zelkorw_getPassphrase(h))) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  } else {
    zk::SecretField entry;
    const std::string prompt = zk::strings::text(zk::strings::kDecryptPassphrasePrompt);
    hr = zelkorw_InputBoxEx(owner, prompt.c_str(), "Passphrase", entry.text(), 0, entry.size(),
                            IB_CANCEL | IB_MASK);
    if (hr == ZK_E_CANCELLED) return hr;
    if (hr != 0) return ZK_TRACE(hr);
    if (!passphrase.assign(entry.text())) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }

  SecretBuffer plain;
  Decryption verdict = Decryption::failed;
  bool for_eyes_only = false;
  hr = zk::flows::gpg_decrypt(h, secring, keyring, verify, passphrase.get(), data, plain, verdict, &for_eyes_only);
  passphrase.clear();
  if (hr != 0) return ZK_TRACE(hr);
  if (verdict == Decryption::not_encrypted) {
    tell(zk::strings::kNotEncrypted);
    return ZK_E_DECRYPTION_FAILED;
  }
  if (verdict != Decryption::decrypted) return ZK_TRACE(ZK_E_DECRYPTION_FAILED);
  if (for_eyes_only) {
    // A message for the user's eyes only goes to the viewer alone: never
    // to the clipboard, the caller's buffer or a file.
    QString shown;
    if (zk::fyeo::display_text_of(plain.view(), shown)) {
      plain.clear();
      return zk::fyeo::run_viewer(static_cast<QWidget *>(owner), shown);
    }
    plain.clear();
    tell(zk::strings::kCharsetConversionFailed);
    return ZK_E_INVALID_DATA;
  }

  hr = zk::flows::nkf_convert(zelkorw_getNkfPath(h), charset, target.nkf, plain.view(), converted);
  if (hr == ZK_E_INVALID_DATA) {
    tell(zk::strings::kCharsetConversionFailed);
    return hr;
  }
  if (hr != 0) return ZK_TRACE(hr);
  done = true;
  return 0;
}

// The clipboard's text, or the reason there is none said to the user.
HRESULT clipboard_snapshot(SecretBuffer &text) {
  HRESULT hr = zk::flows::read_clipboard_text(text);
  if (hr == zk::flows::kNoText) {
    tell(zk::strings::kNoClipboardText);
    return ZK_E_INVALID_DATA;
  }
  if (hr == zk::flows::kNotInCodepage) {
    tell(zk::strings::kCharsetConversionFailed);
    return ZK_E_INVALID_DATA;
  }
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

// Writes data to a new or emptied file at path.
HRESULT write_whole_file(const char *path, const SecretBuffer &data) {
  zk::UniqueFd file(zk::open_cloexec(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!file.valid()) return ZK_TRACE(zk::hresult_from_errno(errno));
  if (!zk::write_all(file.get(), data.data(), data.size())) return ZK_TRACE(zk::hresult_from_errno(errno));
  if (::close(file.release()) != 0) return ZK_TRACE(zk::hresult_from_errno(errno));
  return 0;
}

// Reads the whole file at path.
HRESULT read_whole_file(const std::string &path, SecretBuffer &data) {
  zk::UniqueFd file(zk::open_cloexec(path.c_str(), O_RDONLY));
  if (!file.valid()) return ZK_TRACE(zk::hresult_from_errno(errno));
  char buf[65536];
  for (;;) {
    long n = zk::read_some(file.get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) return ZK_TRACE(zk::hresult_from_errno(errno));
    if (!data.append(buf, static_cast<size_t>(n))) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

// Decrypts data as decrypt_data does and hands the text to the caller
// (*out stays null when the user gave up).
HRESULT decrypt_to_caller(zelkorw_handle *h, stringlist *secring, stringlist *keyring, std::string_view data,
                          void *owner, int verify, const std::string &charset, char **out, size_t *out_len) {
  SecretBuffer converted;
  int row = 0;
  bool done = false;
  HRESULT hr = decrypt_data(h, secring, keyring, data, owner, verify, charset, converted, row, done);
  if (hr != 0 || !done) return hr;
  return hand_over(converted, out, out_len);
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_buff(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                   void *owner, const char *text, size_t len, const char *charset,
                                                   int sign, int armor, char **out, size_t *out_len) {
  clear_out(out, out_len);
  if (!out || !out_len || (!text && len > 0)) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer encrypted;
  hr = encrypt_text(h, secring, keyring, owner, std::string_view(text ? text : "", len), nkf_charset, sign, armor,
                    encrypted);
  if (hr != 0) return hr;
  return hand_over(encrypted, out, out_len);
}

ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_clipboard(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                        void *owner, const char *text, size_t len,
                                                        const char *charset, int sign) {
  if (!text && len > 0) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer armoured;
  hr = encrypt_text(h, secring, keyring, owner, std::string_view(text ? text : "", len), nkf_charset, sign, 1,
                    armoured);
  if (hr != 0 || armoured.empty()) return hr;
  hr = zk::flows::put_clipboard_text(
      QString::fromLatin1(armoured.data(), static_cast<qsizetype>(armoured.size())));
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkorw_zgpencrypt_textbuff_to_file(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                   void *owner, const char *text, size_t len, const char *charset,
                                                   int sign, const format_entry *table) {
  if ((!text && len > 0) || !table) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  char path[MAX_PATH] = {};
  int32_t row = 0;
  hr = zelkorw_save_file_dialog(owner, nullptr, table, nullptr, nullptr, "gpg", path, sizeof path, &row);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  if (row < 0 || row >= zk::dialogs::format_rows(table)) row = 0;
  SecretBuffer encrypted;
  hr = encrypt_text(h, secring, keyring, owner, std::string_view(text ? text : "", len), nkf_charset, sign,
                    table[row].armor, encrypted);
  if (hr != 0 || encrypted.empty()) return hr;
  hr = write_whole_file(path, encrypted);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkorw_zgpencrypt_clipboard_text(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                 void *owner, int sign) {
  std::string nkf_charset;
  HRESULT hr = check_call(h, zelkorw_codepage(), nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer text;
  if ((hr = clipboard_snapshot(text)) != 0) return hr;
  SecretBuffer armoured;
  hr = encrypt_text(h, secring, keyring, owner, text.view(), nkf_charset, sign, 1, armoured);
  text.clear();
  if (hr != 0 || armoured.empty()) return hr;
  hr = zk::flows::put_clipboard_text(
      QString::fromLatin1(armoured.data(), static_cast<qsizetype>(armoured.size())));
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_buff(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                     const void *data, size_t len, void *owner, int verify,
                                                     const char *charset, char **out, size_t *out_len) {
  clear_out(out, out_len);
  if (!out || !out_len || (!data && len > 0)) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  return decrypt_to_caller(h, secring, keyring, std::string_view(data ? static_cast<const char *>(data) : "", len),
                           owner, verify, nkf_charset, out, out_len);
}

ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_clipboard(zelkorw_handle *h, stringlist *secring,
                                                          stringlist *keyring, void *owner, int verify,
                                                          const char *charset, char **out, size_t *out_len) {
  clear_out(out, out_len);
  if (!out || !out_len) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer data;
  if ((hr = clipboard_snapshot(data)) != 0) return hr;
  return decrypt_to_caller(h, secring, keyring, data.view(), owner, verify, nkf_charset, out, out_len);
}

ZK_API HRESULT zelkorw_zgpdecrypt_textbuff_from_file(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                     void *owner, int verify, const char *charset, char **out,
                                                     size_t *out_len) {
  clear_out(out, out_len);
  if (!out || !out_len) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::OpenDialog::Request request;
  request.table = kEncryptedFiles;
  std::string path;
  hr = zk::dialogs::run_open_dialog(request, static_cast<QWidget *>(owner), path);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer data;
  if ((hr = read_whole_file(path, data)) != 0) return ZK_TRACE(hr);
  return decrypt_to_caller(h, secring, keyring, data.view(), owner, verify, nkf_charset, out, out_len);
}

ZK_API HRESULT zelkorw_zgpdecrypt_clipboard_text(zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                                 void *owner, const char *charset, int verify) {
  std::string nkf_charset;
  HRESULT hr = check_call(h, charset, nkf_charset);
  if (hr != 0) return ZK_TRACE(hr);
  SecretBuffer data;
  if ((hr = clipboard_snapshot(data)) != 0) return hr;
  SecretBuffer converted;
  int row = 0;
  bool done = false;
  hr = decrypt_data(h, secring, keyring, data.view(), owner, verify, nkf_charset, converted, row, done);
  data.clear();
  if (hr != 0 || !done) return hr;
  // Text in any of the character sets (UTF-16 holds zero bytes) reaches
  // the clipboard as text, decoded through the set it was converted into.
  SecretBuffer utf8;
  if (!zk::flows::decode_to_utf8(zk::flows::charset_row(row).nkf, converted.view(), utf8)) {
    tell(zk::strings::kCharsetConversionFailed);
    return ZK_E_INVALID_DATA;
  }
  converted.clear();
  hr = zk::flows::put_secret_clipboard_text(utf8.view());
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

}  // extern "C"
