// The text and clipboard flows end to end: real nkf and gpg (2.2, and 1.4
// where its wording differs) behind the real dialogs 134, 135 and the
// input box, driven offscreen, with the clipboard of the test process.
// Mended faults pinned here: caller character sets outside the table are
// refused; a conversion in which nkf dropped characters is not reported
// as success; data that is not encrypted is said to be so and never
// "decrypted"; decrypted clipboard text carries the secret hint and
// UTF-16 output reaches the clipboard as text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/flow_steps.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/run.h"
#include "support/strings.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Handle;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::crlf;
using zk::test::encrypt_to_key_step;
using zk::test::TempDir;
using zk::test::without_window;

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";
const std::string kNotEncrypted = "暗号化されたデータではありません";
const std::string kConversionFailed = "文字コードを変換できませんでした";
const std::string kNoClipboardText = "クリップボードに文字列がありません";
const std::string kDecryptPrompt = "復号のためのパスフレーズを入力してください";
constexpr char kPass[] = "text-flow-pass";

// The text of the round trips: Japanese of JIS X 0208, bare line feeds.
const std::string kJapanese = "暗号の試験です。\nふたつめの行 ABC\n";
// The UTF-8 text of bytes in an iconv character set (the test's own reading).
std::string iconv_to_utf8(const std::string &bytes, const std::string &from) {
  zk::test::RunResult r = zk::test::run({"iconv", "-f", from, "-t", "UTF-8"}, {.input = bytes});
  EXPECT_TRUE(r.ok()) << r.describe();
  return r.out;
}
std::string utf8_to(const std::string &text, const std::string &to) {
  zk::test::RunResult r = zk::test::run({"iconv", "-f", "UTF-8", "-t", to}, {.input = text});
  EXPECT_TRUE(r.ok()) << r.describe();
  return r.out;
}

// The rows of dialog 135 as the user sees them, with the iconv name the
// test reads each one's output with.
struct CharsetCase {
  int row;
  const char *shown;
  const char *iconv;
};
const CharsetCase kCharsets[] = {
    {ZK_CHARSET_UTF8, "UTF8", "UTF-8"},      {ZK_CHARSET_UTF16, "UTF16", "UTF-16"},
    {ZK_CHARSET_SJIS, "SJIS", "CP932"},      {ZK_CHARSET_EUCJP, "EUC-JP", "EUC-JP-MS"},
    {ZK_CHARSET_JIS, "JIS", "ISO-2022-JP"},
};

// ---- the steps of the windows -----------------------------------------------

// Dialog 134: symmetric encryption with pass.
Step symmetric(const std::string &pass) {
  return [pass](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog134");
    w.check("radio1005", true);
    w.type("edit1004", pass);
    w.type("edit1006", pass);
    w.press("ok");
  };
}
Step cancel134() {
  return [](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog134");
    w.press("cancel");
  };
}
// Dialog 135: the row chosen, then OK.
Step charset(int row) {
  return [row](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog135");
    w.choose("combo1019", row);
    w.press("button1");
  };
}
// The input box asking for the decryption passphrase.
Step passphrase(const std::string &pass) {
  return [pass](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog112");
    EXPECT_EQ(w.title(), "Passphrase");
    EXPECT_EQ(w.text("static1018"), kDecryptPrompt);
    w.type("edit1004", pass);
    w.press("ok");
  };
}

// ---- the fixture -------------------------------------------------------------

struct Out {
  char *data = nullptr;
  size_t len = 0;
  ~Out() { zelkorw_free(data); }
  std::string str() const { return data ? std::string(data, len) : std::string(); }
};

class TextFlowTest : public ::testing::TestWithParam<Gpg> {
 protected:
  TextFlowTest() : home_(GetParam()) {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    reopen();
  }
  ~TextFlowTest() override {
    zelkorw_force_codepage(nullptr);
    zelkorw_release(&h_);
    home_.kill_agent();
  }
  void reopen() {
    zelkorw_release(&h_);
    ASSERT_EQ(zelkorw_initialize(&h_, home_.program().c_str(), home_.path().c_str(), nullptr), 0);
    ASSERT_EQ(zelkorw_initialize_nkf(h_, kNkf.c_str()), 0);
  }

