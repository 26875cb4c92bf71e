// The signature question before decrypted data is used, for each state a
// signature can be in, made by real gpg: not signed, signed by a key not
// in the keyring, a good signature by a named key, a key copying another
// key's user ID, a user ID holding a line break, an expired and a revoked
// signer; and a bad signature, at which gpg stops the decryption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <regex>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "appcommon/message_box.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::TempDir;
using zk::test::read_file;

const archive_type_entry kTable[] = {{ARC_GPG, "gpg"}, {ARC_NONE, ""}};

std::string engine_string(uint32_t id) {
  char buffer[MAX_PATH];
  zelkorw_LoadString(id, buffer, sizeof buffer);
  return buffer;
}

std::string grouped(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); ++i) out += (i > 0 && i % 4 == 0 ? " " : "") + hex.substr(i, 1);
  return out;
}

void check_run(const zk::test::RunResult &r, const std::string &what) {
  ASSERT_TRUE(r.ok()) << what << ": " << r.describe();
}

constexpr unsigned kDefaultNo = 0x100u;  // MB_DEFBUTTON2

// The signers live in a home of their own; the user's home holds the own
// key pair and the signers' public keys as each row needs them.
class SignatureStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.import_secret(Key::own);
    signers_.import_public(Key::own);
  }
  void TearDown() override { signers_.kill_agent(); }

  // A key pair made in the signers' home (at faked_time when not empty,
  // expiring after expiry); its fingerprint.
  std::string make_signer(const std::string &uid, const std::string &faked_time = "",
                          const std::string &expiry = "never") {
    std::vector<std::string> args;
    if (!faked_time.empty()) args = {"--faked-system-time", faked_time};
    // --yes: a second key of the same user ID is made too.
    args.insert(args.end(), {"--yes", "--passphrase", "", "--allow-freeform-uid", "--quick-gen-key", uid, "ed25519",
                             "sign", expiry});
    [&] { check_run(signers_.gpg(args), "making " + uid); }();
    zk::test::RunResult listed = signers_.gpg({"--with-colons", "--fixed-list-mode", "--list-keys"});
    std::string fpr;
    // The key made last is listed last.
    std::regex record("\npub:[^\n]*\nfpr:+([0-9A-F]{40}):");
    for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), record), end; it != end; ++it) fpr = (*it)[1];
    return fpr;
  }

  // A key pair made in the signers' home that names revoker's key as a
  // designated revoker (its colon listing has an "rvk" record between the
  // "pub" and "fpr" records); its fingerprint.
  std::string make_guarded_signer(const std::string &name, const std::string &email, const std::string &revoker) {
    const std::string parameters = work_.write(
        "guarded.txt", "Key-Type: EDDSA\nKey-Curve: ed25519\nKey-Usage: sign\nName-Real: " + name +
                           "\nName-Email: " + email + "\nRevoker: 22:" + revoker + "\n%no-protection\n%commit\n");
    [&] { check_run(signers_.gpg({"--gen-key", parameters}), "making " + name); }();
    zk::test::RunResult listed = signers_.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", email});
    std::smatch found;
    return std::regex_search(listed.out, found, std::regex("\nrvk:[^\n]*\nfpr:+([0-9A-F]{40}):")) ? found[1].str()
                                                                                                    : std::string();
  }

  // The signer's public key (as it now stands) into the user's home.
  void give_public(const std::string &fpr) {
    std::string file = work_.file(fpr + ".asc");
    check_run(signers_.gpg({"--armor", "-o", file, "--export", fpr}), "exporting");
    check_run(home_.gpg({"--import", file}), "importing");
  }

  // A message to the own key signed by signer (at faked_time when not
  // empty: signed then, encrypted now).
  std::string signed_to_own(const std::string &name, const std::string &signer, const std::string &faked_time = "") {
    std::string plain = work_.write(name + ".txt", "signed by " + name + "\n");
    std::string out = in_.file(name + ".txt.gpg");
    if (faked_time.empty()) {
      check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "-u", signer + "!", "--sign",
                              "--set-filename", name + ".txt", "-o", out, "--encrypt", plain}),
                "signing and encrypting");
      return out;
    }
    std::string signed_file = work_.file(name + ".sig");
    check_run(signers_.gpg({"--faked-system-time", faked_time, "-u", signer + "!", "-z0", "-o", signed_file,
                            "--sign", plain}),
              "signing in the past");
    // The signed message as it stands becomes the encrypted content.
    check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "--no-literal", "-o", out, "--encrypt",
                            signed_file}),
              "encrypting the signed message");
    return out;
  }

  struct Asked {
    HRESULT hr = 1;
    std::vector<MessageBoxes::Box> boxes;
  };
  Asked decrypt(const std::string &input, int answer) {
    zelkorw_handle *h = nullptr;
    Asked asked;
    [&] { ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home_)); }();
    MessageBoxes boxes(answer);
    asked.hr = zk::test::without_window(
        [&] { return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable); });
    asked.boxes = boxes.boxes();
    zk::test::close_engine(&h, home_);
    return asked;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_, signers_;
  TempDir in_{"zk-sig-in-"};
  TempDir work_{"zk-sig-work-"};
};

