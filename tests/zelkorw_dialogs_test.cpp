// The engine's small dialogs driven as a user would, offscreen, on real
// gpg homes with the fixture keys: the input box (dialogs 112 and 114), the
// own-passphrase prompt with its test signature, the encryption-type
// dialog 134, the file-type dialog 133, and the string table with its
// English fallbacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <unistd.h>

#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/result_list.h"
#include "support/strings.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::Handle;
using zk::test::List;
using zk::test::without_window;
using zk::test::str;
using zk::test::repeat;

// The Japanese texts of the engine's strings the dialogs show.
const std::string kTooShort = "文字数が少なすぎます";
// Compared whole with the recorded box texts, so a change to the engine's string table has to be
// repeated here.
const std::string kMismatch = "確認用の文字列が一致しません";
const std::string kTooLong = "文字数が多すぎます";
const std::string kOwnPrompt = "秘密鍵を使うためのパスフレーズを入力してください";
// The line break is part of the engine's string; a comparison with the text on one line would
// fail.
const std::string kNoRecipients = "鍵が選択されていません\n中止しますか";
const std::string kEncryptPrompt = "暗号化のためのパスフレーズを入力してください";

// Every test starts in the locale's code page with the string table on.
class DialogsTest : public ::testing::Test {
 protected:
  // The forced code page and the failing lookups are set without a handle, so they outlast the
  // test that sets them. Undoing them in the destructor also covers a test that a fatal assertion
  // ends early.
  ~DialogsTest() override {
    zelkorw_force_codepage(nullptr);
    zelkorw_strings_fail_lookups(0);
  }
};

// The input box with a buffer of size bytes starting with initial.
struct InputBoxCall {
  std::string prompt = "プロンプト", title = "タイトル", initial;
  // A minimum of 0 puts no lower limit on the entry. Tests of the length rules set these two
  // themselves.
  int32_t min_len = 0, size = 260;
  int flags = IB_CANCEL | IB_MASK;
  // Stays with the object after the call, so a test can still read what the engine wrote, or left
  // alone, once the dialog is gone.
  std::vector<char> buffer;

  // Makes the struct something run_modal can call. The buffer is filled afresh on each call, so
  // nothing from an earlier run is left in it.
  HRESULT operator()() {
    buffer.assign(static_cast<size_t>(size), '\0');
    // Copies the text with its terminator, but no more than the buffer holds: "old" in 10 bytes
    // copies 4. The initial text has to be shorter than size, or no terminator is copied for
    // result() to stop at.
    std::memcpy(buffer.data(), initial.c_str(), std::min(initial.size() + 1, buffer.size()));
    return zelkorw_InputBoxEx(nullptr, prompt.c_str(), title.c_str(), buffer.data(), min_len, size, flags);
  }
  // Reads up to the first NUL, so it can be used only after a call has filled the buffer. The
  // bytes are in the engine's code page, not necessarily UTF-8.
  std::string result() const { return std::string(buffer.data()); }
};

// The ARC_NONE entry ends the list. The entry behind it repeats a valid type, so a dialog that
// read past the end would show 13 rows or more instead of 12. Rows count from 0, which puts
// "tar.gz" at row 6 and "bz2" at row 11; the file-type tests choose by these positions.
const archive_type_entry kTypes[] = {
    {ARC_GPG, "gpg"}, {ARC_ZIP, "zip"},  {ARC_7Z, "7z"},       {ARC_LZH, "lzh"},   {ARC_CAB, "cab"},
    {ARC_TGZ, "tgz"}, {ARC_TAR_GZ, "tar.gz"}, {ARC_TBZ2, "tbz2"}, {ARC_TAR_BZ2, "tar.bz2"}, {ARC_TAR, "tar"},
    {ARC_GZ, "gz"},   {ARC_BZ2, "bz2"},  {ARC_NONE, ""},       {ARC_GPG, "after the end"},
};

// ---- the input box ---------------------------------------------------------