  // Encrypts text symmetrically with kPass into memory.
  std::string encrypt_symmetric(const std::string &text, const char *charset = "UTF-8", int armor = 1) {
    Out out;
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, text.data(), text.size(),
                                                     charset, 0, armor, &out.data, &out.len);
        },
        {symmetric(kPass)});
    EXPECT_EQ(run.hr, 0);
    return out.str();
  }
  // Decrypts data into row with the steps given.
  HRESULT decrypt(const std::string &data, std::vector<Step> steps, Out &out, const char *charset = "UTF-8") {
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, data.data(), data.size(), nullptr, 0,
                                                       charset, &out.data, &out.len);
        },
        std::move(steps));
    return run.hr;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  zelkorw_handle *h_ = nullptr;
};

// ---- dialog 135 and the character sets -------------------------------------

TEST_P(TextFlowTest, CharsetDialogShowsTheTableFirstRowSelected) {
  MessageBoxes boxes;
  std::string data = encrypt_symmetric("abc\n");
  Out out;
  HRESULT hr = decrypt(data,
                       {[](ModalWindow &w) {
                          EXPECT_EQ(w.name(), "dialog135");
                          EXPECT_EQ(w.title(), "文字コードを選択");
                          auto *combo = w.find<QComboBox>("combo1019");
                          ASSERT_TRUE(combo);
                          EXPECT_FALSE(combo->isEditable());
                          ASSERT_EQ(combo->count(), 5);
                          for (const CharsetCase &c : kCharsets)
                            EXPECT_EQ(combo->itemText(c.row).toStdString(), c.shown);
                          EXPECT_EQ(combo->currentIndex(), 0);
                          EXPECT_EQ(w.text("button1"), "OK");
                          EXPECT_EQ(w.text("button2"), "ｷｬﾝｾﾙ");
                          EXPECT_TRUE(w.find<QPushButton>("button1")->isDefault());
                          w.press("button1");
                        },
                        passphrase(kPass)},
                       out);
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(out.str(), "abc\r\n");
}

// Cancel, Escape and the close box do not stop the decryption: they choose UTF-8.
TEST_P(TextFlowTest, CharsetDialogCancelChoosesUtf8) {
  MessageBoxes boxes;
  std::string data = encrypt_symmetric(kJapanese);
  const std::vector<std::pair<const char *, Step>> ways = {
      {"Cancel", [](ModalWindow &w) { w.choose("combo1019", ZK_CHARSET_SJIS), w.press("button2"); }},
      {"Escape", [](ModalWindow &w) { w.choose("combo1019", ZK_CHARSET_JIS), w.key(Qt::Key_Escape); }},
      {"close box", [](ModalWindow &w) { w.choose("combo1019", ZK_CHARSET_UTF16), w.close_box(); }},
  };
  for (const auto &[what, step] : ways) {
    SCOPED_TRACE(what);
    Out out;
    EXPECT_EQ(decrypt(data, {step, passphrase(kPass)}, out), 0);
    EXPECT_EQ(out.str(), crlf(kJapanese));
  }
}

// Each row of dialog 135 gives the text in its character set, under the
// UTF-8 code page and under Shift_JIS.
TEST_P(TextFlowTest, DecryptsIntoEachCharacterSet) {
  MessageBoxes boxes;
  for (const char *codepage : {"UTF-8", "SHIFT_JIS"}) {
    zelkorw_force_codepage(codepage);
    std::string data = encrypt_symmetric(kJapanese);
    for (const CharsetCase &c : kCharsets) {
      SCOPED_TRACE(std::string(codepage) + " into " + c.shown);
      Out out;
      ASSERT_EQ(decrypt(data, {charset(c.row), passphrase(kPass)}, out), 0);
      ASSERT_NE(out.data, nullptr);
      EXPECT_EQ(out.data[out.len], '\0') << "room for a terminator";
      EXPECT_EQ(iconv_to_utf8(out.str(), c.iconv), crlf(kJapanese));
    }
  }
}

