// The runs of nkf and gpg between memory and pipes for the text flows:
// each child reads its input from a pipe that a writer thread fills from
// memory and writes its output into a pipe that the calling thread drains
// into a secret buffer.  Nothing is written to any file.
//
// A conversion runs first and on its own (text into UTF-8 before gpg
// encrypts it; gpg's plaintext into the chosen character set after gpg
// has said it decrypted), so that the text is never converted from data
// gpg did not vouch for, and so that the conversion can be checked
// against its input (text_charsets.h).  Failures to run are traced with
// source path zelkorw/zelkorw_clipboard.
#ifndef ZK_ZELKORW_FLOWS_TEXT_PIPELINE_H
#define ZK_ZELKORW_FLOWS_TEXT_PIPELINE_H

#include <functional>
#include <string>
#include <string_view>

#include "zelkorw/base.h"
#include "util/secret.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"

namespace zk::flows {

// Starts a child reading in and writing out (the child's pipe ends); the
// caller's copies are closed once it returns 0.
using ChildStart = std::function<HRESULT(HANDLE in, HANDLE out)>;

// Starts a child through start, feeds it input on a writer thread and
// collects its standard output into output until the child closes it.
// The child is not waited for.  0, or the failure (traced).
HRESULT feed_and_collect(const ChildStart &start, std::string_view input, SecretBuffer &output);

// nkf converts text from charset ic into oc with CR LF line ends.
// 0 when nkf exited with 0 and kept every character; ZK_E_INVALID_DATA
// (untraced) when it did not; a failure to run (traced).
HRESULT nkf_convert(const char *nkf, const std::string &ic, const std::string &oc, std::string_view text,
                    SecretBuffer &out);

// gpg encrypts text with the handle's gpg and home: to recipients (with
// passphrase, the own key's, for sign) or, without recipients, with
// passphrase symmetrically.  0; ZK_E_ENCRYPTION_FAILED (untraced) when
// gpg exits with another code than 0; a failure to run (traced).
HRESULT gpg_encrypt(zelkorw_handle *h, stringlist *secring, stringlist *keyring, stringlist *recipients,
                    const char *passphrase, int sign, int armor, std::string_view text, SecretBuffer &out);

// What a decryption came to.
enum class Decryption {
  decrypted,      // gpg exited with 0 and said DECRYPTION_OKAY
  not_encrypted,  // gpg found nothing encrypted to decrypt
  failed,         // a decryption that did not succeed (wrong passphrase, damaged data)
};

// gpg decrypts data (verifying signatures only with verify) into plain.
// 0 with verdict set, or a failure to run (traced).  plain is emptied
// unless the verdict is decrypted.  *for_eyes_only (when given) tells
// whether the decrypted plaintext is named "_CONSOLE": text to be shown,
// never stored or handed on.
HRESULT gpg_decrypt(zelkorw_handle *h, stringlist *secring, stringlist *keyring, int verify,
                    const char *passphrase, std::string_view data, SecretBuffer &plain, Decryption &verdict,
                    bool *for_eyes_only = nullptr);

}  // namespace zk::flows

#endif