TEST_F(DialogsTest, InputBoxShowsTitlePromptInitialTextAndDefaultButton) {
  struct Row {
    const char *what;
    int flags;
    const char *name;
    bool cancel, masked;
  };
  // IB_CONFIRM alone decides between dialog 112 and dialog 114; IB_CANCEL and IB_MASK change the
  // look of either one.
  const Row rows[] = {
      {"plain, no Cancel", 0, "dialog112", false, false},
      {"masked with Cancel", IB_CANCEL | IB_MASK, "dialog112", true, true},
      {"confirmation, masked", IB_CONFIRM | IB_MASK, "dialog114", false, true},
      {"confirmation, Cancel, unmasked", IB_CONFIRM | IB_CANCEL, "dialog114", true, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Made anew for each row, so the count below starts at zero and covers this dialog alone.
    MessageBoxes boxes;
    InputBoxCall box;
    box.flags = row.flags;
    box.initial = "初期値";
    // std::ref lets run_modal call this very object. A copy would get the result in its own
    // buffer, and box.result() would still see an unfilled one.
    ModalRun run = run_modal(std::ref(box), {[&](ModalWindow &w) {
                               EXPECT_EQ(w.name(), row.name);
                               EXPECT_EQ(w.title(), "タイトル");
                               EXPECT_EQ(w.text("static1018"), "プロンプト");
                               EXPECT_EQ(w.text("edit1004"), "初期値");
                               // The second field is missing from dialog 112 altogether, not just
                               // hidden, so its presence follows the flag.
                               EXPECT_EQ(w.has("edit1006"), (row.flags & IB_CONFIRM) != 0);
                               EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
                               // The Cancel button is there in both forms and is merely hidden
                               // without IB_CANCEL, so it can be looked up without a check first.
                               EXPECT_EQ(w.find<QPushButton>("cancel")->isVisible(), row.cancel);
                               for (const char *field : {"edit1004", "edit1006"}) {
                                 if (!w.has(field)) continue;
                                 auto *edit = w.find<QLineEdit>(field);
                                 EXPECT_EQ(edit->echoMode(), row.masked ? QLineEdit::Password : QLineEdit::Normal);
                                 // The hints ask an input method not to store or predict what is
                                 // typed. They are expected in the unmasked row too, since the
                                 // text may be a passphrase there as well.
                                 EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhSensitiveData);
                                 EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhNoPredictiveText);
                               }
                               // Dialog 114 accepts only when both fields agree, so without this
                               // the Return below would raise the mismatch box and leave the
                               // dialog open.
                               if (w.has("edit1006")) w.type("edit1006", "初期値");
                               // Return in the entry presses the default button.
                               w.find<QLineEdit>("edit1004")->setFocus();
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(box.result(), "初期値");
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// The minimum counts bytes, not characters: "パスワード" has five characters but 15 bytes in UTF-8, and
// passes a minimum of 8. Two empty fields match each other and are refused for their length.
TEST_F(DialogsTest, InputBoxConfirmationMismatchAndMinimumLength) {
  struct Row {
    const char *what;
    const char *entry, *confirm;
    const std::string *message;  // null: accepted
  };
  const Row rows[] = {
      {"seven matching characters", "1234567", "1234567", &kTooShort},
      {"eight matching characters", "12345678", "12345678", nullptr},
      {"eight, confirmation differs in the last", "12345678", "12345679", &kMismatch},
      {"confirmation longer", "12345678", "123456789", &kMismatch},
      {"multibyte, eight bytes or more", "パスワード", "パスワード", nullptr},
      {"both empty", "", "", &kTooShort},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    MessageBoxes boxes;
    InputBoxCall box;
    box.flags = IB_CONFIRM | IB_MASK;
    box.min_len = 8;
    // Set inside the step, because once run_modal returns the dialog is closed in either case and
    // the difference can no longer be seen.
    bool stayed = false;
    ModalRun run = run_modal(std::ref(box), {[&](ModalWindow &w) {
                               w.type("edit1004", row.entry);
                               w.type("edit1006", row.confirm);
                               w.press("ok");
                               stayed = w.shown();
                               // A refused entry leaves the dialog running, and the modal call
                               // would not return until something closes it. This is also why
                               // refused rows end with ZK_E_CANCELLED: the code comes from the
                               // close box, not from the refusal.
                               if (stayed) w.close_box();
                             }});
    if (row.message) {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(run.hr, ZK_E_CANCELLED);
      // Fatal, because the lines below index the first box.
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, *row.message);
      EXPECT_EQ(boxes.boxes()[0].caption, "Error");
      EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_OK | ZK_MB_ICONWARNING);
    } else {
      EXPECT_FALSE(stayed);
      EXPECT_EQ(run.hr, 0);
      EXPECT_EQ(boxes.count(), 0u);
      EXPECT_EQ(box.result(), row.entry);
    }
  }
}

// A refusal must not cost the user the first field: only the confirmation is typed again, and the
// result is still the text entered before the mismatch.
TEST_F(DialogsTest, InputBoxMismatchThenMatchInTheSameBox) {
  MessageBoxes boxes;
  InputBoxCall box;
  box.flags = IB_CONFIRM | IB_MASK;
  box.min_len = 8;
  ModalRun run = run_modal(std::ref(box), {[&](ModalWindow &w) {
                             w.type("edit1004", "abcdefgh");
                             w.type("edit1006", "abcdefgX");
                             w.press("ok");
                             // A fatal assertion in a lambda leaves just that lambda, so the
                             // checks after run_modal still run.
                             ASSERT_TRUE(w.shown());
                             // Typing replaces what the field holds. If it were appended, the
                             // field would read "abcdefgXabcdefgh" and the second OK would fail as
                             // well.
                             w.type("edit1006", "abcdefgh");
                             w.press("ok");
                           }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(box.result(), "abcdefgh");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kMismatch});
}

// The limit is counted in bytes after conversion to the engine's code page. With a buffer of 260
// it lies at 256 bytes; in a buffer of 10, 9 bytes and the terminator just fit. One kana takes 3
// bytes in UTF-8 and 2 in Shift_JIS, so 86 kana (258 bytes) are refused in the one, while 128 kana
// (256 bytes) pass in the other.
TEST_F(DialogsTest, InputBoxRefusesTextOverTheByteLimitInTheEngineCodePage) {
  struct Row {
    const char *what;
    const char *codepage;
    int32_t size;
    std::string text;
    bool accepted;
  };
  const Row rows[] = {
      {"256 ASCII bytes", "UTF-8", 260, repeat("a", 256), true},
      {"257 ASCII bytes", "UTF-8", 260, repeat("a", 257), false},
      {"85 kana, 255 UTF-8 bytes", "UTF-8", 260, repeat("あ", 85), true},
      {"86 kana, 258 UTF-8 bytes (86 characters)", "UTF-8", 260, repeat("あ", 86), false},
      {"128 kana, 256 Shift_JIS bytes", "SHIFT_JIS", 260, repeat("あ", 128), true},
      {"129 kana, 258 Shift_JIS bytes", "SHIFT_JIS", 260, repeat("あ", 129), false},
      {"small buffer: 9 bytes fit in 10", "UTF-8", 10, repeat("あ", 3), true},
      {"small buffer: 12 bytes do not fit in 10", "UTF-8", 10, repeat("あ", 4), false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Forced before the dialog opens, so that the initial text and the entry are both converted in
    // this row's code page.
    zelkorw_force_codepage(row.codepage);
    MessageBoxes boxes;
    InputBoxCall box;
    box.size = row.size;
    // A known text in the buffer shows whether a refused entry was partly written over it. It is
    // plain ASCII, so it reads the same in both code pages.
    box.initial = "old";
    bool stayed = false;
    ModalRun run = run_modal(std::ref(box), {[&](ModalWindow &w) {
                               // The text goes in as UTF-8 whatever the engine's code page is; the
                               // conversion happens on the engine's side.
                               w.type("edit1004", row.text);
                               // Every character typed is in the field: nothing is cut.
                               EXPECT_EQ(w.text("edit1004"), row.text);
                               w.press("ok");
                               stayed = w.shown();
                               // Works because InputBoxCall sets IB_CANCEL by default. Without a
                               // way out here the modal call would not return.
                               if (stayed) w.press("cancel");
                             }});
    if (row.accepted) {
      EXPECT_EQ(run.hr, 0);
      EXPECT_EQ(boxes.count(), 0u);
      char expected[1024];
      // The result comes back in the engine's code page, so the expected bytes equal the typed
      // UTF-8 except in the Shift_JIS row.
      std::string engine = row.text;
      if (std::string(row.codepage) == "SHIFT_JIS") {
        // あ is 0x82 0xA0 in Shift_JIS.
        engine = repeat("\x82\xA0", static_cast<int>(row.text.size() / 3));
      }
      std::snprintf(expected, sizeof expected, "%s", engine.c_str());
      EXPECT_EQ(box.result(), expected);
    } else {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(run.hr, ZK_E_CANCELLED);
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption, "Error");
      // The caller's buffer keeps its text: never a cut passphrase.
      EXPECT_EQ(box.result(), "old");
    }
    zelkorw_force_codepage(nullptr);
  }
}

// Escape and the close box cancel even when the dialog shows no Cancel button, so a caller that
// leaves IB_CANCEL out still has to handle a cancellation.
TEST_F(DialogsTest, InputBoxCancelEscapeAndCloseBoxGiveCancelled) {
  struct Row {
    const char *what;
    int flags;
    Step step;
  };
  const Row rows[] = {
      {"close box without IB_CANCEL", IB_MASK, [](ModalWindow &w) { w.close_box(); }},
      {"close box of dialog 114 without IB_CANCEL", IB_MASK | IB_CONFIRM, [](ModalWindow &w) { w.close_box(); }},
      {"Escape without IB_CANCEL", IB_MASK, [](ModalWindow &w) { w.key(Qt::Key_Escape); }},
      {"Cancel button", IB_CANCEL, [](ModalWindow &w) {
         // Text typed before Cancel must not turn the result into an acceptance.
         w.type("edit1004", "typed");
         w.press("cancel");
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    MessageBoxes boxes;
    InputBoxCall box;
    box.flags = row.flags;
    ModalRun run = run_modal(std::ref(box), {row.step});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    // Pins the value behind the constant as well: an HRESULT in the Win32 facility with code
    // 0x4C7, which is 1223, ERROR_CANCELLED.
    EXPECT_EQ(static_cast<uint32_t>(run.hr), 0x800704C7u);
    EXPECT_EQ(boxes.count(), 0u);
  }
}

TEST_F(DialogsTest, InputBoxWipesItsFieldsWhenItCloses) {
  MessageBoxes boxes;
  InputBoxCall box;
  box.flags = IB_CONFIRM | IB_MASK | IB_CANCEL;
  // QPointer becomes null when its widget is destroyed, so these cannot dangle after the dialog
  // goes. They are read only inside the step, while the closed dialog still exists.
  QPointer<QLineEdit> entry, confirm;
  ModalRun run = run_modal(std::ref(box), {[&](ModalWindow &w) {
                             entry = w.find<QLineEdit>("edit1004");
                             confirm = w.find<QLineEdit>("edit1006");
                             w.type("edit1004", "secret-one");
                             w.type("edit1006", "secret-one");
                             w.press("ok");
                             // Closed, not yet destroyed: the fields are empty.
                             ASSERT_FALSE(w.shown());
                             // Looked at through the saved pointers, since the step runs on after
                             // the dialog has closed.
                             EXPECT_TRUE(entry->text().isEmpty());
                             EXPECT_TRUE(confirm->text().isEmpty());
                           }});
  EXPECT_EQ(run.hr, 0);
  // The caller still gets the text, so the engine has to copy it out before it empties the fields.
  EXPECT_EQ(box.result(), "secret-one");
}

TEST_F(DialogsTest, DialogsRefuseBadArgumentsAndThreadsWithoutWindows) {
  MessageBoxes boxes;
  // A null buffer and a size of 0 are refused before any dialog opens. These calls have no modal
  // driver, so a dialog shown here would wait for a user who is not there.
  EXPECT_EQ(zelkorw_InputBoxEx(nullptr, "p", "t", nullptr, 0, 260, 0), ZK_E_INVALIDARG);
  char buffer[4] = "";
  EXPECT_EQ(zelkorw_InputBoxEx(nullptr, "p", "t", buffer, 0, 0, 0), ZK_E_INVALIDARG);
  // A null list gives the same ARC_NONE as a cancelled choice; this function has no separate error
  // value.
  EXPECT_EQ(choose_archive_type(nullptr, nullptr), ARC_NONE);
  // Away from the user-interface thread no dialog can be shown.
  HRESULT hr = 0;
  int32_t type = -1;
  // The calls run on the worker without a driver and must come back by themselves, or the join
  // below would wait forever.
  std::thread worker([&] {
    hr = zelkorw_InputBoxEx(nullptr, "p", "t", buffer, 0, sizeof buffer, IB_CANCEL);
    type = choose_archive_type(nullptr, kTypes);
  });
  worker.join();
  EXPECT_LT(hr, 0);
  // The input box keeps "no dialog could be shown" apart from "the user cancelled", so a caller
  // must not treat every failure as a cancellation.
  EXPECT_NE(hr, ZK_E_CANCELLED);
  EXPECT_EQ(type, ARC_NONE);
}

// ---- the own passphrase ------------------------------------------------------

class OwnPassphraseTest : public ::testing::TestWithParam<Gpg> {
 protected:
  // The parameter picks the gpg generation for the home, so every test of this suite runs its
  // prompts and test signatures against both.
  OwnPassphraseTest() : home_(GetParam()) {}
  ~OwnPassphraseTest() override { zelkorw_strings_fail_lookups(0); }

  // The prompt of attempt (of attempts) for the protected key: a refused
  // attempt said first, then the key it asks for, by user ID and short
  // fingerprint.
  std::string prompt(int attempt, int attempts) const {
    const auto &key = keys_.protected_key();
    std::string text;
    // The first prompt carries no refusal line. For attempt 2 of 3 the text starts with the
    // refusal and the count "2 回目 / 全 3 回", then a line break before the usual prompt.
    if (attempt > 1)
      text = "パスフレーズが違います。" + std::to_string(attempt) + " 回目 / 全 " + std::to_string(attempts) + " 回\n";
    // The short form is the last 16 hex digits of the fingerprint.
    std::string fpr = key.fingerprint.substr(key.fingerprint.size() - 16);
    // Spaces go in from the right, at 12, 8 and 4, so an insertion does not shift the positions
    // still to come: "0123456789ABCDEF" becomes "0123 4567 89AB CDEF".
    for (size_t at = 12; at > 0; at -= 4) fpr.insert(at, " ");
    return text + kOwnPrompt + "\n使う秘密鍵:\n" + key.user_ids[0] + "\n" + fpr;
  }

  // A step that checks the prompt of attempt (of attempts), types
  // passphrase into it and presses OK.
  Step answer(const std::string &passphrase, int attempt = 1, int attempts = 3) const {
    // Built when the step is made and copied into the lambda, so the step does not depend on the
    // fixture when it runs later inside the dialog.
    const std::string expected = prompt(attempt, attempts);
    return [passphrase, expected](ModalWindow &w) {
      EXPECT_EQ(w.name(), "dialog112");
      EXPECT_EQ(w.title(), "Passphrase");
      EXPECT_EQ(w.text("static1018"), expected);
      EXPECT_EQ(w.find<QLineEdit>("edit1004")->echoMode(), QLineEdit::Password);
      EXPECT_TRUE(w.find<QPushButton>("cancel")->isVisible());
      w.type("edit1004", passphrase);
      w.press("ok");
    };
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
};

TEST_P(OwnPassphraseTest, RightPassphraseUnlocksTheHandle) {
  home_.import_secret(Key::protected_key);
  Handle handle(home_);
  // Checks the starting point: the key counts as locked. Otherwise no prompt would appear and the
  // step below would have nothing to drive.
  ASSERT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
  MessageBoxes boxes;
  int ok = 0;
  // The last argument counts retries, not attempts: 2 allows three prompts, matching the default
  // "of 3" in answer(), and 0 allows one. The outcome goes out through ok, and the 0 returned to
  // run_modal carries no meaning.
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); return 0; },
            {answer(zk::test::kFixturePassphrase)});
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(str(zelkorw_getPassphrase(handle.h)), zk::test::kFixturePassphrase);
  // Success changes two things in the handle: the passphrase is kept in it, and the key no longer
  // counts as locked.
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 0);
  EXPECT_EQ(boxes.count(), 0u);
  // Unlocked now: the next call shows nothing.
  EXPECT_EQ(without_window([&] { return zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); }), 1);
}