// Text given in a character set of the table reaches gpg as UTF-8.
TEST_P(TextFlowTest, EncryptsTextOfEachCallerCharacterSet) {
  MessageBoxes boxes;
  const std::vector<std::pair<const char *, const char *>> sets = {
      {"UTF-8", "UTF-8"}, {"UTF-16", "UTF-16"}, {"Shift_JIS", "CP932"}, {"EUC-JP", "EUC-JP"},
      {"ISO-2022-JP", "ISO-2022-JP"}, {"shift_jis", "CP932"}};
  for (const auto &[name, iconv] : sets) {
    SCOPED_TRACE(name);
    std::string data = encrypt_symmetric(utf8_to(kJapanese, iconv), name);
    ASSERT_FALSE(data.empty());
    Out out;
    ASSERT_EQ(decrypt(data, {charset(ZK_CHARSET_UTF8), passphrase(kPass)}, out), 0);
    EXPECT_EQ(out.str(), crlf(kJapanese));
  }
}

// Regression: any name reached nkf, which answers 0 for a name it does
// not know.  Names outside the table (and the code page's own) are
// refused before anything is asked.
TEST_P(TextFlowTest, CallerCharsetOutsideTheTableIsRefused) {
  MessageBoxes boxes;
  const char *text = "abc";
  struct Row {
    const char *codepage, *name;
  };
  const Row refused[] = {{"UTF-8", "FOO"}, {"UTF-8", ""}, {"UTF-8", nullptr}, {"UTF-8", "CP932"},
                         {"UTF-8", "UTF-8 "}, {"UTF-8", "--help"}, {"SHIFT_JIS", "LATIN1"}};
  for (const Row &r : refused) {
    SCOPED_TRACE(std::string(r.codepage) + " " + (r.name ? r.name : "(null)"));
    zelkorw_force_codepage(r.codepage);
    Out out;
    EXPECT_EQ(without_window([&] {
                return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, text, 3, r.name, 0, 1,
                                                           &out.data, &out.len);
              }),
              ZK_E_INVALIDARG);
    EXPECT_EQ(without_window([&] {
                return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, text, 3, nullptr, 0, r.name,
                                                             &out.data, &out.len);
              }),
              ZK_E_INVALIDARG);
    EXPECT_EQ(out.data, nullptr);
  }
  // The code page's own name is taken: CP932 where the code page is Shift_JIS.
  zelkorw_force_codepage("SHIFT_JIS");
  Out out;
  ModalRun run = run_modal(
      [&] {
        return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, text, 3, "SHIFT_JIS", 0, 1,
                                                   &out.data, &out.len);
      },
      {cancel134()});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(out.data, nullptr);
}

// Regression: nkf drops bytes it cannot read and characters the output
// cannot hold, and still exits 0; such a conversion is not a success.
TEST_P(TextFlowTest, ConversionThatLostCharactersIsNotReported) {
  {
    SCOPED_TRACE("unreadable input");
    MessageBoxes boxes;
    const std::string broken = "abc\xff\xfe" "def\xc3\n";
    Out out;
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, broken.data(), broken.size(),
                                                     "UTF-8", 0, 1, &out.data, &out.len);
        },
        {symmetric(kPass)});
    EXPECT_EQ(run.hr, ZK_E_INVALID_DATA);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.len, 0u);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kConversionFailed);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  }
  // Characters the chosen set cannot hold.
  const std::vector<std::pair<std::string, int>> lossy = {
      {"丸数字①\n", ZK_CHARSET_JIS}, {"euro €\n", ZK_CHARSET_SJIS}, {"emoji 😀\n", ZK_CHARSET_EUCJP}};
  for (const auto &[text, row] : lossy) {
    SCOPED_TRACE(text);
    MessageBoxes quiet;
    std::string data = encrypt_symmetric(text);
    MessageBoxes boxes;
    Out out;
    EXPECT_EQ(decrypt(data, {charset(row), passphrase(kPass)}, out), ZK_E_INVALID_DATA);
    EXPECT_EQ(out.data, nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kConversionFailed);
  }
  // Half-width kana with their sound marks stay as they were typed.
  MessageBoxes boxes;
  std::string data = encrypt_symmetric("ｶﾞｷﾞｱ\n");
  Out out;
  EXPECT_EQ(decrypt(data, {charset(ZK_CHARSET_SJIS), passphrase(kPass)}, out), 0);
  EXPECT_EQ(iconv_to_utf8(out.str(), "CP932"), "ｶﾞｷﾞｱ\r\n");
  EXPECT_EQ(boxes.count(), 0u);
}

