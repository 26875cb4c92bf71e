// The two dialogues with gpg's key editor on the user's own key: replace
// its user ID, change its passphrase.  Each dialogue is a table of
// question and answer; the runner walks it strictly in order.
#include <cstring>
#include <string>
#include <vector>

#include "zelkor/zelkor_edit_internal.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

using zk::edit::Dialect;
using zk::edit::EditChild;

constexpr int32_t kLineCap = 1024;

// What a step answers.
enum class Say { text, name, email, comment, passphrase, old_passphrase, new_passphrase };

// When a step belongs to the dialogue; every flag given must hold.
enum When : unsigned {
  kAlways = 0,
  kIfPassphrase = 1u << 0,   // a passphrase was supplied
  kIfOld = 1u << 1,          // the old passphrase is not empty
  kIfNewEmpty = 1u << 2,     // the new passphrase is empty
  kGpg1 = 1u << 3,           // gpg 1.4 only
  kGpg2 = 1u << 4,           // gpg 2 only
};

// How often gpg asks it.
enum class Times {
  once,
  maybe,   // gpg may leave it out; then the next step's question comes
  extra,   // as many times as the dialogue's extra count says (may be 0)
};

struct Step {
  const char *prompt;  // the line gpg asks with begins with this
  Say say;
  const char *text;    // for Say::text
  unsigned when;
  Times times;
};

// Replacing the user ID.  gpg 2's agent may hold the passphrase from an
// earlier use of the key, and then does not ask for it.
constexpr Step kChangeUserId[] = {
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "adduid", kAlways, Times::once},
    {"[GNUPG:] GET_LINE keygen.name", Say::name, nullptr, kAlways, Times::once},
    {"[GNUPG:] GET_LINE keygen.email", Say::email, nullptr, kAlways, Times::once},
    {"[GNUPG:] GET_LINE keygen.comment", Say::comment, nullptr, kAlways, Times::once},
    {"[GNUPG:] GET_HIDDEN passphrase.enter", Say::passphrase, nullptr, kIfPassphrase | kGpg1, Times::once},
    {"[GNUPG:] GET_HIDDEN passphrase.enter", Say::passphrase, nullptr, kIfPassphrase | kGpg2, Times::maybe},
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "1", kAlways, Times::once},
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "deluid", kAlways, Times::once},
    {"[GNUPG:] GET_BOOL keyedit.remove.uid.okay", Say::text, "y", kAlways, Times::once},
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "1", kAlways, Times::once},
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "trust", kAlways, Times::once},
    {"[GNUPG:] GET_LINE edit_ownertrust.value", Say::text, "5", kAlways, Times::once},
    {"[GNUPG:] GET_BOOL edit_ownertrust.set_ultimate.okay", Say::text, "y", kAlways, Times::once},
    {"[GNUPG:] GET_LINE keyedit.prompt", Say::text, "save", kAlways, Times::once},
};

// Changing the passphrase.  gpg 1.4 asks for the old passphrase once and
// the new one once for the whole key pair, and confirms an empty one.
// gpg 2's agent asks per secret key: the old passphrase for the first
// (then cached), the new one for the first, and the new one again for
// each further key unless it could pass it on (it does so only from a
// protected key to a non-empty passphrase); it never confirms an empty
// one.  The extra count is worked out before the dialogue.
constexpr Step kChangePassphrase[] = {
    {"[GNUPG:] GET_LINE", Say::text, "passwd", kAlways, Times::once},
    {"[GNUPG:] GET_HIDDEN", Say::old_passphrase, nullptr, kIfOld, Times::once},
    {"[GNUPG:] GET_HIDDEN", Say::new_passphrase, nullptr, kAlways, Times::once},
    {"[GNUPG:] GET_BOOL", Say::text, "y", kIfNewEmpty | kGpg1, Times::once},
    {"[GNUPG:] GET_HIDDEN", Say::new_passphrase, nullptr, kGpg2, Times::extra},
    {"[GNUPG:] GET_LINE", Say::text, "save", kAlways, Times::once},
};

struct Answers {
  Dialect dialect = Dialect::gpg2;
  const char *name = "";
  const char *email = "";
  const char *comment = "";
  const char *passphrase = nullptr;
  const char *old_passphrase = "";
  const char *new_passphrase = "";
  int extra = 0;