TEST_P(OwnPassphraseTest, ThreeWrongPassphrasesGiveUp) {
  home_.import_secret(Key::protected_key);
  Handle handle(home_);
  MessageBoxes boxes;
  int ok = -1;
  // The rejected passphrase is offered again, masked, in the next prompt.
  // Each refused attempt is said in the next prompt: "attempt 2 of 3".
  auto again = [this](const std::string &previous, const std::string &next, int attempt) {
    // The inner step is built here and copied into the returned one, which first checks the text
    // carried over from the last prompt and then lets the inner step type over it.
    Step then = answer(next, attempt, 3);
    return [previous, then](ModalWindow &w) {
      EXPECT_EQ(w.text("edit1004"), previous);
      then(w);
    };
  };
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); return 0; },
            {answer("wrong-1"), again("wrong-1", "wrong-2", 2), again("wrong-2", "wrong-3", 3)});
  EXPECT_EQ(ok, 0);
  // After the last refusal no rejected passphrase stays in the handle, so later operations cannot
  // pick up a wrong one.
  EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
  // This function says nothing when the attempts run out. Telling the user is the part of
  // zelkorw_askOwnPassphrase, tested below.
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_P(OwnPassphraseTest, WrongThenRightWithinTheRetries) {
  home_.import_secret(Key::protected_key);
  Handle handle(home_);
  MessageBoxes boxes;
  int ok = -1;
  // The first prompt is refused and the second, announced as attempt 2 of 3, is right; the third
  // attempt is not used, so no further dialog may open.
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); return 0; },
            {answer("wrong"), answer(zk::test::kFixturePassphrase, 2)});
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(str(zelkorw_getPassphrase(handle.h)), zk::test::kFixturePassphrase);
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 0);
}