// ---- the edge cases of the flows ----------------------------------------------

TEST_P(TextFlowTest, EmptyTextEncryptsAndDecryptsToNothing) {
  MessageBoxes boxes;
  std::string data = encrypt_symmetric("");
  ASSERT_NE(data.find("-----BEGIN PGP MESSAGE-----"), std::string::npos);
  Out out;
  EXPECT_EQ(decrypt(data, {charset(ZK_CHARSET_UTF8), passphrase(kPass)}, out), 0);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(out.len, 0u);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(TextFlowTest, ArmourFlagDecidesTheOutput) {
  MessageBoxes boxes;
  std::string armoured = encrypt_symmetric("x\n", "UTF-8", 1);
  std::string binary = encrypt_symmetric("x\n", "UTF-8", 0);
  EXPECT_EQ(armoured.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  ASSERT_FALSE(binary.empty());
  EXPECT_NE(binary.rfind("-----BEGIN", 0), 0u);
  Out out;
  EXPECT_EQ(decrypt(binary, {charset(ZK_CHARSET_UTF8), passphrase(kPass)}, out), 0);
  EXPECT_EQ(out.str(), "x\r\n");
}

TEST_P(TextFlowTest, WrongSymmetricPassphraseIsDecryptionFailed) {
  MessageBoxes boxes;
  std::string data = encrypt_symmetric(kJapanese);
  Out out;
  EXPECT_EQ(decrypt(data, {charset(ZK_CHARSET_UTF8), passphrase("not-the-passphrase")}, out),
            static_cast<HRESULT>(0x80071771));
  EXPECT_EQ(out.data, nullptr);
  for (const auto &box : boxes.boxes()) EXPECT_NE(box.text, kNotEncrypted);
}

TEST_P(TextFlowTest, PassphraseBoxCancelIsCancelled) {
  MessageBoxes boxes;
  std::string data = encrypt_symmetric("x");
  Out out;
  EXPECT_EQ(decrypt(data, {charset(ZK_CHARSET_UTF8), [](ModalWindow &w) { w.press("cancel"); }}, out),
            ZK_E_CANCELLED);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(TextFlowTest, EncryptionTypeCancelEndsQuietly) {
  MessageBoxes boxes;
  Out out;
  ModalRun run = run_modal(
      [&] {
        return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, "x", 1, "UTF-8", 0, 1, &out.data,
                                                   &out.len);
      },
      {cancel134()});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(boxes.count(), 0u);
}

// Public-key mode through dialog 134, signed and not; the own key needs
// no passphrase, so decryption asks none.
TEST_P(TextFlowTest, PublicKeyModeRoundTrip) {
  for (int sign : {0, 1}) {
    SCOPED_TRACE(sign ? "signed" : "not signed");
    MessageBoxes boxes;
    Out enc;
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, kJapanese.data(),
                                                     kJapanese.size(), "UTF-8", sign, 1, &enc.data, &enc.len);
        },
        {encrypt_to_key_step(keys_.own().fingerprint)});
    ASSERT_EQ(run.hr, 0);
    // gpg says who it is for.
    zk::test::RunResult listed =
        home_.gpg({"--status-fd", "1", "--list-only", "--decrypt"}, {.input = enc.str()});
    EXPECT_NE(listed.out.find("ENC_TO"), std::string::npos) << listed.out;
    Out out;
    EXPECT_EQ(decrypt(enc.str(), {charset(ZK_CHARSET_UTF8)}, out), 0);
    EXPECT_EQ(out.str(), crlf(kJapanese));
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// Data for a public key while the user has no own key fails before any
// passphrase question.
TEST_P(TextFlowTest, PublicKeyDataWithoutOwnKeyFailsBeforeAnyQuestion) {
  MessageBoxes boxes;
  zk::test::RunResult enc = home_.gpg({"--always-trust", "--armor", "--encrypt", "--recipient",
                                       keys_.correspondent().fingerprint},
                                      {.input = "for someone else\n"});
  ASSERT_TRUE(enc.ok()) << enc.describe();
  GnupgHome empty(GetParam());
  empty.import_public(Key::correspondent);
  Handle handle(empty);
  ASSERT_EQ(zelkorw_initialize_nkf(handle.h, kNkf.c_str()), 0);
  ASSERT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  Out out;
  ModalRun run = run_modal(
      [&] {
        return zelkorw_zgpdecrypt_textbuff_from_buff(handle.h, nullptr, nullptr, enc.out.data(), enc.out.size(),
                                                     nullptr, 0, "UTF-8", &out.data, &out.len);
      },
      {charset(ZK_CHARSET_UTF8)});
  EXPECT_EQ(run.hr, static_cast<HRESULT>(0x80071771));
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(boxes.count(), 0u);
  zelkorw_release(&handle.h);
  empty.kill_agent();
}

// Regression: gpg exits 0 on data that holds nothing encrypted (a bare
// literal packet, a clear-signed text), which came back as "decrypted".
TEST_P(TextFlowTest, DataNotEncryptedIsSaidSo) {
  TempDir dir;
  std::string plain = dir.write("p.txt", "not a secret\n");
  zk::test::RunResult stored = home_.gpg({"--store", "-o", dir.file("lit.gpg"), plain});
  ASSERT_TRUE(stored.ok()) << stored.describe();
  zk::test::RunResult signed_text = home_.gpg({"--clearsign"}, {.input = "signed words\n"});
  ASSERT_TRUE(signed_text.ok()) << signed_text.describe();
  const std::vector<std::pair<const char *, std::string>> rows = {
      {"plain text", "not OpenPGP at all\n"},
      {"literal packet", zk::test::read_file(dir.file("lit.gpg"))},
      {"clear-signed text", signed_text.out},
  };
  for (const auto &[what, data] : rows) {
    SCOPED_TRACE(what);
    MessageBoxes boxes;
    Out out;
    // Not for a public key, so the symmetric passphrase is asked first.
    EXPECT_EQ(decrypt(data, {charset(ZK_CHARSET_UTF8), passphrase(kPass)}, out), static_cast<HRESULT>(0x80071771));
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.len, 0u);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kNotEncrypted);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  }
}

