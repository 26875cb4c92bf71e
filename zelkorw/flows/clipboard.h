// The clipboard of the text flows: its text read as the engine's code
// page, armoured text put on it as plain text, and decrypted text put on
// it marked secret for clipboard managers.
#ifndef ZK_ZELKORW_FLOWS_CLIPBOARD_H
#define ZK_ZELKORW_FLOWS_CLIPBOARD_H

#include <QString>
#include <string>
#include <string_view>

#include "zelkorw/base.h"
#include "util/secret.h"

namespace zk::flows {

// The MIME type and value that tell clipboard managers (KDE's Klipper and
// those that follow it) not to keep an entry.
inline constexpr char kPasswordManagerHint[] = "x-kde-passwordManagerHint";
inline constexpr char kSecretValue[] = "secret";

// A snapshot of the clipboard's text in the engine's code page.  0;
// kNoText when the clipboard holds no text (or an empty one);
// kNotInCodepage when a character of it has no place in the code page;
// ZK_E_INVALID_FUNCTION (traced) without a clipboard (no QGuiApplication,
// or not on its thread).
inline constexpr HRESULT kNoText = 2;
inline constexpr HRESULT kNotInCodepage = 3;
HRESULT read_clipboard_text(SecretBuffer &text);

// Replaces the clipboard's content by text (US-ASCII armour or any text)
// as plain text.  0 or ZK_E_INVALID_FUNCTION (traced) without a clipboard.
HRESULT put_clipboard_text(const QString &text);

// Replaces the clipboard's content by utf8 as plain text that carries
// the secret hint.  The copies made on the way are wiped.  0 or
// ZK_E_INVALID_FUNCTION (traced) without a clipboard.
HRESULT put_secret_clipboard_text(std::string_view utf8);

}  // namespace zk::flows

#endif