  bool holds(unsigned when) const {
    if ((when & kIfPassphrase) && !passphrase) return false;
    if ((when & kIfOld) && !*old_passphrase) return false;
    if ((when & kIfNewEmpty) && *new_passphrase) return false;
    if ((when & kGpg1) && dialect != Dialect::gpg1) return false;
    if ((when & kGpg2) && dialect != Dialect::gpg2) return false;
    return true;
  }

  const char *answer(const Step &s) const {
    switch (s.say) {
      case Say::text: return s.text;
      case Say::name: return name;
      case Say::email: return email;
      case Say::comment: return comment;
      case Say::passphrase: return passphrase;
      case Say::old_passphrase: return old_passphrase;
      case Say::new_passphrase: return new_passphrase;
    }
    return "";
  }
};

bool begins_with(const char *line, const char *prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The status stream seen as a sequence of questions.  A question that has
// been read but not answered stays pending, so that a step gpg left out
// can hand it to the next step.
class Questions {
 public:
  explicit Questions(EditChild &child) : child_(child) {}

  // The next question: 0 with it in *line; ZK_E_INVALID_DATA when the
  // stream ends first or gpg reports an error (a failed self-signature
  // after a wrong passphrase, on gpg 2); a failed read's code.
  HRESULT next(const char **line) {
    if (!pending_) {
      for (;;) {
        if (child_.at_end()) return ZK_E_INVALID_DATA;
        HRESULT hr = child_.read_line(line_, kLineCap);
        if (hr != 0) return hr;
        int32_t code = zelkor_interpret_status(line_);
        if (code == ZELKOR_STATUS_GET_LINE || code == ZELKOR_STATUS_GET_HIDDEN ||
            code == ZELKOR_STATUS_GET_BOOL) {
          break;
        }
        if (code == ZELKOR_STATUS_ERROR) return ZK_E_INVALID_DATA;
      }
      pending_ = true;
    }
    *line = line_;
    return 0;
  }
  void answered() { pending_ = false; }

 private:
  EditChild &child_;
  char line_[kLineCap] = {};
  bool pending_ = false;
};

// Walks the steps that belong to this dialogue, then drains the status
// stream and waits for gpg.  Any failure is traced here.
template <size_t N>
HRESULT run_dialogue(EditChild &child, const Step (&table)[N], const Answers &answers) {
  std::vector<const Step *> steps;
  for (const Step &s : table) {
    if (answers.holds(s.when)) steps.push_back(&s);
  }
  Questions questions(child);
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step &step = *steps[i];
    int times = step.times == Times::extra ? answers.extra : 1;
    for (int t = 0; t < times; ++t) {
      const char *line = nullptr;
      HRESULT hr = questions.next(&line);
      if (hr != 0) return ZK_TRACE(hr);
      if (!begins_with(line, step.prompt)) {
        bool skipped = step.times == Times::maybe && i + 1 < steps.size() &&
                       begins_with(line, steps[i + 1]->prompt);
        if (skipped) break;
        return ZK_TRACE(ZK_E_INVALID_DATA);
      }
      questions.answered();
      if ((hr = child.write_line(answers.answer(step))) != 0) return ZK_TRACE(hr);
    }
  }
  HRESULT hr = child.drain();
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = child.finish()) != 0) return ZK_TRACE(hr);
  return 0;
}

const char *or_empty(const char *text) { return text ? text : ""; }

// gpg 2: learns the key pair's secret keys, checks that the agent's
// protection agrees with the old passphrase the caller holds and that
// the old passphrase is right, makes the agent forget any cached
// passphrase (so that it asks for the old one, which the dialogue
// answers) and works out the extra count.
HRESULT prepare_gpg2_passwd(const char *gpg, const char *homedir, const char *keyid, Answers &answers,
                            std::vector<zk::edit::SecretKey> &keys) {
  HRESULT hr = zk::edit::list_secret_keys(gpg, homedir, keyid, &keys);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = zk::edit::agent_keyinfo(gpg, homedir, &keys, true)) != 0) return ZK_TRACE(hr);
  bool old_given = *answers.old_passphrase != '\0';
  for (const zk::edit::SecretKey &k : keys) {
    if (k.protection != (old_given ? 'P' : 'C')) return ZK_TRACE(ZK_E_INVALID_DATA);
  }
  if (old_given) {
    // gpg 2 reports a wrong old passphrase nowhere on the status stream
    // (it asks the next key's old passphrase instead, which looks like the
    // question for the new one), so the old one is proven first.
    bool good = false;
    hr = zk::edit::verify_passphrase(gpg, homedir, keyid, answers.old_passphrase, &good);
    if (hr != 0) return ZK_TRACE(hr);
    if (!good) return ZK_TRACE(ZK_E_INVALID_DATA);
    if ((hr = zk::edit::agent_keyinfo(gpg, homedir, &keys, true)) != 0) return ZK_TRACE(hr);
  }
  bool passed_on = old_given && *answers.new_passphrase;
  answers.extra = passed_on ? 0 : static_cast<int>(keys.size()) - 1;
  return 0;
}