// ---- the clipboard -------------------------------------------------------------

void set_clipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
std::string clipboard_text() { return QGuiApplication::clipboard()->text().toStdString(); }
bool clipboard_marked_secret() {
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat("x-kde-passwordManagerHint") &&
         data->data("x-kde-passwordManagerHint") == QByteArray("secret");
}

// Clipboard text encrypted in place and decrypted back, into each
// character set, under the UTF-8 code page and under Shift_JIS.
TEST_P(TextFlowTest, ClipboardRoundTripInEachCharacterSet) {
  MessageBoxes boxes;
  for (const char *codepage : {"UTF-8", "SHIFT_JIS"}) {
    zelkorw_force_codepage(codepage);
    for (const CharsetCase &c : kCharsets) {
      SCOPED_TRACE(std::string(codepage) + " into " + c.shown);
      set_clipboard(QString::fromStdString(kJapanese));
      ModalRun enc = run_modal([&] { return zelkorw_zgpencrypt_clipboard_text(h_, nullptr, nullptr, nullptr, 0); },
                               {symmetric(kPass)});
      ASSERT_EQ(enc.hr, 0);
      EXPECT_EQ(clipboard_text().rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << clipboard_text();
      EXPECT_FALSE(clipboard_marked_secret()) << "encrypted text is no secret";
      ModalRun dec = run_modal(
          [&] { return zelkorw_zgpdecrypt_clipboard_text(h_, nullptr, nullptr, nullptr, "UTF-8", 0); },
          {charset(c.row), passphrase(kPass)});
      ASSERT_EQ(dec.hr, 0);
      EXPECT_EQ(clipboard_text(), crlf(kJapanese));
      EXPECT_TRUE(clipboard_marked_secret());
    }
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(TextFlowTest, ClipboardTextBuffersAndTheirResults) {
  MessageBoxes boxes;
  ModalRun enc = run_modal(
      [&] {
        return zelkorw_zgpencrypt_textbuff_to_clipboard(h_, nullptr, nullptr, nullptr, kJapanese.data(),
                                                        kJapanese.size(), "UTF-8", 0);
      },
      {symmetric(kPass)});
  ASSERT_EQ(enc.hr, 0);
  std::string armoured = clipboard_text();
  EXPECT_EQ(armoured.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  Out out;
  ModalRun dec = run_modal(
      [&] {
        return zelkorw_zgpdecrypt_textbuff_from_clipboard(h_, nullptr, nullptr, nullptr, 0, "UTF-8", &out.data,
                                                          &out.len);
      },
      {charset(ZK_CHARSET_UTF16), passphrase(kPass)});
  ASSERT_EQ(dec.hr, 0);
  EXPECT_EQ(iconv_to_utf8(out.str(), "UTF-16"), crlf(kJapanese));
  EXPECT_EQ(clipboard_text(), armoured) << "the buffer variant leaves the clipboard alone";
}

TEST_P(TextFlowTest, ClipboardWithoutTextIsSaidSo) {
  for (bool decrypting : {false, true}) {
    SCOPED_TRACE(decrypting ? "decrypt" : "encrypt");
    QGuiApplication::clipboard()->clear();
    MessageBoxes boxes;
    HRESULT hr = without_window([&] {
      return decrypting ? zelkorw_zgpdecrypt_clipboard_text(h_, nullptr, nullptr, nullptr, "UTF-8", 0)
                        : zelkorw_zgpencrypt_clipboard_text(h_, nullptr, nullptr, nullptr, 0);
    });
    EXPECT_EQ(hr, ZK_E_INVALID_DATA);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, kNoClipboardText);
  }
}

// A character the Shift_JIS code page cannot hold is refused, never
// replaced, before anything is asked.
TEST_P(TextFlowTest, ClipboardTextOutsideTheCodePageIsRefused) {
  zelkorw_force_codepage("SHIFT_JIS");
  set_clipboard(QString::fromStdString("emoji 😀"));
  MessageBoxes boxes;
  EXPECT_EQ(without_window([&] { return zelkorw_zgpencrypt_clipboard_text(h_, nullptr, nullptr, nullptr, 0); }),
            ZK_E_INVALID_DATA);
  ASSERT_EQ(boxes.count(), 1u);
  // Said in the code page.
  EXPECT_EQ(boxes.boxes()[0].text, utf8_to(kConversionFailed, "CP932"));
  EXPECT_EQ(clipboard_text(), "emoji 😀");
}

// ---- files ---------------------------------------------------------------------

TEST_P(TextFlowTest, TextIntoAFileAndBackFromIt) {
  MessageBoxes boxes;
  TempDir dir;
  const format_entry table[] = {
      {FMT_GPG_SYMMETRIC, "gpg encrypt(*.gpg)", 0, nullptr, "gpg", 0, 0, 8},
      {FMT_GPG_SYMMETRIC_ARMOR, "gpg armor(*.asc)", 0, nullptr, "asc", 0, 1, 8},
      {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, -1},
  };
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const std::string name = row ? "note.asc" : "note.gpg";
    ModalRun enc = run_modal(
        [&] {
          return zelkorw_zgpencrypt_textbuff_to_file(h_, nullptr, nullptr, nullptr, kJapanese.data(),
                                                     kJapanese.size(), "UTF-8", 0, table);
        },
        {[&](ModalWindow &w) {
           w.choose("fileTypeCombo", row);
           w.type("fileNameEdit", dir.file(name));
           w.key(Qt::Key_Return);
         },
         symmetric(kPass)});
    ASSERT_EQ(enc.hr, 0);
    std::string written = zk::test::read_file(dir.file(name));
    EXPECT_EQ(written.rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, row == 1);
    Out out;
    ModalRun dec = run_modal(
        [&] {
          return zelkorw_zgpdecrypt_textbuff_from_file(h_, nullptr, nullptr, nullptr, 0, "UTF-8", &out.data,
                                                       &out.len);
        },
        {[&](ModalWindow &w) {
           EXPECT_EQ(w.text("fileTypeCombo"), "gpg Files(*.gpg)");
           // "All Files" shows the armoured one.
           if (row == 1) w.choose("fileTypeCombo", 1);
           // The user goes to the folder, then types the file's name.
           qobject_cast<QFileDialog *>(w.dialog())->setDirectory(QString::fromStdString(dir.path()));
           w.type("fileNameEdit", name);
           // The completion list of the name field, closed as a user does.
           if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
           w.key(Qt::Key_Return);
         },
         charset(ZK_CHARSET_EUCJP), passphrase(kPass)});
    ASSERT_EQ(dec.hr, 0);
    EXPECT_EQ(iconv_to_utf8(out.str(), "EUC-JP"), crlf(kJapanese));
  }
  // Cancel in the save dialog: nothing asked, nothing written.
  ModalRun cancelled = run_modal(
      [&] {
        return zelkorw_zgpencrypt_textbuff_to_file(h_, nullptr, nullptr, nullptr, "x", 1, "UTF-8", 0, table);
      },
      {[](ModalWindow &w) { w.close_box(); }});
  EXPECT_EQ(cancelled.hr, 0);
  EXPECT_EQ(boxes.count(), 0u);
}

// ---- an own key protected by a passphrase -------------------------------------

const std::string kOwnPrompt = "秘密鍵を使うためのパスフレーズを入力してください";

Step own_passphrase(const std::string &pass) {
  return [pass](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog112");
    // The prompt names the key after the text of the prompt (a refused
    // attempt is said before it).
    EXPECT_NE(w.text("static1018").find(kOwnPrompt + "\n"), std::string::npos) << w.text("static1018");
    w.type("edit1004", pass);
    w.press("ok");
  };
}

class ProtectedKeyTest : public ::testing::TestWithParam<Gpg> {
 protected:
  ProtectedKeyTest() : home_(GetParam()) {
    home_.import_secret(Key::protected_key);
    home_.trust_ultimately(Key::protected_key);
    EXPECT_EQ(zelkorw_initialize(&h_, home_.program().c_str(), home_.path().c_str(), nullptr), 0);
    EXPECT_EQ(zelkorw_initialize_nkf(h_, kNkf.c_str()), 0);
  }
  ~ProtectedKeyTest() override {
    zelkorw_release(&h_);
    home_.kill_agent();
  }
  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  zelkorw_handle *h_ = nullptr;
};

// Signing asks the own passphrase before the kind of encryption; the
// decryption asks it again only while it is not confirmed; three wrong
// ones end the call with "Incorrect Passphrase" and no output.
TEST_P(ProtectedKeyTest, OwnPassphraseForSigningAndDecryption) {
  ASSERT_EQ(zelkorw_fNeedPassphrase(h_), 1);
  const std::string fpr = keys_.protected_key().fingerprint;
  MessageBoxes boxes;
  Out enc;
  ModalRun run = run_modal(
      [&] {
        return zelkorw_zgpencrypt_textbuff_to_buff(h_, nullptr, nullptr, nullptr, kJapanese.data(),
                                                   kJapanese.size(), "UTF-8", 1, 1, &enc.data, &enc.len);
      },
      {own_passphrase(zk::test::kFixturePassphrase), encrypt_to_key_step(fpr)});
  ASSERT_EQ(run.hr, 0);
  ASSERT_NE(enc.data, nullptr);
  EXPECT_EQ(zelkorw_fNeedPassphrase(h_), 0);
  // Confirmed in this run: no question.
  {
    Out out;
    ModalRun dec = run_modal(
        [&] {
          return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, enc.data, enc.len, nullptr, 1, "UTF-8",
                                                       &out.data, &out.len);
        },
        {charset(ZK_CHARSET_UTF8)});
    ASSERT_EQ(dec.hr, 0);
    EXPECT_EQ(out.str(), crlf(kJapanese));
  }
  EXPECT_EQ(boxes.count(), 0u);
  // A new run: the key is locked again.
  zelkorw_release(&h_);
  ASSERT_EQ(zelkorw_initialize(&h_, home_.program().c_str(), home_.path().c_str(), nullptr), 0);
  ASSERT_EQ(zelkorw_initialize_nkf(h_, kNkf.c_str()), 0);
  ASSERT_EQ(zelkorw_fNeedPassphrase(h_), 1);
  Out out;
  ModalRun wrong = run_modal(
      [&] {
        return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, enc.data, enc.len, nullptr, 0, "UTF-8",
                                                     &out.data, &out.len);
      },
      {charset(ZK_CHARSET_UTF8), own_passphrase("wrong-1"), own_passphrase("wrong-2"), own_passphrase("wrong-3")});
  EXPECT_EQ(wrong.hr, 0);
  EXPECT_EQ(out.data, nullptr);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Incorrect Passphrase");
  EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  Out good;
  ModalRun right = run_modal(
      [&] {
        return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, enc.data, enc.len, nullptr, 0, "UTF-8",
                                                     &good.data, &good.len);
      },
      {charset(ZK_CHARSET_SJIS), own_passphrase(zk::test::kFixturePassphrase)});
  ASSERT_EQ(right.hr, 0);
  EXPECT_EQ(iconv_to_utf8(good.str(), "CP932"), crlf(kJapanese));
}