// Regression: gpg-agent caches a passphrase once it was right, and a
// test signature made while it is cached succeeds with any passphrase.
TEST_P(OwnPassphraseTest, WrongPassphraseRightAfterARightOneIsRefused) {
  home_.import_secret(Key::protected_key);
  MessageBoxes boxes;
  {
    // The scope ends the first handle before the second is opened. What the two still share is the
    // gpg home, and with it whatever the agent keeps for that home.
    Handle first(home_);
    int ok = 0;
    run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(first.h, nullptr, 0); return 0; },
              {answer(zk::test::kFixturePassphrase, 1, 1)});
    // Fatal, because without an accepted passphrase nothing would be cached and the refusal below
    // would prove nothing.
    ASSERT_EQ(ok, 1);
  }
  Handle second(home_);
  // A new handle starts locked although the same key was just unlocked through another one: the
  // state belongs to the handle, not to the home.
  ASSERT_EQ(zelkorw_fNeedPassphrase(second.h), 1);
  int ok = -1;
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(second.h, nullptr, 0); return 0; },
            {answer("not-the-passphrase", 1, 1)});
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(zelkorw_getPassphrase(second.h), nullptr);
  EXPECT_EQ(zelkorw_fNeedPassphrase(second.h), 1);
}

// Regression: a test signature with gpg's default key proves nothing
// about the own key when gpg.conf names another, unprotected key.
TEST_P(OwnPassphraseTest, TestSignatureSignsWithTheOwnKeyNotGpgsDefault) {
  home_.import_secret(Key::protected_key);
  home_.import_secret(Key::own);
  // Makes gpg sign by default with the unprotected key, for which any passphrase would seem to
  // work. A test signature that did not name its key would then accept the wrong passphrase typed
  // below.
  zk::test::write_file(home_.path() + "/gpg.conf", "default-key " + keys_.own().fingerprint + "\n");
  Handle handle(home_);
  // Guards the premise: the handle's own key is the protected one, even though gpg.conf names the
  // other. If it were not, the refusal below would say nothing about which key signed.
  ASSERT_EQ(str(zelkorw_getMyFpr(handle.h)), keys_.protected_key().fingerprint);
  ASSERT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
  MessageBoxes boxes;
  int ok = -1;
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 0); return 0; },
            {answer("not-the-passphrase", 1, 1)});
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
}

