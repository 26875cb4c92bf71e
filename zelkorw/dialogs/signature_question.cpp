// The signature question: one block per signature (what it is, the
// signer's user ID on one line with its validity, the primary
// fingerprint in groups of four), the texts of the string table around
// them, plain text only.
#include "dialogs/signature_question.h"

#include <strings.h>

#include <cstdlib>

#include "zelkor/zelkor_fields.h"
#include "zelkor/zelkor_key_names.h"
#include "dialogs/dialog_support.h"
#include "dialogs/shown_text.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"

namespace zk::dialogs {
namespace {

namespace strings = zk::strings;

// MB_DEFBUTTON2: the second button (No) is the default.
constexpr unsigned kDefaultSecond = 0x100u;

std::string keyword(const std::string &line) {
  return line.rfind("[GNUPG:] ", 0) == 0 ? job::field(line, ' ', 1) : std::string();
}

unsigned state_text(Signature::State s) {
  switch (s) {
    case Signature::State::good: return strings::kSigGood;
    case Signature::State::bad: return strings::kSigBad;
    case Signature::State::no_key: return strings::kSigUnknownKey;
    case Signature::State::expired: return strings::kSigExpired;
    case Signature::State::expired_key: return strings::kSigExpiredKey;
    case Signature::State::revoked_key: return strings::kSigRevokedKey;
  }
  return strings::kSigGood;
}

unsigned validity_text(const std::string &v) {
  if (v == "ULTIMATE") return strings::kValidityUltimate;
  if (v == "FULLY") return strings::kValidityFull;
  if (v == "MARGINAL") return strings::kValidityMarginal;
  if (v == "NEVER") return strings::kValidityNever;
  return strings::kValidityUnknown;
}

// One signature's lines, each indented; nothing from outside can start
// a line of its own.
std::string block(const Signature &s) {
  std::string text = strings::text(state_text(s.state)) + "\n";
  if (s.state == Signature::State::no_key) {
    text += "  " + strings::text(strings::kSigKeyId) + ": " + grouped(one_line(s.key_id)) + "\n";
    return text;
  }
  text += "  " + (s.user_id.empty() ? grouped(one_line(s.key_id)) : one_line(s.user_id));
  if (s.state != Signature::State::bad && !s.validity.empty())
    text += "  (" + strings::text(validity_text(s.validity)) + ")";
  text += "\n";
  if (!s.fingerprint.empty())
    text += "  " + strings::text(strings::kSigFingerprint) + ": " + grouped(one_line(s.fingerprint)) + "\n";
  else if (!s.key_id.empty())
    text += "  " + strings::text(strings::kSigKeyId) + ": " + grouped(one_line(s.key_id)) + "\n";
  return text;
}

}  // namespace

std::vector<Signature> signatures_of(const std::vector<std::string> &lines) {
  std::vector<Signature> out;
  Signature *current = nullptr;
  auto begin = [&](Signature::State state, const std::string &line, bool with_uid) {
    // gpg 2 opens each signature with NEWSIG; gpg 1.4 does not: a new
    // verdict line starts a new signature either way.
    out.push_back({});
    current = &out.back();
    current->state = state;
    current->key_id = job::field(line, ' ', 2);
    if (with_uid) current->user_id = from_utf8(job::percent_decoded(job::field_rest(line, ' ', 3)));
  };
  for (const std::string &line : lines) {
    const std::string k = keyword(line);
    if (k == "GOODSIG") begin(Signature::State::good, line, true);
    else if (k == "BADSIG") begin(Signature::State::bad, line, true);
    else if (k == "EXPSIG") begin(Signature::State::expired, line, true);
    else if (k == "EXPKEYSIG") begin(Signature::State::expired_key, line, true);
    else if (k == "REVKEYSIG") begin(Signature::State::revoked_key, line, true);
    else if (k == "ERRSIG") {
      // "ERRSIG <keyid> <pkalgo> <hashalgo> <sig_class> <time> <rc>": rc 9 is a missing key.
      begin(Signature::State::no_key, line, false);
      if (job::field(line, ' ', 7) != "9") current->state = Signature::State::bad;
    } else if (k == "VALIDSIG" && current) {
      // The primary key's fingerprint is the last field (11); the signing key's (2) stands in.
      std::string fpr = job::field(line, ' ', 11);
      current->fingerprint = fpr.empty() ? job::field(line, ' ', 2) : fpr;
    } else if (k.rfind("TRUST_", 0) == 0 && current) {
      current->validity = k.substr(6);
    }
  }
  return out;
}

void fill_validity(std::vector<Signature> &signatures, const char *gpg, const char *homedir) {
  std::vector<std::string> ids;
  for (const Signature &s : signatures)
    if (s.validity.empty() && s.state != Signature::State::no_key)
      ids.push_back(s.fingerprint.empty() ? s.key_id : s.fingerprint);
  if (ids.empty() || !gpg || !homedir) return;
  std::vector<zk::query::KeyName> names;
  if (zk::query::key_names(gpg, homedir, ids, names) != 0) return;
  for (Signature &s : signatures) {
    if (!s.validity.empty() || s.state == Signature::State::no_key) continue;
    const zk::query::KeyName *key = zk::query::find_key(names, s.fingerprint.empty() ? s.key_id : s.fingerprint);
    if (!key) continue;
    // Field 2 of the key's "pub" record.
    switch (key->validity) {
      case 'u': s.validity = "ULTIMATE"; break;
      case 'f': s.validity = "FULLY"; break;
      case 'm': s.validity = "MARGINAL"; break;
      case 'n': s.validity = "NEVER"; break;
      default: s.validity = "UNDEFINED"; break;
    }
  }
}

bool signature_question(const std::vector<Signature> &signatures, const char *my_fpr, SignatureQuestion &q) {
  bool any_good = false, any_bad = false, doubtful = false, own = false;
  for (const Signature &s : signatures) {
    if (s.state == Signature::State::good) any_good = true;
    if (s.state == Signature::State::bad) any_bad = true;
    if (s.state == Signature::State::revoked_key) doubtful = true;
    if (s.state == Signature::State::good && my_fpr && !s.fingerprint.empty() &&
        !strcasecmp(s.fingerprint.c_str(), my_fpr))
      own = true;
  }
  // Signed by the own key: nothing to ask, unless a signature is bad.
  if (own && !any_bad) return false;
  if (signatures.empty()) {
    q.text = strings::text(strings::kSignaturesNotVerified) + strings::text(strings::kSigNone) + "\n\n" +
             strings::text(strings::kContinue);
    q.caption = "Alert";
    q.type = ZK_MB_YESNO | ZK_MB_ICONWARNING;
    return true;
  }
  q.text = strings::text(any_good && !any_bad ? strings::kSignaturesVerified : strings::kSignaturesNotVerified);
  for (const Signature &s : signatures) q.text += block(s);
  q.text += "\n";
  if (any_bad) q.text += strings::text(strings::kSigBadWarning) + "\n";
  q.text += strings::text(strings::kContinue);
  bool all_good = true;
  for (const Signature &s : signatures) all_good = all_good && s.state == Signature::State::good;
  if (all_good) {
    q.caption = "Confirmation";
    q.type = ZK_MB_YESNO | ZK_MB_ICONQUESTION;
  } else {
    q.caption = "Alert";
    // Changed data or a revoked signer: No is the default answer.
    q.type = ZK_MB_YESNO | ZK_MB_ICONWARNING | (any_bad || doubtful ? kDefaultSecond : 0u);
  }
  return true;
}

HRESULT ask_signatures(const std::vector<Signature> &signatures, const char *my_fpr) {
  SignatureQuestion q;
  if (!signature_question(signatures, my_fpr, q)) return 0;
  return message_box(q.text, q.caption, q.type) == ZK_IDYES ? 0 : ZK_E_CANCELLED;
}

}  // namespace zk::dialogs