// Each state's question: its caption, its default button, and its text,
// byte for byte in Japanese.  Every question is answered No (the file is
// not used), so that nothing but the question runs.
TEST_F(SignatureStatesTest, EachStateIsAskedForWhatItIs) {
  const std::string bob = make_signer("Bob Example <bob@example.org>");
  const std::string copy = make_signer("Bob Example <bob@example.org>");
  const std::string broken = make_signer("Line\nBreak <lb@example.org>");
  const std::string absent = make_signer("Absent Signer <absent@example.org>");
  const std::string expired = make_signer("Expired Signer <expired@example.org>", "20200101T000000", "1d");
  const std::string revoked = make_signer("Revoked Signer <revoked@example.org>");
  const std::string guarded = make_guarded_signer("Guarded Signer", "guarded@example.org", bob);
  ASSERT_FALSE(guarded.empty());
  for (const std::string &fpr : {bob, copy, broken, expired, guarded}) give_public(fpr);
  // Bob's real key is certified by the own key: full validity; the copy is not.
  check_run(home_.gpg({"--yes", "--quick-sign-key", bob}), "certifying Bob's key");

  struct Row {
    const char *what;
    std::string input, caption, text;
    unsigned default_button;
  };
  std::vector<Row> rows;
  const std::string own_plain = work_.write("none.txt", "unsigned\n");
  const std::string unsigned_file = in_.file("none.txt.gpg");
  check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "-o", unsigned_file, "--encrypt", own_plain}),
            "encrypting unsigned");
  rows.push_back({"not signed", unsigned_file, "Alert",
                  engine_string(48) + "このデータには署名がありません。\n\n" + engine_string(68), 0});
  rows.push_back({"good signature by a named key", signed_to_own("bob", bob), "Confirmation",
                  engine_string(49) + "正しい署名:\n  Bob Example <bob@example.org>  (完全に有効)\n  指紋: " + grouped(bob) +
                      "\n\n" + engine_string(68),
                  0});
  rows.push_back({"a key copying Bob's user ID", signed_to_own("copy", copy), "Confirmation",
                  engine_string(49) + "正しい署名:\n  Bob Example <bob@example.org>  (有効性不明)\n  指紋: " +
                      grouped(copy) + "\n\n" + engine_string(68),
                  0});
  rows.push_back({"a user ID with a line break", signed_to_own("broken", broken), "Confirmation",
                  engine_string(49) + "正しい署名:\n  Line\\x0ABreak <lb@example.org>  (有効性不明)\n  指紋: " +
                      grouped(broken) + "\n\n" + engine_string(68),
                  0});
  rows.push_back({"a signer whose key names a designated revoker", signed_to_own("guarded", guarded), "Confirmation",
                  engine_string(49) + "正しい署名:\n  Guarded Signer <guarded@example.org>  (有効性不明)\n  指紋: " +
                      grouped(guarded) + "\n\n" + engine_string(68),
                  0});
  rows.push_back({"signed by a key not in the keyring", signed_to_own("absent", absent), "Alert",
                  engine_string(48) + "鍵束にない鍵による署名 (確認できません):\n  鍵 ID: " +
                      grouped(absent.substr(24)) + "\n\n" + engine_string(68),
                  0});
  rows.push_back({"expired signer", signed_to_own("expired", expired, "20200101T120000"), "Alert",
                  engine_string(48) + "有効期限切れの鍵による署名:\n  Expired Signer <expired@example.org>  (有効性不明)\n  指紋: " +
                      grouped(expired) + "\n\n" + engine_string(68),
                  0});
  // Revoked after signing: the signature was made, the key is void now.
  const std::string by_revoked = signed_to_own("revoked", revoked);
  // gpg keeps the certificate with its armour line marked by a ':' against
  // an import by mistake.
  std::string certificate = read_file(signers_.path() + "/openpgp-revocs.d/" + revoked + ".rev");
  const size_t marked = certificate.find(":-----BEGIN");
  ASSERT_NE(marked, std::string::npos);
  certificate.erase(marked, 1);
  check_run(signers_.gpg({"--import", work_.write("revoke.asc", certificate)}), "revoking");
  give_public(revoked);
  rows.push_back({"revoked signer", by_revoked, "Alert",
                  engine_string(48) + "失効した鍵による署名:\n  Revoked Signer <revoked@example.org>  (有効性不明)\n  指紋: " +
                      grouped(revoked) + "\n\n" + engine_string(68),
                  kDefaultNo});

  std::vector<std::string> texts;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Asked asked = decrypt(row.input, ZK_IDNO);
    EXPECT_EQ(asked.hr, ZK_E_CANCELLED);
    ASSERT_EQ(asked.boxes.size(), 1u);
    const MessageBoxes::Box &box = asked.boxes[0];
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.text, row.text);
    EXPECT_EQ(box.type & 0xFu, ZK_MB_YESNO);
    EXPECT_EQ(box.type & 0xF00u, row.default_button);
    texts.push_back(box.text);
  }
  // The copy of Bob's user ID is told apart from Bob's key.
  EXPECT_NE(texts[1], texts[2]);
}