TEST_P(OwnPassphraseTest, CancelGivesUpWithTheKeyLocked) {
  home_.import_secret(Key::protected_key);
  Handle handle(home_);
  MessageBoxes boxes;
  // Both lambdas are wrapped in Step because an initializer list needs one common type. The same
  // handle serves both rounds, so this also shows that a cancelled prompt can be opened again.
  for (Step step : {Step([](ModalWindow &w) { w.press("cancel"); }), Step([](ModalWindow &w) { w.close_box(); })}) {
    int ok = -1;
    run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); return 0; }, {step});
    // The return value is 0 here just as after wrong passphrases; a caller of this function cannot
    // tell the two apart by it.
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
    EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
  }
}

// The commands' form of the prompt: Cancel is a cancellation and says
// nothing; attempts that ran out are said ("Incorrect Passphrase").
TEST_P(OwnPassphraseTest, CommandsSayOnlyAttemptsThatRanOut) {
  home_.import_secret(Key::protected_key);
  Handle handle(home_);
  {
    MessageBoxes boxes;
    int ok = -1;
    // No retry count is passed; the prompts show that the commands allow three attempts. One
    // refusal followed by Cancel counts as a cancellation, so nothing is said although an attempt
    // did fail.
    run_modal([&] { ok = zelkorw_askOwnPassphrase(handle.h, nullptr); return 0; },
              {answer("wrong-1"), Step([](ModalWindow &w) { w.press("cancel"); })});
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(boxes.count(), 0u);
  }
  {
    MessageBoxes boxes;
    int ok = -1;
    // The count starts again at attempt 1 on the same handle; the refused attempt of the block
    // above is not carried over.
    run_modal([&] { ok = zelkorw_askOwnPassphrase(handle.h, nullptr); return 0; },
              {answer("wrong-1"), answer("wrong-2", 2), answer("wrong-3", 3)});
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.boxes()[0].text, "Incorrect Passphrase");
  }
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
}

// A result of 1 means that the caller may go on, not that a passphrase was entered: with nothing
// to unlock, the call succeeds and the passphrase stays null.
TEST_P(OwnPassphraseTest, UnprotectedOrMissingKeyShowsNothing) {
  struct Row {
    const char *what;
    std::vector<Key> secret;
  };
  const Row rows[] = {{"unprotected own key", {Key::own}}, {"no own key", {}}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // A home of its own for each row, so the key of the first row is not found in the second.
    GnupgHome home(GetParam());
    for (Key k : row.secret) home.import_secret(k);
    Handle handle(home);
    MessageBoxes boxes;
    EXPECT_EQ(without_window([&] { return zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); }), 1);
    EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
    EXPECT_EQ(boxes.count(), 0u);
  }
}

TEST_P(OwnPassphraseTest, TestSignatureThatCannotRunGivesUpTraced) {
  home_.import_secret(Key::protected_key);
  // A gpg that is gone by the time the passphrase is tested.
  zk::test::TempDir bin;
  std::string gpg = bin.file("gpg");
  // A link to the real program can be removed in the middle of the test without touching the
  // program itself.
  ASSERT_EQ(::symlink(home_.program().c_str(), gpg.c_str()), 0);
  zelkorw_handle *raw = nullptr;
  ASSERT_EQ(zelkorw_initialize(&raw, gpg.c_str(), home_.path().c_str(), nullptr), 0);
  Handle handle(raw);
  // Asked while the link still works, so the handle already knows that the key is protected when
  // gpg disappears.
  ASSERT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
  ASSERT_EQ(::unlink(gpg.c_str()), 0);
  MessageBoxes boxes;
  int ok = -1;
  // One step is enough although two retries are allowed: a test signature that cannot run is not a
  // wrong passphrase, so the engine gives up without asking again.
  run_modal([&] { ok = zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 2); return 0; },
            {[](ModalWindow &w) {
              // No gpg to ask for the key's user ID: the prompt still names its fingerprint.
              EXPECT_EQ(w.text("static1018").rfind(kOwnPrompt, 0), 0u);
              w.type("edit1004", zk::test::kFixturePassphrase);
              w.press("ok");
            }});
  EXPECT_EQ(ok, 0);
  // Traced once, and the entry stays in the handle unconfirmed.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  EXPECT_EQ(str(zelkorw_getPassphrase(handle.h)), zk::test::kFixturePassphrase);
  // A stored passphrase is therefore no proof that it was right; whether the key is unlocked is
  // told by zelkorw_fNeedPassphrase.
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
}

// Runs each test of the suite once per gpg generation, with names such as
// Gpg/OwnPassphraseTest.CancelGivesUpWithTheKeyLocked/gpg2. GoogleTest wants these suffixes unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gpg, OwnPassphraseTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const auto &info) { return info.param == Gpg::v2 ? "gpg2" : "gpg1"; });

// ---- the kind of encryption (dialog 134) -----------------------------------

class EncTypeTest : public ::testing::Test {
 protected:
  // One secret key and two public ones make the three rows the tests count on; another import here
  // changes the row counts and positions below.
  EncTypeTest() {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    home_.import_public(Key::two_uids);
  }
  ~EncTypeTest() override { zelkorw_strings_fail_lookups(0); }