INSTANTIATE_TEST_SUITE_P(Gpg, ProtectedKeyTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const auto &info) { return info.param == Gpg::v2 ? "gpg2" : "gpg1"; });

INSTANTIATE_TEST_SUITE_P(Gpg, TextFlowTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const auto &info) { return info.param == Gpg::v2 ? "gpg2" : "gpg1"; });

// ---- messages for the user's eyes only ------------------------------------------

// The names in folder, sorted.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A message whose plaintext is named "_CONSOLE" goes to the viewer on every
// text route and nowhere else: no caller's buffer, no clipboard, no file.
TEST_P(TextFlowTest, AForYourEyesOnlyMessageIsShownInTheViewerAndHandedToNobody) {
  TempDir dir;
  const std::string secret = "for the eyes only";
  zk::test::RunResult made = home_.gpg({"--symmetric", "--armor", "--passphrase", kPass, "--set-filename", "_CONSOLE",
                                        "-o", dir.file("m.asc")},
                                       {.input = secret + "\r\n"});
  ASSERT_TRUE(made.ok()) << made.describe();
  const std::string armoured = zk::test::read_file(dir.file("m.asc"));
  Step open_file = [&](ModalWindow &w) {
    w.choose("fileTypeCombo", 1);
    qobject_cast<QFileDialog *>(w.dialog())->setDirectory(QString::fromStdString(dir.path()));
    w.type("fileNameEdit", "m.asc");
    if (QWidget *popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    w.key(Qt::Key_Return);
  };
  struct Route {
    const char *what;
    bool from_file;
    std::function<HRESULT(Out &)> call;
  };
  const std::vector<Route> routes = {
      {"buffer into buffer", false,
       [&](Out &out) {
         return zelkorw_zgpdecrypt_textbuff_from_buff(h_, nullptr, nullptr, armoured.data(), armoured.size(), nullptr,
                                                      0, "UTF-8", &out.data, &out.len);
       }},
      {"clipboard into buffer", false,
       [&](Out &out) {
         return zelkorw_zgpdecrypt_textbuff_from_clipboard(h_, nullptr, nullptr, nullptr, 0, "UTF-8", &out.data,
                                                           &out.len);
       }},
      {"file into buffer", true,
       [&](Out &out) {
         return zelkorw_zgpdecrypt_textbuff_from_file(h_, nullptr, nullptr, nullptr, 0, "UTF-8", &out.data, &out.len);
       }},
      {"clipboard into the clipboard", false,
       [&](Out &) { return zelkorw_zgpdecrypt_clipboard_text(h_, nullptr, nullptr, nullptr, "UTF-8", 0); }},
  };
  for (const Route &route : routes) {
    SCOPED_TRACE(route.what);
    set_clipboard(QString::fromStdString(armoured));
    const auto before = names_in(dir.path());
    MessageBoxes boxes;
    Out out;
    std::string shown = "(viewer never shown)";
    std::vector<Step> steps;
    if (route.from_file) steps.push_back(open_file);
    steps.push_back(charset(ZK_CHARSET_UTF8));
    steps.push_back(passphrase(kPass));
    steps.push_back([&](ModalWindow &w) {
      ASSERT_EQ(w.name(), "dialog124");
      shown = w.find<QPlainTextEdit>("edit1000")->toPlainText().toStdString();
      w.press("button1");
    });
    ModalRun run = run_modal([&] { return route.call(out); }, std::move(steps));
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(shown, secret + "\n");
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.len, 0u);
    EXPECT_EQ(clipboard_text(), armoured) << "the clipboard keeps the encrypted message";
    EXPECT_FALSE(clipboard_marked_secret());
    EXPECT_EQ(names_in(dir.path()), before) << "no file appears";
    EXPECT_EQ(boxes.count(), 0u);
  }
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