// A bad signature (the data changed after it was signed): gpg stops the
// decryption before its integrity check, so nothing is kept and nothing
// asked; the failure says so, with a warning and the signer.
TEST_F(SignatureStatesTest, BadSignatureIsSaidAsAWarningAndNothingIsKept) {
  const std::string signer = make_signer("Changed Data <changed@example.org>");
  give_public(signer);
  std::string plain = work_.write("c.txt", "the signed text\n");
  std::string signed_file = work_.file("c.sig");
  check_run(signers_.gpg({"-u", signer + "!", "-z0", "-o", signed_file, "--sign", plain}), "signing");
  std::string bytes = read_file(signed_file);
  const size_t at = bytes.find("the signed text");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'T';  // changed after signing
  zk::test::write_file(signed_file, bytes);
  std::string input = in_.file("c.txt.gpg");
  check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "--no-literal", "-o", input, "--encrypt",
                          signed_file}),
            "encrypting");
  Asked asked = decrypt(input, ZK_IDYES);
  EXPECT_NE(asked.hr, 0);
  ASSERT_EQ(asked.boxes.size(), 1u);
  const MessageBoxes::Box &box = asked.boxes[0];
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.text, "警告: このデータは信用できません。\n不正な署名: 署名の後にデータが変更されています:\n"
                      "  Changed Data <changed@example.org>\n  鍵 ID: " +
                          grouped(signer.substr(24)))
      << box.text;
}

// ---- screenshots ------------------------------------------------------------