  // On success out holds fingerprints when is_public is 1, or the passphrase as its single item
  // when is_public is 0.
  HRESULT call(Handle &handle, List &out, int &is_public) {
    return zelkorw_selectGpgEncType(handle.h, nullptr, nullptr, nullptr, out.list, &is_public);
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
};

TEST_F(EncTypeTest, MissingOutListIsInvalidData) {
  Handle handle(home_);
  MessageBoxes boxes;
  // A value the engine has no reason to write, so the check after the call shows that a refused
  // call leaves the output alone.
  int is_public = 5;
  EXPECT_EQ(without_window([&] {
              return zelkorw_selectGpgEncType(handle.h, nullptr, nullptr, nullptr, nullptr, &is_public);
            }),
            static_cast<HRESULT>(0x8007000D));
  EXPECT_EQ(is_public, 5);
}

TEST_F(EncTypeTest, ListsTheKeysWithOwnMarkAndPlainUserIds) {
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  int is_public = -1;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog134");
    EXPECT_EQ(w.title(), "暗号化形式の選択");
    EXPECT_TRUE(w.find<QRadioButton>("radio1002")->isChecked());
    EXPECT_TRUE(w.enabled("list1015"));
    EXPECT_FALSE(w.enabled("edit1004"));
    EXPECT_FALSE(w.enabled("edit1006"));
    EXPECT_FALSE(w.find<QPushButton>("button1009")->isVisible());
    EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Name");
    EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Fingerprint");
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_EQ(list->columnWidth(1), 300);
    // Fatal, so that the comparison below is made against the full set of three keys.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
    // Builds the fingerprint as the list shows it: a mark, then groups of four with a space before
    // each. "ABCD1234" becomes "* ABCD 1234" for the own key, and starts with two spaces for
    // another.
    auto display = [](const std::string &fpr, bool own) {
      std::string out = own ? "*" : " ";
      for (size_t i = 0; i < fpr.size(); i += 4) out += " " + fpr.substr(i, 4);
      return out;
    };
    // "Name <mail>" stays whole: no markup is taken out of a user ID.
    for (Key k : {Key::own, Key::correspondent, Key::two_uids}) {
      const auto &key = keys_.key(k);
      std::pair<std::string, std::string> row{key.user_ids[0], display(key.fingerprint, k == Key::own)};
      // Searched by content, so the test does not depend on the order of the rows. The pair ties
      // each user ID to its own fingerprint.
      EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << key.name << ": " << row.second;
    }
    w.press("cancel");
  }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_TRUE(out.items().empty());
}

TEST_F(EncTypeTest, NothingSelectedAndYesIsCancelled) {
  Handle handle(home_);
  // The recorder answers the question with Yes. The question is whether to abort, so Yes ends the
  // dialog as cancelled and No keeps it open.
  MessageBoxes boxes(ZK_IDYES);
  List out;
  int is_public = -1;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    w.find<QTreeWidget>("list1015")->clearSelection();
    w.press("ok");
  }});
  EXPECT_EQ(static_cast<uint32_t>(run.hr), 0x800704C7u);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, kNoRecipients);
  EXPECT_EQ(boxes.boxes()[0].caption, "Confirmation");
  EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO | ZK_MB_ICONQUESTION);
  EXPECT_TRUE(out.items().empty());
}

TEST_F(EncTypeTest, NothingSelectedAndNoStaysOpen) {
  Handle handle(home_);
  MessageBoxes boxes(ZK_IDNO);
  List out;
  int is_public = -1;
  bool stayed = false;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    // Nothing is clicked before OK, so this also shows that the dialog opens without a selected
    // row.
    w.press("ok");
    stayed = w.shown();
    // Then a key after all, by double click on its row.
    auto *list = w.find<QTreeWidget>("list1015");
    // visualItemRect gives viewport coordinates, so the mouse events below go to the viewport and
    // not to the list widget itself.
    QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
    // The double click accepts the dialog by itself, with no press of OK. The single click before
    // it selects the row, as the first click of a real double click does.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
  }});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(run.hr, 0);
  // Just the first OK raised the question; accepting with a row selected asks nothing.
  EXPECT_EQ(boxes.count(), 1u);
  EXPECT_EQ(out.items().size(), 1u);
  EXPECT_EQ(is_public, 1);
}

TEST_F(EncTypeTest, TwoKeysSelectedGiveTheirFingerprintsInListOrder) {
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  int is_public = -1;
  std::vector<std::string> expected;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // The user clicks the last row, then control-clicks the first.
    for (auto [row, modifier] : {std::pair{2, Qt::NoModifier}, std::pair{0, Qt::ControlModifier}}) {
      QRect rect = list->visualItemRect(list->topLevelItem(row));
      // The rows are clicked as 2, then 0, the reverse of their order in the list. Without the
      // Control modifier the second click would drop the first row from the selection.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, modifier, rect.center());
    }
    for (int i : {0, 2}) {
      std::string shown = list->topLevelItem(i)->text(1).toStdString();
      std::string bare;
      // Undoes the display form: substr(2) drops the mark and the space after it, and the loop
      // drops the spaces between groups, so "* ABCD 1234" gives "ABCD1234".
      for (char c : shown.substr(2))
        if (c != ' ') bare += c;
      expected.push_back(bare);
    }
    w.press("ok");
  }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(is_public, 1);
  // Expected holds row 0 before row 2, so the result follows the list and not the order of the
  // clicks.
  EXPECT_EQ(out.items(), expected);
  ASSERT_EQ(expected.size(), 2u);
  // 40 hex digits are a full version 4 fingerprint; a shortened key ID would fail here.
  for (const std::string &fpr : expected) EXPECT_EQ(fpr.size(), 40u);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(EncTypeTest, SymmetricPassphraseMismatchEmptyAndMatch) {
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  int is_public = -1;
  QPointer<QLineEdit> field;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    // The two radio buttons switch the halves of the dialog: choosing the passphrase turns the key
    // list off and both fields on.
    w.check("radio1005", true);
    EXPECT_FALSE(w.enabled("list1015"));
    EXPECT_TRUE(w.enabled("edit1004"));
    EXPECT_TRUE(w.enabled("edit1006"));
    for (const char *name : {"edit1004", "edit1006"}) {
      auto *edit = w.find<QLineEdit>(name);
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhSensitiveData);
      EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhNoPredictiveText);
    }
    field = w.find<QLineEdit>("edit1004");
    w.type("edit1004", "共通の秘密");
    // Differs from the entry in its last character alone, 蜜 for 密, so the comparison has to cover
    // the whole text.
    w.type("edit1006", "共通の秘蜜");
    w.press("ok");
    ASSERT_TRUE(w.shown());
    // An empty passphrase: gpg 2 cannot encrypt with it.
    w.type("edit1004", "");
    w.type("edit1006", "");
    w.press("ok");
    ASSERT_TRUE(w.shown());
    w.type("edit1004", "共通の秘密");
    w.type("edit1006", "共通の秘密");
    w.press("ok");
    EXPECT_FALSE(w.shown());
    // The field is emptied on closing, as in the input box; the pointer is used while the closed
    // dialog still exists.
    EXPECT_TRUE(field->text().isEmpty());
  }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(is_public, 0);
  // The list that otherwise carries fingerprints now carries the passphrase, so a caller must look
  // at is_public before using the items.
  EXPECT_EQ(out.items(), std::vector<std::string>{"共通の秘密"});
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "Input Miss Match");
  EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  // Plain OK without an icon, unlike the input box, which adds the warning icon to its mismatch
  // message. The wording differs as well.
  EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_OK);
  EXPECT_EQ(boxes.boxes()[1].text, kTooShort);
  EXPECT_EQ(boxes.boxes()[1].caption, "Error");
}