// gpg 2: every secret key of the pair must now be protected (or clear).
HRESULT check_gpg2_passwd(const char *gpg, const char *homedir, const Answers &answers,
                          std::vector<zk::edit::SecretKey> &keys) {
  HRESULT hr = zk::edit::agent_keyinfo(gpg, homedir, &keys, false);
  if (hr != 0) return ZK_TRACE(hr);
  char wanted = *answers.new_passphrase ? 'P' : 'C';
  for (const zk::edit::SecretKey &k : keys) {
    if (k.protection != wanted) return ZK_TRACE(ZK_E_INVALID_DATA);
  }
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_changeuserid(const char *gpg, const char *homedir, const stringlist *secring,
                                   const stringlist *pubring, const char *keyid, const char *name,
                                   const char *email, const char *comment, const char *passphrase) {
  Answers answers;
  answers.name = or_empty(name);
  answers.email = or_empty(email);
  answers.comment = or_empty(comment);
  answers.passphrase = passphrase;
  // One answer is one line: a line break would answer the next question.
  for (const char *text : {answers.name, answers.email, answers.comment, passphrase}) {
    if (zk::edit::has_line_break(text)) return ZK_TRACE(ZK_E_INVALIDARG);
  }
  answers.dialect = zk::gpg::dialect_of(gpg);
  HRESULT hr;
  // Whatever the dialogue unlocked is forgotten once gpg has ended.
  zk::gpg::PassphraseForgetter forget;
  if (!forget.arm(gpg, homedir)) return ZK_TRACE(ZK_E_OUTOFMEMORY);

  EditChild child;
  // No keyring options: the design lists none for this run.
  if ((hr = child.start_editor(gpg, homedir, answers.dialect, zk::edit::EditorLine{}, keyid)) != 0)
    return ZK_TRACE(hr);
  if ((hr = run_dialogue(child, kChangeUserId, answers)) != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkor_changepassphrase(const char *gpg, const char *homedir, const stringlist *secring,
                                       const stringlist *pubring, const char *keyid,
                                       const char *old_passphrase, const char *new_passphrase) {
  Answers answers;
  answers.old_passphrase = or_empty(old_passphrase);
  answers.new_passphrase = or_empty(new_passphrase);
  if (zk::edit::has_line_break(answers.old_passphrase) || zk::edit::has_line_break(answers.new_passphrase)) {
    return ZK_TRACE(ZK_E_INVALIDARG);
  }
  answers.dialect = zk::gpg::dialect_of(gpg);
  HRESULT hr;
  // The proof of the old passphrase and the dialogue unlock the key; both
  // passphrases are forgotten once gpg has ended.
  zk::gpg::PassphraseForgetter forget;
  if (!forget.arm(gpg, homedir)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  std::vector<zk::edit::SecretKey> keys;
  if (answers.dialect == Dialect::gpg2 &&
      (hr = prepare_gpg2_passwd(gpg, homedir, keyid, answers, keys)) != 0) {
    return ZK_TRACE(hr);
  }

  zk::edit::EditorLine line;
  line.secring = secring;
  line.keyring = pubring;
  line.keyrings_first = true;
  line.seed = "--no-random-seed-file --always-trust";
  line.status_first = true;
  EditChild child;
  // The key id goes in quoted, so that it reaches gpg as one argument
  // whatever it holds.
  if ((hr = child.start_editor(gpg, homedir, answers.dialect, line, keyid)) != 0) return ZK_TRACE(hr);
  if ((hr = run_dialogue(child, kChangePassphrase, answers)) != 0) return ZK_TRACE(hr);
  if (answers.dialect == Dialect::gpg2 && (hr = check_gpg2_passwd(gpg, homedir, answers, keys)) != 0) {
    return ZK_TRACE(hr);
  }
  return 0;
}

}  // extern "C"