// Screenshots for scripts/screenshot-tell.sh, with the programs' real
// message boxes: the passphrase prompts (the own key's, after a refused
// attempt, and a file's), the error boxes of a file for another key (also
// with its details shown) and of a bad signature, the signature questions
// of each state, and the progress window that says why an encryption
// failed.  Runs only when a folder is named.
TEST_F(SignatureStatesTest, Screenshot) {
  const char *dir = std::getenv("ZK_TELL_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ZK_TELL_SCREENSHOT_DIR not set";
  const QString out = QString::fromUtf8(dir);
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
  struct Restore {
    ~Restore() {
      zelkorw_set_message_box(nullptr, nullptr);
      zelkorw_set_message_box_details(nullptr, nullptr);
    }
  } restore;
  auto grab = [&](const std::string &name, bool details = false, bool answer_no = false) {
    return [=](ModalWindow &w) {
      if (details) {
        for (QPushButton *b : w.dialog()->findChildren<QPushButton *>())
          if (b->text().contains(QStringLiteral("Details"))) b->click();
      }
      w.pause(std::chrono::milliseconds(300));  // let the window paint
      EXPECT_TRUE(w.dialog()->grab().save(out + "/" + QString::fromStdString(name)));
      std::printf("saved %s (%dx%d) [%s]\n", name.c_str(), w.dialog()->width(), w.dialog()->height(),
                  w.title().c_str());
      if (w.name() == "dialog112") {
        w.press("cancel");
      } else if (answer_no) {
        w.key(Qt::Key_Escape);
      } else {
        w.key(Qt::Key_Return);  // the default button
      }
    };
  };
  auto decrypting = [&](const std::string &input) {
    return [&, input] {
      zelkorw_handle *h = nullptr;
      zk::test::open_engine(&h, home_);
      HRESULT hr = zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
      zk::test::close_engine(&h, home_);
      return hr;
    };
  };

  // The prompts.
  {
    GnupgHome locked;
    locked.import_secret(Key::protected_key);
    zelkorw_handle *h = nullptr;
    zk::test::open_engine(&h, locked);
    run_modal([&] { return zelkorw_getPassphrseForPublicKeyEncryption(h, nullptr, 2) ? 0 : 1; },
              {[&](ModalWindow &w) {
                 w.pause(std::chrono::milliseconds(300));
                 EXPECT_TRUE(w.dialog()->grab().save(out + "/tell-prompt-own-key.png"));
                 w.type("edit1004", "wrong");
                 w.press("ok");
               },
               grab("tell-prompt-attempt-2.png")});
    zk::test::close_engine(&h, locked);
  }
  const std::string symmetric = in_.file("sym.gpg");
  check_run(home_.gpg({"--passphrase", "pass", "-o", symmetric, "--symmetric", work_.write("s.txt", "s\n")}), "sym");
  run_modal(decrypting(symmetric), {grab("tell-prompt-this-file.png")});

  // The error boxes.
  GnupgHome stranger;
  stranger.import_public(Key::correspondent);
  const std::string other = in_.file("other.gpg");
  check_run(stranger.gpg({"--always-trust", "-r", keys_.correspondent().fingerprint, "-o", other, "--encrypt",
                          work_.write("o.txt", "o\n")}),
            "for another key");
  home_.import_public(Key::correspondent);
  run_modal(decrypting(other), {grab("tell-error-other-key.png")});
  ResetDebugError();
  run_modal(decrypting(other), {grab("tell-error-details.png", true)});
  ResetDebugError();

  // The questions.
  const std::string bob = make_signer("Bob Example <bob@example.org>");
  const std::string copy = make_signer("Bob Example <bob@example.org>");
  const std::string broken = make_signer("Line\nBreak <lb@example.org>");
  const std::string absent = make_signer("Absent Signer <absent@example.org>");
  for (const std::string &fpr : {bob, copy, broken}) give_public(fpr);
  check_run(home_.gpg({"--yes", "--quick-sign-key", bob}), "certifying Bob's key");
  const std::string none = in_.file("none.gpg");
  check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "-o", none, "--encrypt",
                          work_.write("n.txt", "n\n")}),
            "unsigned");
  run_modal(decrypting(none), {grab("tell-question-unsigned.png", false, true)});
  run_modal(decrypting(signed_to_own("bob", bob)), {grab("tell-question-good.png", false, true)});
  run_modal(decrypting(signed_to_own("copy", copy)), {grab("tell-question-copied-uid.png", false, true)});
  run_modal(decrypting(signed_to_own("broken", broken)), {grab("tell-question-line-break.png", false, true)});
  run_modal(decrypting(signed_to_own("absent", absent)), {grab("tell-question-unknown-key.png", false, true)});
  const std::string revoked = make_signer("Revoked Signer <revoked@example.org>");
  const std::string by_revoked = signed_to_own("revoked", revoked);
  std::string certificate = read_file(signers_.path() + "/openpgp-revocs.d/" + revoked + ".rev");
  certificate.erase(certificate.find(":-----BEGIN"), 1);
  check_run(signers_.gpg({"--import", work_.write("revoke.asc", certificate)}), "revoking");
  give_public(revoked);
  run_modal(decrypting(by_revoked), {grab("tell-question-revoked.png", false, true)});

  // A bad signature.
  const std::string changed = make_signer("Changed Data <changed@example.org>");
  give_public(changed);
  std::string signed_file = work_.file("c.sig");
  check_run(signers_.gpg({"-u", changed + "!", "-z0", "-o", signed_file, "--sign", work_.write("c.txt", "the text\n")}),
            "signing");
  std::string bytes = read_file(signed_file);
  bytes[bytes.find("the text")] = 'T';
  zk::test::write_file(signed_file, bytes);
  const std::string bad = in_.file("bad.gpg");
  check_run(signers_.gpg({"--always-trust", "-r", keys_.own().fingerprint, "--no-literal", "-o", bad, "--encrypt",
                          signed_file}),
            "encrypting");
  ResetDebugError();
  run_modal(decrypting(bad), {grab("tell-error-bad-signature.png")});
  ResetDebugError();

  // The encryption's window that says why it failed.
  const std::string expired = make_signer("Expired Recipient <expired@example.org>", "20200101T000000", "1d");
  give_public(expired);
  zelkorw_handle *h = nullptr;
  zk::test::open_engine(&h, home_);
  const std::string input = work_.write("e.txt", "e\n"), output = work_.file("e.gpg");
  stringlist *to = nullptr;
  stringlist_create(&to);
  stringlist_add_node(to, expired.c_str());
  run_modal([&] { return zelkorw_encrypt(h, nullptr, nullptr, nullptr, input.c_str(), output.c_str(), to, nullptr, 0, 0); },
            {[&](ModalWindow &w) {
              w.wait_for([&] { return w.done(); });
              w.pause(std::chrono::milliseconds(300));
              EXPECT_TRUE(w.dialog()->grab().save(out + "/tell-window-expired-recipient.png"));
              std::printf("saved tell-window-expired-recipient.png:\n%s\n", w.log().c_str());
              w.press("ok");
            }});
  stringlist_release(&to);
  zk::test::close_engine(&h, home_);
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