TEST_F(EncTypeTest, PublicRadioTurnsTheListBackOn) {
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  int is_public = -1;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    // Switching to the passphrase and back must restore the state the dialog opened with, with no
    // field left enabled.
    w.check("radio1005", true);
    w.check("radio1002", true);
    EXPECT_TRUE(w.enabled("list1015"));
    EXPECT_FALSE(w.enabled("edit1004"));
    EXPECT_FALSE(w.enabled("edit1006"));
    w.close_box();
  }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
}

TEST_F(EncTypeTest, NoOwnKeyAsksOnlyForThePassphrase) {
  // Hides the fixture's home, which has an own key. Here there is just a public key, which is not
  // enough for the key list to be offered.
  GnupgHome home;
  home.import_public(Key::correspondent);
  Handle handle(home);
  // The missing own key is what sends the call to dialog 114 instead of dialog 134.
  ASSERT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  MessageBoxes boxes;
  List out;
  int is_public = -1;
  ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog114");
    EXPECT_EQ(w.title(), "Passphrase(more than 8 chars)");
    EXPECT_EQ(w.text("static1018"), kEncryptPrompt);
    EXPECT_FALSE(w.find<QPushButton>("cancel")->isVisible());
    // Seven characters are refused and eight accepted, so this prompt enforces a minimum of eight,
    // whereas dialog 134 was shown to refuse an empty one.
    w.type("edit1004", "1234567");
    w.type("edit1006", "1234567");
    w.press("ok");
    ASSERT_TRUE(w.shown());
    w.type("edit1004", "12345678");
    w.type("edit1006", "12345678");
    w.press("ok");
  }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(is_public, 0);
  EXPECT_EQ(out.items(), std::vector<std::string>{"12345678"});
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kTooShort});

  // The close box is the only way out without a passphrase.
  List none;
  is_public = -1;
  // A second call on the same handle, with a list of its own so that the passphrase returned by
  // the first call cannot be mistaken for output of this one.
  run = run_modal([&] { return call(handle, none, is_public); }, {[](ModalWindow &w) { w.close_box(); }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_TRUE(none.items().empty());
}

// ---- the file type (dialog 133) --------------------------------------------


TEST_F(DialogsTest, ArchiveTypeDialogChoosesARowOrNone) {
  struct Row {
    const char *what;
    Step step;
    int32_t expected;
  };
  // Row numbers count from 0 in kTypes. The Cancel case picks row 3 first, to show that a choice
  // made before cancelling is dropped and ARC_NONE comes back.
  const Row rows[] = {
      {"OK on the first row", [](ModalWindow &w) { w.press("ok"); }, ARC_GPG},
      {"row 6 then OK", [](ModalWindow &w) {
         w.choose("combo1025", 6);
         w.press("ok");
       }, ARC_TAR_GZ},
      {"last row then Return", [](ModalWindow &w) {
         w.choose("combo1025", 11);
         w.key(Qt::Key_Return);
       }, ARC_BZ2},
      {"Cancel", [](ModalWindow &w) {
         w.choose("combo1025", 3);
         w.press("cancel");
       }, ARC_NONE},
      {"close box", [](ModalWindow &w) { w.close_box(); }, ARC_NONE},
      {"Escape", [](ModalWindow &w) { w.key(Qt::Key_Escape); }, ARC_NONE},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    MessageBoxes boxes;
    int32_t chosen = -1;
    run_modal([&] { chosen = choose_archive_type(nullptr, kTypes); return 0; }, {[&](ModalWindow &w) {
      EXPECT_EQ(w.name(), "dialog133");
      EXPECT_EQ(w.title(), "ファイル形式を選択");
      auto *combo = w.find<QComboBox>("combo1025");
      EXPECT_EQ(combo->count(), 12);  // up to the ARC_NONE row
      EXPECT_EQ(combo->itemText(6).toStdString(), "tar.gz");
      // The first row is chosen when the dialog opens, which is why OK alone gives ARC_GPG.
      EXPECT_EQ(w.text("combo1025"), "gpg");
      EXPECT_EQ(w.text("cancel"), "ｷｬﾝｾﾙ");
      EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
      // The row's own action runs after the shared checks, as it closes the dialog they look at.
      row.step(w);
    }});
    EXPECT_EQ(chosen, row.expected);
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// ---- the string table and its English fallbacks -------------------------

TEST_F(DialogsTest, StringTableLoadsInTheEngineCodePage) {
  char buffer[MAX_PATH];
  zelkorw_force_codepage("UTF-8");
  // The return value is the length in bytes without the terminator: ten characters of three bytes
  // each make 30 in UTF-8.
  EXPECT_EQ(zelkorw_LoadString(7, buffer, sizeof buffer), static_cast<int32_t>(kTooShort.size()));
  EXPECT_EQ(std::string(buffer), kTooShort);
  zelkorw_force_codepage("SHIFT_JIS");
  // "文字数が少なすぎます": ten characters, two bytes each.
  EXPECT_EQ(zelkorw_LoadString(7, buffer, sizeof buffer), 20);
  // Compares the first character alone: 文 is 0x95 0xB6 in Shift_JIS.
  EXPECT_EQ(std::string(buffer, 2), "\x95\xB6");
  zelkorw_force_codepage(nullptr);
  // No such string; a buffer too small for it; the test hook.
  EXPECT_EQ(zelkorw_LoadString(9999, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // Ten bytes cannot hold the text in either code page used above (30 or 20 bytes). The lookup
  // then returns 0 and leaves an empty string, not a text cut in the middle of a character.
  EXPECT_EQ(zelkorw_LoadString(7, buffer, 10), 0);
  EXPECT_STREQ(buffer, "");
  zelkorw_strings_fail_lookups(1);
  EXPECT_EQ(zelkorw_LoadString(7, buffer, sizeof buffer), 0);
  // Turning the hook off brings the table back at once; the failed lookup is not remembered.
  zelkorw_strings_fail_lookups(0);
  EXPECT_GT(zelkorw_LoadString(7, buffer, sizeof buffer), 0);
}

TEST_F(DialogsTest, InputBoxShowsEnglishFallbacksWhenTheTableFails) {
  // Stays on for the whole test; the fixture's destructor turns it off.
  zelkorw_strings_fail_lookups(1);
  struct Row {
    const char *entry, *confirm, *message;
  };
  const Row rows[] = {
      {"1234567", "1234567", "Input too short"},
      {"12345678", "87654321", "Input Missmatch"},
      {"", "", "Input too short"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    MessageBoxes boxes;
    InputBoxCall box;
    box.flags = IB_CONFIRM | IB_MASK;
    box.min_len = 8;
    run_modal(std::ref(box), {[&](ModalWindow &w) {
      w.type("edit1004", row.entry);
      w.type("edit1006", row.confirm);
      w.press("ok");
      // Each row is refused, so the dialog is still open here and has to be closed for the call to
      // return.
      w.close_box();
    }});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{row.message});
  }
  MessageBoxes boxes;
  InputBoxCall box;
  // "abcd" needs five bytes with its terminator and the buffer has four, so the entry is one byte
  // too long.
  box.size = 4;
  run_modal(std::ref(box), {[&](ModalWindow &w) {
    w.type("edit1004", "abcd");
    w.press("ok");
    w.close_box();
  }});
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Input too long"});
}

TEST_F(EncTypeTest, EnglishFallbacksWhenTheTableFails) {
  zelkorw_strings_fail_lookups(1);
  {
    Handle handle(home_);
    // Yes to the question ends the dialog, so the step needs no close of its own.
    MessageBoxes boxes(ZK_IDYES);
    List out;
    int is_public = -1;
    ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[](ModalWindow &w) { w.press("ok"); }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"No Recipients Selected.\nAborting"});
  }
  {
    // An empty home has no own key, so the call goes to the passphrase prompt instead of the key
    // list.
    GnupgHome home;
    Handle handle(home);
    MessageBoxes boxes;
    List out;
    int is_public = -1;
    ModalRun run = run_modal([&] { return call(handle, out, is_public); }, {[](ModalWindow &w) {
      EXPECT_EQ(w.text("static1018"), "Input passphrase for symmetric encryption");
      w.close_box();
    }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  }
  {
    GnupgHome home;
    home.import_secret(Key::protected_key);
    Handle handle(home);
    MessageBoxes boxes;
    // The result goes straight back to run_modal and is not checked; this block is about the
    // prompt text alone.
    run_modal([&] { return zelkorw_getPassphrseForPublicKeyEncryption(handle.h, nullptr, 0); },
              {[](ModalWindow &w) {
                // rfind with position 0 matches only at the very start, which makes this a prefix
                // test. The user ID and the fingerprint follow and are left out of the comparison.
                EXPECT_EQ(w.text("static1018").rfind("Input Passphrase for Using Secret Key\nThe secret key:\n", 0), 0u)
                    << w.text("static1018");
                w.press("cancel");
              }});
  }
}

// ---- pictures ---------------------------------------------------------------

// Saves dialogs 112, 114, 133 and 134 with Japanese text as PNGs into
// $ZK_DIALOGS_SCREENSHOT_DIR (scripts/screenshot-dialogs.sh).
TEST_F(EncTypeTest, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  // Skipped when the variable is unset or empty, so a normal run writes no files.
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  // Returns a step that saves the dialog under the given name and then closes it. The lambda keeps
  // bare pointers, which is enough for string literals and for the environment's value.
  auto shoot = [dir](const char *file) {
    return [dir, file](ModalWindow &w) {
      w.pause(300ms);  // let the window paint
      QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromUtf8(file));
      // save does not create folders, so a missing or unwritable one fails here with the path in
      // the message.
      EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
      std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), w.dialog()->width(), w.dialog()->height());
      w.close_box();
    };
  };
  MessageBoxes boxes;
  InputBoxCall plain;
  plain.prompt = "秘密鍵を使うためのパスフレーズを入力してください";
  plain.title = "Passphrase";
  plain.initial = "ひみつ";
  plain.flags = IB_CANCEL | IB_MASK;
  run_modal(std::ref(plain), {shoot("dialog112.png")});
  InputBoxCall confirm;
  confirm.prompt = "暗号化のためのパスフレーズを入力してください";
  confirm.title = "Passphrase(more than 8 chars)";
  confirm.initial = "パスワード";
  confirm.flags = IB_MASK | IB_CONFIRM;
  run_modal(std::ref(confirm), {[&](ModalWindow &w) {
    // One character shorter than the entry, which would not pass OK. The dialog is left by its
    // close box, so no mismatch message appears.
    w.type("edit1006", "パスワー");
    // shoot only builds the step, so it is called on the spot with this window.
    shoot("dialog114.png")(w);
  }});
  // The close box gives ARC_NONE, which is the outcome turned into 0 here.
  run_modal([] { return choose_archive_type(nullptr, kTypes) == ARC_NONE ? 0 : 1; }, {shoot("dialog133.png")});
  Handle handle(home_);
  List out;
  int is_public = -1;
  run_modal([&] { return call(handle, out, is_public); }, {[&](ModalWindow &w) {
    auto *list = w.find<QTreeWidget>("list1015");
    // Selects a row so that the picture shows a selection. The count is checked first because
    // topLevelItem(1) is null in a shorter list.
    if (list->topLevelItemCount() > 1) list->topLevelItem(1)->setSelected(true);
    shoot("dialog134.png")(w);
  }});
}

}  // namespace

#include "support/qt_main.h"

// Widgets need a QApplication before the first one is built, which GoogleTest's own main does not
// make, so the tests start through the support main.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
