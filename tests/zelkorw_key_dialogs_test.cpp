// The key dialogs driven as a user would, offscreen, on real gpg homes
// with the fixture keys: the key selection (dialog 111), the public-key
// manager (103) with its file dialogs and progress windows, the own key
// (122) with the user-ID change (102) and the passphrase change, and the
// key generation (102), each proven with gpg afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QSpinBox>
#include <QDir>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/program_formats.h"
#include "support/result_list.h"
#include "support/strings.h"
#include "support/temp_dir.h"
#include "support/unusable_keys.h"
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
using zk::test::TempDir;
using zk::test::Handle;
using zk::test::List;
using zk::test::without_window;
using zk::test::str;
using zk::test::repeat;

// A file that cannot be opened gives the same empty string as an empty one, so callers that need
// the file to exist must check the content. Binary mode keeps the bytes of a plain key export
// unchanged.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The display form of a fingerprint in the key lists.
std::string display(const std::string &fpr, bool own) {
  // The result starts with two characters before the first group: the mark (or a blank) and the
  // space the loop puts before each group. An own key ABCD1234 becomes "* ABCD 1234". row_of and
  // the tests cut that prefix off again with substr(2), so both sides must change together.
  std::string out = own ? "*" : " ";
  for (size_t i = 0; i < fpr.size(); i += 4) out += " " + fpr.substr(i, 4);
  return out;
}

// The key export table the main program passes.
const format_entry *const kExportTable = zk::test::main_key_formats();

// The rows of a key list: user ID and fingerprint column.
std::vector<std::pair<std::string, std::string>> rows_of(ModalWindow &w) {
  std::vector<std::pair<std::string, std::string>> rows;
  auto *list = w.find<QTreeWidget>("list1015");
  // Without the list the result is empty, so the size checks in the tests report a failure rather
  // than the helper touching a null pointer.
  if (!list) return rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
  return rows;
}

// The row of a list whose fingerprint column names fpr, or -1.
int row_of(ModalWindow &w, const std::string &fpr) {
  auto rows = rows_of(w);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Undoes display(): drops the mark and the space after it, then removes the spaces between the
    // groups. The length check matters because substr(2) throws on a text shorter than two
    // characters.
    std::string bare = rows[i].second.size() > 2 ? rows[i].second.substr(2) : "";
    bare.erase(std::remove(bare.begin(), bare.end(), ' '), bare.end());
    // The whole fingerprint must match; a shortened key ID does not find its row.
    if (bare == fpr) return static_cast<int>(i);
  }
  return -1;
}

// Replaces the selection rather than adding to it, and selects in the order given, which lets a
// test choose rows against the list order. Each number must be an existing row, as topLevelItem
// returns null outside the list.
void select_rows(ModalWindow &w, const std::vector<int> &rows) {
  auto *list = w.find<QTreeWidget>("list1015");
  list->clearSelection();
  for (int r : rows) list->topLevelItem(r)->setSelected(true);
}

// Puts path into the name field and presses the accept button.
void type_file_name(ModalWindow &w, const std::string &path) {
  // The ASSERT macros return from this function only, not from the step that called it, so a step
  // goes on after a failure here.
  auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
  ASSERT_NE(dialog, nullptr);
  // Pasted in one piece: typed key by key, the dialog's completion would
  // select each folder on the way in its list (offscreen the name field
  // never has the focus that undoes it).
  auto *edit = w.find<QLineEdit>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // With everything selected, the insert replaces the name the dialog proposed; otherwise the path
  // would be added to the proposal.
  edit->selectAll();
  edit->insert(QString::fromStdString(path));
  // If the insert opened the completion list, it is closed first, so that no popup lies over the
  // dialog when the button is clicked.
  if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
  auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  ASSERT_NE(box, nullptr);
  // The button box returns null for a standard button it does not hold, so the one to ask for
  // depends on whether the dialog saves (export) or opens (import).
  QPushButton *accept = box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                     : QDialogButtonBox::Open);
  ASSERT_NE(accept, nullptr);
  // A click on a disabled button does nothing and the dialog would simply stay open. Failing here
  // instead reports the selected files and the folder that led to it.
  ASSERT_TRUE(accept->isEnabled()) << w.describe() << dialog->selectedFiles().join(",").toStdString() << " dir "
                                   << dialog->directory().absolutePath().toStdString();
  QTest::mouseClick(accept, Qt::LeftButton);
}

// A file dialog step: types path into the name field, optionally picks
// the type row first, and presses Return.
Step file_step(const std::string &path, int type_row = -1, std::string *proposed = nullptr,
               std::string *folder = nullptr) {
  // The step runs later, inside run_modal, so path is captured by copy. The pointers are copied
  // too, but the strings they point to must live until the run is over.
  return [=](ModalWindow &w) {
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr) << w.describe();
    // The steps find the name field, type combo and button box as child widgets by object name,
    // which works only with Qt's own dialog and not with the platform's.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // Proposal and folder are read before anything is chosen or typed, because type_file_name
    // overwrites the name field.
    if (proposed) *proposed = w.text("fileNameEdit");
    if (folder) *folder = dialog->directory().absolutePath().toStdString();
    // The default of -1 leaves the type the dialog opened with; 0 and 1 follow the order of
    // kExportTable.
    if (type_row >= 0) w.choose("fileTypeCombo", type_row);
    type_file_name(w, path);
  };
}

Step cancel_step() {
  return [](ModalWindow &w) { w.close_box(); };
}

// googletest builds a new fixture object for each test, so every test starts with its own gpg home
// holding the same three keys. A test may therefore delete or change keys without affecting the
// next one.
class KeyDialogsTest : public ::testing::Test {
 protected:
  // Only the own key comes with its secret part, which is what the tests expect to see marked in
  // the lists. The three imports are the reason for the row count of 3 in the tests that use
  // home_.
  KeyDialogsTest() {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    home_.import_public(Key::two_uids);
  }
  // Both settings are made without a handle and would outlast the test that changed them.
  // Resetting them here also covers a test body that an ASSERT left early.
  ~KeyDialogsTest() override {
    zelkorw_force_codepage(nullptr);
    zelkorw_strings_fail_lookups(0);
  }

  // The fingerprints gpg lists for the home.
  std::vector<std::string> gpg_fingerprints() const {
    // The listing has an fpr line after each pub and each sub line. Remembering which of the two
    // came last keeps only the fingerprints of the primary keys, the ones the dialogs work with.
    std::vector<std::string> out;
    std::istringstream lines(home_.gpg({"--with-colons", "--list-keys"}).out);
    std::string line, last;
    while (std::getline(lines, line)) {
      if (line.rfind("pub:", 0) == 0) last = "pub";
      else if (line.rfind("sub:", 0) == 0) last = "sub";
      else if (line.rfind("fpr:", 0) == 0 && last == "pub") {
        std::vector<std::string> f;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, ':')) f.push_back(field);
        // The fingerprint is the tenth field: "fpr:::::::::ABCD:" splits into "fpr", eight empty
        // fields and ABCD at index 9. Shorter lines are passed over.
        if (f.size() > 9) out.push_back(f[9]);
      }
    }
    return out;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  // A folder apart from the gpg home, for key files that the dialogs read and write and for the
  // data signs_with signs.
  TempDir files_{"zk-keyfiles-"};
};

// ---- the key selection (dialog 111) -----------------------------------------

TEST_F(KeyDialogsTest, SelectionListsTheKeysAndReturnsTheChosenInListOrder) {
  Handle handle(home_);
  MessageBoxes boxes;
  List recipients;
  std::vector<std::string> expected;
  ModalRun run = run_modal(
      [&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, recipients.list, kExportTable); },
      {[&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog111");
        EXPECT_EQ(w.title(), "鍵の選択");
        EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
        EXPECT_EQ(w.text("button1009"), "鍵の管理");
        EXPECT_TRUE(w.enabled("button1009"));
        // The note says that the own key goes along and how to choose several.
        EXPECT_NE(w.text("static_note").find("自分の鍵（*印）は常に宛先に加わる"), std::string::npos);
        EXPECT_NE(w.text("static_note").find("Ctrl"), std::string::npos);
        auto *list = w.find<QTreeWidget>("list1015");
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Name");
        EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Fingerprint");
        EXPECT_EQ(list->columnWidth(0), 200);
        EXPECT_EQ(list->columnWidth(1), 300);
        auto rows = rows_of(w);
        ASSERT_EQ(rows.size(), 3u);
        for (Key k : {Key::own, Key::correspondent, Key::two_uids}) {
          const auto &key = keys_.key(k);
          std::pair<std::string, std::string> row{key.user_ids[0], display(key.fingerprint, k == Key::own)};
          EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << key.name;
        }
        // The own key can be chosen like any other; two rows, in list order.
        int own = row_of(w, keys_.own().fingerprint);
        int other = own == 0 ? 2 : 0;
        select_rows(w, {std::max(own, other), std::min(own, other)});
        for (int r : {std::min(own, other), std::max(own, other)}) {
          std::string bare = rows[static_cast<size_t>(r)].second.substr(2);
          bare.erase(std::remove(bare.begin(), bare.end(), ' '), bare.end());
          expected.push_back(bare);
        }
        w.press("ok");
      }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(recipients.items(), expected);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(KeyDialogsTest, SelectionWithNothingChosenAsksWhetherToAbort) {
  // answer is what the message box gets in place of a user's click, and fallback makes the string
  // table lookups fail, so that the built-in English text is used.
  struct Row {
    const char *what;
    int answer;
    bool fallback;
    HRESULT hr;
  };
  const Row rows[] = {
      {"Yes ends it as Cancel", ZK_IDYES, false, ZK_E_CANCELLED},
      {"No keeps it open, then a key", ZK_IDNO, false, 0},
      {"English question when the table fails", ZK_IDYES, true, ZK_E_CANCELLED},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Set for each row, the 0 included, because the setting would otherwise carry over from the
    // row before.
    zelkorw_strings_fail_lookups(row.fallback ? 1 : 0);
    Handle handle(home_);
    MessageBoxes boxes(row.answer);
    List recipients;
    ModalRun run = run_modal(
        [&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, recipients.list, kExportTable); },
        {[&](ModalWindow &w) {
          w.press("ok");
          // After Yes the dialog has already ended inside the press, so only the No row goes on.
          // There the second OK finds a selected key and returns it without another question,
          // which is why one box is expected in every row.
          if (row.answer == ZK_IDNO) {
            ASSERT_TRUE(w.shown());
            EXPECT_EQ(rows_of(w).size(), 3u);
            select_rows(w, {1});
            w.press("ok");
          }
        }});
    EXPECT_EQ(run.hr, row.hr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirmation");
    EXPECT_EQ(boxes.boxes()[0].text,
              row.fallback ? "No Recipients Selected.\nAborting" : "鍵が選択されていません\n中止しますか");
    EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    // The abort must leave the list empty; the No row returns just the one key selected
    // afterwards.
    EXPECT_EQ(recipients.items().size(), row.answer == ZK_IDNO ? 1u : 0u);
  }
}

TEST_F(KeyDialogsTest, SelectionCancelAndCloseBoxLeaveTheListAsItWas) {
  for (bool close_box : {false, true}) {
    Handle handle(home_);
    MessageBoxes boxes;
    List recipients;
    // An entry from before the call shows both possible errors: clearing the list on cancel would
    // lose it, and adding the selected row 0 would put a second one beside it.
    ASSERT_EQ(stringlist_add_node(recipients.list, "EARLIER"), 0);
    ModalRun run = run_modal(
        [&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, recipients.list, kExportTable); },
        {[&](ModalWindow &w) {
          select_rows(w, {0});
          if (close_box) w.close_box();
          else w.press("cancel");
        }});
    // The Cancel button and the close box must give the same result, although a key is selected in
    // both cases.
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    EXPECT_EQ(recipients.items(), std::vector<std::string>{"EARLIER"});
  }
}

TEST_F(KeyDialogsTest, SelectionManagerImportsAKeyAndTheListIsFilledAgain) {
  // The key is exported from a second home, so home_ does not know it until the dialog imports it.
  GnupgHome other;
  other.import_public(Key::protected_key);
  const std::string keyfile = files_.file("protected.gpg");
  other.gpg({"--output", keyfile, "--export", keys_.protected_key().fingerprint});
  Handle handle(home_);
  MessageBoxes boxes;
  List recipients;
  ModalRun run = run_modal(
      [&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, recipients.list, kExportTable); },
      {[&](ModalWindow &w) {
         ASSERT_EQ(rows_of(w).size(), 3u);
         // The press returns only when the manager it opens has closed. The other three steps run
         // within it: the manager, its file dialog and the progress window. The count therefore
         // goes from 3 to 4 between the two checks.
         w.press("button1009");
         ASSERT_EQ(rows_of(w).size(), 4u);
         // The row is looked up after the list was filled again, since nothing here fixes where
         // the new key lands.
         int r = row_of(w, keys_.protected_key().fingerprint);
         ASSERT_GE(r, 0);
         select_rows(w, {r});
         w.press("ok");
       },
       [&](ModalWindow &w) {
         EXPECT_EQ(w.name(), "dialog103");
         // Import opens the file dialog and then the progress window, which the last two steps
         // serve. When the press returns, the manager's own list must already show the fourth key.
         w.press("button3");
         EXPECT_EQ(rows_of(w).size(), 4u);
         w.press("ok");
       },
       file_step(keyfile), zk::test::press_ok_when_done()});
  EXPECT_EQ(run.hr, 0);
  // The text of the progress window is kept in the run's log, so it can be checked after the
  // window is gone.
  EXPECT_NE(run.log.find("Key Imported"), std::string::npos) << run.log;
  EXPECT_EQ(recipients.items(), std::vector<std::string>{keys_.protected_key().fingerprint});
}

// Key files named .asc, .pgp or .key were hidden by the import dialog's
// types: they come first, and an armoured .asc imports.
TEST_F(KeyDialogsTest, ManagerImportDialogListsTheKeyFileTypes) {
  GnupgHome other;
  other.import_public(Key::protected_key);
  const std::string keyfile = files_.file("friend.asc");
  other.gpg({"--armor", "--output", keyfile, "--export", keys_.protected_key().fingerprint});
  Handle handle(home_);
  MessageBoxes boxes;
  std::vector<std::string> types;
  ModalRun run = run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                           {[&](ModalWindow &w) {
                              w.press("button3");
                              EXPECT_GE(row_of(w, keys_.protected_key().fingerprint), 0);
                              w.press("ok");
                            },
                            [&](ModalWindow &w) {
                              auto *combo = w.find<QComboBox>("fileTypeCombo");
                              ASSERT_NE(combo, nullptr);
                              for (int i = 0; i < combo->count(); ++i) types.push_back(combo->itemText(i).toStdString());
                              file_step(keyfile)(w);
                            },
                            zk::test::press_ok_when_done()});
  EXPECT_EQ(types, (std::vector<std::string>{"Key files(*.asc;*.pgp;*.key;*.gpg)", "gpg(*.gpg)",
                                             "Ascii Armored(*.txt)", "All files(*.*)"}));
  EXPECT_NE(run.log.find("Key Imported"), std::string::npos) << run.log;
}

// ---- the public-key manager (dialog 103) ------------------------------------

TEST_F(KeyDialogsTest, ManagerShowsTheKeysWithTheOwnMark) {
  Handle handle(home_);
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                           {[&](ModalWindow &w) {
                             EXPECT_EQ(w.name(), "dialog103");
                             EXPECT_EQ(w.title(), "公開鍵の管理");
                             EXPECT_EQ(w.text("button3"), "インポート");
                             EXPECT_EQ(w.text("button5"), "エクスポート");
                             EXPECT_EQ(w.text("button4"), "削除");
                             EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
                             auto *list = w.find<QTreeWidget>("list1015");
                             EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
                             EXPECT_EQ(list->columnWidth(0), 200);
                             EXPECT_EQ(list->columnWidth(1), 352);
                             auto rows = rows_of(w);
                             ASSERT_EQ(rows.size(), 3u);
                             const auto &own = keys_.own();
                             // Built with the mark set, so the search finds the row only if the
                             // manager marks the own key as the selection dialog does.
                             std::pair<std::string, std::string> mine{own.user_ids[0], display(own.fingerprint, true)};
                             EXPECT_NE(std::find(rows.begin(), rows.end(), mine), rows.end());
                             w.close_box();
                           }});
  // Closing the manager by its close box is a normal end with result 0, unlike the selection
  // dialog, where it counts as cancelled.
  EXPECT_EQ(run.hr, 0);
}

// Both key lists tell in a third column whether each key can be used for
// encryption, the usable keys first; the words agree with an outside gpg.
TEST_F(KeyDialogsTest, KeyListsShowEachKeysUseWithTheUsableFirst) {
  const std::string expired = zk::test::make_expired_key(home_, "Old Expired <expired@example.org>");
  const std::string revoked = zk::test::make_revoked_key(home_, "Gone Revoked <revoked@example.org>");
  EXPECT_EQ(zk::test::listed_validity(home_, expired), "e");
  EXPECT_EQ(zk::test::listed_validity(home_, revoked), "r");
  Handle handle(home_);
  List recipients;
  struct Case {
    const char *what;
    std::function<HRESULT()> call;
    int use_column_width;
  } cases[] = {
      {"key manager",
       [&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); }, 110},
      {"key selection",
       [&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, recipients.list, kExportTable); },
       110},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes boxes;
    ModalRun run = run_modal(c.call, {[&](ModalWindow &w) {
      auto *list = w.find<QTreeWidget>("list1015");
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->columnCount(), 3);
      EXPECT_EQ(list->headerItem()->text(2).toStdString(), "状態");
      EXPECT_EQ(list->columnWidth(2), c.use_column_width);
      ASSERT_EQ(list->topLevelItemCount(), 5);
      std::vector<std::string> words;
      for (int i = 0; i < 5; ++i) words.push_back(list->topLevelItem(i)->text(2).toStdString());
      EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 3),
                std::vector<std::string>(3, "使用可"));
      const int e = row_of(w, expired), r = row_of(w, revoked);
      ASSERT_GE(e, 3);
      ASSERT_GE(r, 3);
      EXPECT_EQ(words[static_cast<size_t>(e)], "有効期限切れ");
      EXPECT_EQ(words[static_cast<size_t>(r)], "失効済み");
      EXPECT_EQ(list->topLevelItem(e)->text(0).toStdString(), "Old Expired <expired@example.org>");
      EXPECT_EQ(list->topLevelItem(r)->text(0).toStdString(), "Gone Revoked <revoked@example.org>");
      w.close_box();
    }});
    EXPECT_NE(run.hr, 1);
    EXPECT_EQ(boxes.count(), 0u);
  }
}

TEST_F(KeyDialogsTest, ManagerExportsPlainAndArmouredAndGpgReadsTheFiles) {
  // type_row picks the file type in the order of kExportTable: 0 is the plain .gpg row and 1 the
  // armoured .txt row.
  struct Row {
    const char *what;
    int type_row;
    const char *typed;     // without folder
    const char *expected;  // the file written
    bool armoured;
  };
  const Row rows[] = {
      {"first type, name without extension", 0, "plain", "plain.gpg", false},
      {"armoured type, name without extension", 1, "armoured", "armoured.txt", true},
      {"armoured type, name already ending in .txt", 1, "mail.txt", "mail.txt", true},
      {"first type, a dotted name gets .gpg", 0, "bob@example.org", "bob@example.org.gpg", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Handle handle(home_);
    MessageBoxes boxes;
    std::string proposed;
    const auto &target = keys_.correspondent();
    ModalRun run = run_modal(
        [&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
        {[&](ModalWindow &w) {
           // Export works on the selected row, so the key is found by fingerprint first; its place
           // in the list is not assumed.
           select_rows(w, {row_of(w, target.fingerprint)});
           w.press("button5");
           w.press("ok");
         },
         file_step(files_.file(row.typed), row.type_row, &proposed), zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_NE(run.log.find("Key Exported"), std::string::npos) << run.log;
    // The proposal is the key's address.
    std::string uid = target.user_ids[0];
    EXPECT_EQ(proposed, uid.substr(uid.find('<') + 1, uid.find('>') - uid.find('<') - 1));
    const std::string written = files_.file(row.expected);
    std::string content = read_file(written);
    // read_file gives an empty text for a missing file too, so this also catches an export written
    // under another name.
    ASSERT_FALSE(content.empty()) << written;
    // rfind with position 0 looks only at the start of the text. Comparing the outcome with the
    // flag checks both directions: an armoured file must have the header, and a plain one must
    // not.
    EXPECT_EQ(content.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0) == 0, row.armoured);
    // A fresh home has none of the keys, so the fingerprint can only come from the file. The
    // show-only option makes gpg list the keys without importing them.
    GnupgHome reader;
    auto shown = reader.gpg({"--with-colons", "--import-options", "show-only", "--import", written});
    EXPECT_NE(shown.out.find(target.fingerprint), std::string::npos) << shown.out << shown.err;
    // None of these names exists in the folder beforehand, so the question about replacing a file
    // must not appear.
    EXPECT_EQ(boxes.count(), 0u);
    ::unlink(written.c_str());
  }
}

TEST_F(KeyDialogsTest, ManagerAsksBeforeReplacingAnExistingFile) {
  for (int answer : {ZK_IDNO, ZK_IDYES}) {
    Handle handle(home_);
    MessageBoxes boxes(answer);
    // Each round starts with the same known content, which is what tells a kept file from a
    // replaced one at the end.
    const std::string path = files_.write("existing.gpg", "old");
    std::vector<Step> steps = {[&](ModalWindow &w) {
                                 select_rows(w, {0});
                                 w.press("button5");
                                 w.press("ok");
                               },
                               [&](ModalWindow &w) {
                                 // The question comes up during the click on the accept button and
                                 // is answered by MessageBoxes, so on return the dialog is either
                                 // finished (Yes) or still shown (No).
                                 type_file_name(w, path);
                                 // No: the dialog stays for another name.
                                 if (w.shown()) w.close_box();
                               }};
    // Only a Yes leads to an export and so to a progress window; after No there is no third window
    // for a step to serve.
    if (answer == ZK_IDYES) steps.push_back(zk::test::press_ok_when_done());
    run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); }, steps);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    EXPECT_NE(boxes.boxes()[0].text.find(path), std::string::npos);
    // Both sides are truth values: after No the file must still read "old", after Yes it must not.
    EXPECT_EQ(read_file(path) == "old", answer == ZK_IDNO);
  }
}

// An imported key whose address holds "../" must not steer the export
// out of the dialog's folder: the proposal is one safe name component.
TEST_F(KeyDialogsTest, ManagerProposesASafeNameForAnAddressWithDotDotSlash) {
  struct Row {
    const char *uid;
    const char *proposal;
  };
  const Row rows[] = {
      {"Evil Key <../../evil@example.org>", "evil@example.org"},
      {"Dots Key <..>", ""},
      {"Slash Key <mail/box/../c@example.org>", "c@example.org"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.uid);
    GnupgHome maker;
    auto made = maker.gpg({"--passphrase", "", "--quick-gen-key", row.uid, "ed25519", "sign", "0"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string keyfile = files_.file("address_with_dot_dot_slash.asc");
    maker.gpg({"--armor", "--output", keyfile, "--yes", "--export"});
    GnupgHome home;
    TempDir keydir("zk-keydir-");
    Handle handle(home.program(), home.path(), keydir.path());
    MessageBoxes boxes;
    std::string proposed = "(none)", folder;
    run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
              {[&](ModalWindow &w) {
                 EXPECT_EQ(rows_of(w).size(), 0u);
                 w.press("button3");
                 ASSERT_EQ(rows_of(w).size(), 1u);
                 EXPECT_EQ(rows_of(w)[0].first, row.uid);
                 select_rows(w, {0});
                 w.press("button5");
                 w.press("ok");
               },
               file_step(keyfile), zk::test::press_ok_when_done(),
               [&](ModalWindow &w) {
                 proposed = w.text("fileNameEdit");
                 folder = qobject_cast<QFileDialog *>(w.dialog())->directory().absolutePath().toStdString();
                 w.close_box();
               }});
    EXPECT_EQ(proposed, row.proposal);
    // The dialog stays in its folder, the handle's key folder.
    EXPECT_EQ(folder, keydir.path());
  }
}

// A deletion ran at once on a click, and deleting the own key ended in
// gpg's command-line advice: the key is named and the user asked first
// (No is the default), and a key with a secret key is refused in words.
TEST_F(KeyDialogsTest, ManagerDeletionIsConfirmedOrCancelledNamingTheKey) {
  struct Row {
    const char *what;
    int answer;
    bool deleted;
  } rows[] = {{"answered No", ZK_IDNO, false}, {"answered Yes", ZK_IDYES, true}};
  const auto &gone = keys_.correspondent();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    GnupgHome home;
    home.import_secret(Key::own);
    home.import_public(Key::correspondent);
    Handle handle(home);
    MessageBoxes boxes(row.answer);
    ModalRun deleted;
    std::vector<Step> steps = {[&](ModalWindow &w) {
      select_rows(w, {row_of(w, gone.fingerprint)});
      w.press("button4");
      EXPECT_EQ(row_of(w, gone.fingerprint) == -1, row.deleted);
      w.press("ok");
    }};
    if (row.deleted) steps.push_back([&](ModalWindow &w) {
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      deleted.log = w.log();
      w.press("ok");
    });
    run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); }, steps);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirmation");
    EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO | ZK_MB_ICONQUESTION | 0x100u);
    EXPECT_NE(boxes.texts()[0].find("次の公開鍵を削除しますか"), std::string::npos) << boxes.texts()[0];
    EXPECT_NE(boxes.texts()[0].find(gone.user_ids[0]), std::string::npos) << boxes.texts()[0];
    EXPECT_NE(boxes.texts()[0].find(display(gone.fingerprint, false)), std::string::npos) << boxes.texts()[0];
    auto r = home.gpg({"--with-colons", "--list-keys"});
    EXPECT_EQ(r.out.find(gone.fingerprint) == std::string::npos, row.deleted);
    if (row.deleted) EXPECT_NE(deleted.log.find("Key Deleted"), std::string::npos) << deleted.log;
  }
}

TEST_F(KeyDialogsTest, ManagerRefusesTheOwnKeyAndAnyKeyWithASecretInWords) {
  home_.import_secret(Key::protected_key);  // a second secret key, not the own one
  Handle handle(home_);
  MessageBoxes boxes(ZK_IDYES);
  const auto &own = keys_.own();
  const auto &other = keys_.protected_key();
  run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
            {[&](ModalWindow &w) {
              for (const auto *key : {&own, &other}) {
                select_rows(w, {row_of(w, key->fingerprint)});
                w.press("button4");
                EXPECT_GE(row_of(w, key->fingerprint), 0);  // no gpg run, nothing deleted
              }
              w.press("ok");
            }});
  ASSERT_EQ(boxes.count(), 2u);
  const char *said[] = {"これは自分の鍵です。削除すると秘密鍵も一緒に消え", "この鍵には秘密鍵があります"};
  const std::string fprs[] = {display(own.fingerprint, true), display(other.fingerprint, false)};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(boxes.boxes()[i].caption, "Error");
    EXPECT_NE(boxes.texts()[i].find(said[i]), std::string::npos) << boxes.texts()[i];
    EXPECT_NE(boxes.texts()[i].find(fprs[i]), std::string::npos) << boxes.texts()[i];
    EXPECT_EQ(boxes.texts()[i].find("--delete"), std::string::npos) << boxes.texts()[i];
  }
  auto listed = gpg_fingerprints();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), own.fingerprint), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), other.fingerprint), 1);
}

TEST_F(KeyDialogsTest, ManagerOwnKeyDeletedOnceItsSecretIsGone) {
  const auto &own = keys_.own();
  home_.gpg({"--yes", "--delete-secret-keys", own.fingerprint});
  Handle handle(home_);
  MessageBoxes boxes(ZK_IDYES);  // the question before the deletion
  run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
            {[&](ModalWindow &w) {
               select_rows(w, {row_of(w, own.fingerprint)});
               w.press("button4");
               EXPECT_EQ(row_of(w, own.fingerprint), -1);
               w.press("ok");
             },
             zk::test::press_ok_when_done()});
  auto fprs = gpg_fingerprints();
  EXPECT_EQ(std::count(fprs.begin(), fprs.end(), own.fingerprint), 0);
}

TEST_F(KeyDialogsTest, ManagerSelectionMessagesAndTheirEnglishFallbacks) {
  // The two buttons differ in more than their text: export warns with an icon under "Error", while
  // delete shows a plain box under "ERROR". The fallback rows expect the same caption and type
  // with the English text.
  struct Row {
    const char *what;
    const char *button;
    bool fallback;
    const char *text, *caption;
    unsigned type;
  };
  const Row rows[] = {
      {"export, nothing selected", "button5", false, "鍵が選択されていません", "Error", ZK_MB_OK | ZK_MB_ICONWARNING},
      {"export, English", "button5", true, "No Key Selected", "Error", ZK_MB_OK | ZK_MB_ICONWARNING},
      {"delete, nothing selected", "button4", false, "削除する鍵を一つ選択してください", "ERROR", ZK_MB_OK},
      {"delete, English", "button4", true, "Please select a key to delete", "ERROR", ZK_MB_OK},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    zelkorw_strings_fail_lookups(row.fallback ? 1 : 0);
    // With no keys in the home there is no row that could be selected, whatever the list does when
    // it is filled.
    GnupgHome empty;
    Handle handle(empty);
    MessageBoxes boxes;
    run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
              {[&](ModalWindow &w) {
                EXPECT_EQ(rows_of(w).size(), 0u);
                w.press(row.button);
                // The message does not end the manager, so the dialog still has to be closed here.
                w.press("ok");
              }});
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, row.text);
    EXPECT_EQ(boxes.boxes()[0].caption, row.caption);
    EXPECT_EQ(boxes.boxes()[0].type, row.type);
  }
}

// A key whose address cannot be taken from its user ID (no closing
// bracket) is not exported: no file dialog, no message.
TEST_F(KeyDialogsTest, ManagerExportWithoutAddressDoesNothing) {
  GnupgHome maker;
  ASSERT_EQ(maker.gpg({"--passphrase", "", "--quick-gen-key", "Open Bracket <nowhere", "ed25519", "sign", "0"}).exit_code,
            0);
  const std::string keyfile = files_.file("open.asc");
  maker.gpg({"--armor", "--output", keyfile, "--export"});
  GnupgHome home;
  // Imported by gpg directly, so the single step below belongs to the manager and a file dialog or
  // progress window has no step of its own.
  home.gpg({"--import", keyfile});
  Handle handle(home);
  MessageBoxes boxes;
  run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
            {[&](ModalWindow &w) {
              ASSERT_EQ(rows_of(w).size(), 1u);
              select_rows(w, {0});
              w.press("button5");
              w.press("ok");
            }});
  EXPECT_EQ(boxes.count(), 0u);
}


// ---- the own key (dialog 122), user-ID and passphrase change ---------------

std::string uid_of(const GnupgHome &home, const std::string &fpr) {
  // Returns the first uid line of the key, again the tenth field, and an empty string if gpg lists
  // none. The field is taken as gpg prints it, without undoing escapes such as \x3a for a colon.
  std::istringstream lines(home.gpg({"--with-colons", "--list-keys", fpr}).out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("uid:", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ':')) f.push_back(field);
    return f.size() > 9 ? f[9] : "";
  }
  return "";
}

// A detached signature by fpr with passphrase, made by gpg itself.
bool signs_with(GnupgHome &home, const std::string &fpr, const std::string &passphrase, TempDir &dir) {
  // The agent may still hold a passphrase from an earlier step and would then sign whatever is
  // passed here. Forgetting the passphrase of each keygrip, subkeys included, makes the result
  // depend on the argument alone.
  const std::string grips = home.gpg({"--with-colons", "--with-keygrip", "--list-secret-keys", fpr}).out;
  std::istringstream lines(grips);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("grp:", 0) != 0) continue;
    // In a grp line all fields but the keygrip are empty, so dropping the "grp:" at the start and
    // then all the colons leaves just the grip.
    std::string grip = line.substr(4);
    grip.erase(std::remove(grip.begin(), grip.end(), ':'), grip.end());
    zk::test::run({"gpg-connect-agent", "--homedir", home.path(), "CLEAR_PASSPHRASE --mode=normal " + grip, "/bye"});
  }
  const std::string data = dir.write("data.txt", "signed");
  const std::string sig = dir.file("data.sig");
  ::unlink(sig.c_str());
  auto r = home.gpg({"--yes", "--passphrase", passphrase, "--local-user", fpr, "--output", sig, "--detach-sign", data});
  // The exit code decides; a wrong passphrase makes gpg fail.
  return r.exit_code == 0;
}

TEST_F(KeyDialogsTest, OwnKeyShowsItsFingerprintAndUserIdAndChangesTheUserId) {
  Handle handle(home_);
  MessageBoxes boxes;
  const auto &own = keys_.own();
  std::string prefilled_name, prefilled_email, prefilled_comment, shown_after;
  ModalRun run = run_modal(
      [&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
      {[&](ModalWindow &w) {
         EXPECT_EQ(w.name(), "dialog122");
         EXPECT_EQ(w.title(), "自分の鍵情報");
         // The field shows the groups alone, without the two characters display() puts in front
         // for the lists.
         std::string grouped = display(own.fingerprint, false).substr(2);
         EXPECT_EQ(w.text("edit1003"), grouped);
         EXPECT_EQ(w.text("edit1001"), own.user_ids[0]);
         EXPECT_TRUE(w.find<QLineEdit>("edit1001")->isReadOnly());
         EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
         // The user-ID dialog runs inside this press, and the field is read afterwards, so
         // shown_after proves that the open dialog takes over the new ID.
         w.press("button1008");
         shown_after = w.text("edit1001");
         w.press("ok");
       },
       [&](ModalWindow &w) {
         EXPECT_EQ(w.name(), "dialog102");
         // The three fields are read before typing, as they show how the present user ID was split
         // up.
         prefilled_name = w.text("edit1014");
         prefilled_email = w.text("edit1016");
         prefilled_comment = w.text("edit1017");
         w.type("edit1014", "山田 太郎");
         w.type("edit1016", "taro@example.org");
         w.type("edit1017", "仕事");
         w.press("ok");
       }});
  EXPECT_EQ(run.hr, 0);
  const std::string old = own.user_ids[0];
  // The fixture's user ID has no comment, so the name is all that comes before " <", the address
  // is what the brackets hold, and the comment field must be empty.
  EXPECT_EQ(prefilled_name, old.substr(0, old.find(" <")));
  EXPECT_EQ(prefilled_email, old.substr(old.find('<') + 1, old.find('>') - old.find('<') - 1));
  EXPECT_EQ(prefilled_comment, "");
  EXPECT_EQ(shown_after, "山田 太郎 (仕事) <taro@example.org>");
  // The expected form is name, comment in round brackets, address in angle brackets. It is checked
  // twice, as the dialog shows it above and as gpg lists it here.
  EXPECT_EQ(uid_of(home_, own.fingerprint), "山田 太郎 (仕事) <taro@example.org>");
  EXPECT_EQ(boxes.count(), 0u);
}

// The own key's expiry is shown and extended by the chosen years on the
// primary key and its subkeys, as an outside gpg lists them; a protected
// key's passphrase is asked first, as for every job that unlocks it.
TEST_F(KeyDialogsTest, OwnKeyExpiryIsShownAndExtendedOnEveryKeyAsGpgLists) {
  struct Case {
    const char *what;
    Key key;
    int years;
  } cases[] = {{"unprotected key, 3 years", Key::own, 3}, {"protected key, 1 year", Key::protected_key, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GnupgHome home;
    home.import_secret(c.key);
    Handle handle(home);
    MessageBoxes boxes;
    // gpg counts a year as 365 days.
    const std::string expected =
        QDateTime::currentDateTime().addDays(365LL * c.years).date().toString(Qt::ISODate).toStdString();
    std::string before, after, label;
    std::vector<Step> steps{[&](ModalWindow &w) {
      before = w.text("edit1020");
      label = w.text("static_expires");
      EXPECT_TRUE(w.find<QLineEdit>("edit1020")->isReadOnly());
      EXPECT_EQ(w.text("button1021"), "期限の延長");
      w.find<QSpinBox>("spin1022")->setValue(c.years);
      w.press("button1021");
      after = w.text("edit1020");
      w.press("ok");
    }};
    if (c.key == Key::protected_key)
      steps.push_back([](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog112");
        w.type("edit1004", zk::test::kFixturePassphrase);
        w.press("ok");
      });
    ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                             steps);
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);  // no user-ID change
    EXPECT_EQ(label, "有効期限 : ");
    EXPECT_EQ(before, "無期限");
    EXPECT_EQ(after, expected);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Information");
    EXPECT_NE(boxes.boxes()[0].text.find(expected), std::string::npos) << boxes.boxes()[0].text;
    // An outside gpg lists the new expiry on the primary key and every subkey.
    std::istringstream lines(home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys"}).out);
    std::string line;
    int keys = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("pub:", 0) != 0 && line.rfind("sub:", 0) != 0) continue;
      std::vector<std::string> f;
      std::stringstream fields(line);
      std::string field;
      while (std::getline(fields, field, ':')) f.push_back(field);
      ASSERT_GT(f.size(), 6u) << line;
      ++keys;
      EXPECT_EQ(QDateTime::fromSecsSinceEpoch(std::stoll(f[6])).date().toString(Qt::ISODate).toStdString(), expected)
          << line;
    }
    EXPECT_GE(keys, 2);
    home.kill_agent();
  }
}

// gpg 1.4 has no quick expiry change: the dialog says so and the key is
// left as it was.
TEST_F(KeyDialogsTest, OwnKeyExpiryOnGpg1SaysTheStepIsNotThere) {
  GnupgHome home(Gpg::v1);
  home.import_secret(Key::own);
  Handle handle(home);
  MessageBoxes boxes;
  const std::string listed = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys"}).out;
  std::string before, after;
  ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                           {[&](ModalWindow &w) {
                             before = w.text("edit1020");
                             w.press("button1021");
                             after = w.text("edit1020");
                             w.press("ok");
                           }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_EQ(before, "無期限");
  EXPECT_EQ(after, before);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "この gpg (1.4) では有効期限をここで延長できません。gpg 2 を使うか、gpg --edit-key の expire で延長してください。");
  EXPECT_EQ(home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys"}).out, listed);
}

// The backup of the own secret key: asked for its passphrase first,
// written armoured with mode 0600; imported into a fresh home it opens a
// file encrypted to the key before.  A wrong passphrase writes nothing.
TEST_F(KeyDialogsTest, OwnKeyBackupRestoredElsewhereOpensOldFilesAndAWrongPassphraseWritesNothing) {
  GnupgHome home;
  home.import_secret(Key::protected_key);
  const auto &key = keys_.protected_key();
  files_.write("letter.txt", "before the backup\n");
  auto enc = home.gpg({"--trust-model", "always", "--output", files_.file("letter.gpg"), "--encrypt", "--recipient",
                       key.fingerprint, files_.file("letter.txt")});
  ASSERT_TRUE(enc.ok()) << enc.describe();
  struct Case {
    const char *what;
    std::string passphrase;
    bool written;
  } cases[] = {{"wrong passphrase", "not-the-passphrase", false}, {"right passphrase", zk::test::kFixturePassphrase, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Handle handle(home);
    MessageBoxes boxes;
    const std::string backup = files_.file("my-key.asc");
    std::string label;
    std::vector<Step> steps{[&](ModalWindow &w) {
      label = w.text("button1023");
      w.press("button1023");
      w.press("ok");
    }};
    for (int i = 0; i < (c.written ? 1 : 3); ++i)
      steps.push_back([&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog112");
        w.type("edit1004", c.passphrase);
        w.press("ok");
      });
    if (c.written) steps.push_back(file_step(backup, 0));
    ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                             steps);
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    EXPECT_EQ(label, "鍵のバックアップ");
    ASSERT_EQ(boxes.count(), 1u);
    if (!c.written) {
      EXPECT_EQ(boxes.boxes()[0].text, "Incorrect Passphrase");
      EXPECT_FALSE(zk::test::file_exists(backup));
      continue;
    }
    EXPECT_EQ(boxes.boxes()[0].caption, "Information");
    EXPECT_NE(boxes.boxes()[0].text.find("安全な場所に保管してください"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find(backup), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(backup).rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----", 0), 0u);
    // No part file is left beside it.
    for (const auto &entry : std::filesystem::directory_iterator(files_.path()))
      EXPECT_EQ(entry.path().filename().string().find("corvella-part"), std::string::npos) << entry.path();
    GnupgHome fresh;
    auto imported = fresh.gpg({"--import", backup});
    ASSERT_TRUE(imported.ok()) << imported.describe();
    auto opened = fresh.gpg({"--passphrase", zk::test::kFixturePassphrase, "--decrypt", files_.file("letter.gpg")});
    EXPECT_TRUE(opened.ok()) << opened.describe();
    EXPECT_EQ(opened.out, "before the backup\n");
    fresh.kill_agent();
  }
  home.kill_agent();
}

// The own-key dialog names the revocation certificate gpg 2 wrote when it
// made the key, and says when this gpg folder holds none.
TEST_F(KeyDialogsTest, OwnKeyNamesTheRevocationCertificateGpgWrote) {
  struct Case {
    const char *what;
    bool made_here;
  } cases[] = {{"imported key", false}, {"key made by gpg here", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GnupgHome home;
    std::string expected = "(この gpg のフォルダにはありません)";
    if (c.made_here) {
      ASSERT_TRUE(home.gpg({"--passphrase", "", "--quick-gen-key", "New Here <new@example.org>", "future-default",
                            "default", "never"})
                      .ok());
      std::istringstream lines(home.gpg({"--with-colons", "--list-secret-keys"}).out);
      std::string line, fpr;
      while (std::getline(lines, line) && fpr.empty())
        if (line.rfind("fpr:", 0) == 0) fpr = line.substr(12, line.size() - 13);
      expected = home.path() + "/openpgp-revocs.d/" + fpr + ".rev";
      ASSERT_TRUE(zk::test::file_exists(expected)) << expected;
    } else {
      home.import_secret(Key::own);
    }
    Handle handle(home);
    std::string shown, label;
    ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                             {[&](ModalWindow &w) {
                               shown = w.text("edit1024");
                               label = w.text("static_revocation");
                               w.press("ok");
                             }});
    EXPECT_EQ(label, "失効証明書 : ");
    EXPECT_EQ(shown, expected);
    home.kill_agent();
  }
}

// A home without an own key restores one from a backup in the key
// manager: the key is imported, becomes the own key, and its passphrase
// is asked to prove the backup opens.
TEST_F(KeyDialogsTest, ManagerRestoresTheOwnKeyFromABackupAndProvesItsPassphrase) {
  const auto &key = keys_.protected_key();
  const std::string backup = files_.file("backup.asc");
  {
    GnupgHome maker;
    maker.import_secret(Key::protected_key);
    auto r = maker.gpg({"--passphrase", zk::test::kFixturePassphrase, "--armor", "--output", backup,
                        "--export-secret-keys", key.fingerprint});
    ASSERT_TRUE(r.ok()) << r.describe();
    maker.kill_agent();
  }
  struct Case {
    const char *what;
    std::string passphrase;
    int prompts;
    const char *told;
    int unlocked;
  } cases[] = {
      {"right passphrase", zk::test::kFixturePassphrase, 1, "バックアップから自分の鍵を復元しました", 1},
      {"wrong passphrase", "not-the-passphrase", 3, "Incorrect Passphrase", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GnupgHome fresh;
    Handle handle(fresh);
    ASSERT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
    MessageBoxes boxes;
    bool offered = false, offered_after = true;
    std::vector<Step> steps{[&](ModalWindow &w) {
                              offered = w.find<QPushButton>("button1025")->isVisible();
                              w.press("button1025");
                              offered_after = w.find<QPushButton>("button1025")->isVisible();
                              w.press("ok");
                            },
                            file_step(backup), zk::test::press_ok_when_done()};
    for (int i = 0; i < c.prompts; ++i)
      steps.push_back([&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog112");
        w.type("edit1004", c.passphrase);
        w.press("ok");
      });
    ModalRun run = run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                             steps);
    EXPECT_EQ(run.hr, 0);
    EXPECT_TRUE(offered);
    EXPECT_FALSE(offered_after);
    EXPECT_EQ(str(zelkorw_getMyFpr(handle.h)), key.fingerprint);
    EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), c.unlocked ? 0 : 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.find(c.told), 0u) << boxes.boxes()[0].text;
    // The secret key is in the fresh home, as an outside gpg lists it.
    EXPECT_NE(fresh.gpg({"--with-colons", "--list-secret-keys"}).out.find(key.fingerprint), std::string::npos);
    fresh.kill_agent();
  }
}

// "Revoke my key": the reason chosen, a confirmation naming the key with
// "No" as its default, the passphrase, then gpg revokes the key; an outside
// gpg lists it revoked, the encryption refuses it and the revoked public
// key exported for correspondents says the same.  gpg 1.4 answers the
// same questions.  "No" changes nothing.
TEST_F(KeyDialogsTest, OwnKeyRevokedAsAnOutsideGpgListsAndRefusedAsRecipientAndNoChangesNothing) {
  const auto &key = keys_.protected_key();
  struct Case {
    const char *what;
    bool confirmed;
    int reason;
    const char *reason_byte;  // in the revocation signature
    Gpg gpg;
  } cases[] = {{"No at the confirmation", false, 1, "", Gpg::v2},
               {"revoked as superseded", true, 2, "01", Gpg::v2},
               {"gpg 1.4, revoked as compromised", true, 1, "02", Gpg::v1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GnupgHome home(c.gpg);
    home.import_secret(Key::protected_key);
    const std::string before = zk::test::listed_validity(home, key.fingerprint);
    Handle handle(home);
    MessageBoxes boxes(c.confirmed ? ZK_IDYES : ZK_IDNO);
    const std::string exported = files_.file(std::string("revoked-") + std::to_string(&c - cases) + ".gpg");
    std::string label, button;
    std::vector<std::string> reasons;
    std::vector<Step> steps{[&](ModalWindow &w) {
      label = w.text("static_reason");
      button = w.text("button1025");
      auto *combo = w.find<QComboBox>("combo1026");
      ASSERT_NE(combo, nullptr);
      for (int i = 0; i < combo->count(); ++i) reasons.push_back(combo->itemText(i).toStdString());
      combo->setCurrentIndex(c.reason);
      w.press("button1025");
      if (c.confirmed) EXPECT_FALSE(w.find<QPushButton>("button1025")->isEnabled());
      w.press("ok");
    }};
    if (c.confirmed) {
      steps.push_back([&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog112");
        w.type("edit1004", zk::test::kFixturePassphrase);
        w.press("ok");
      });
      steps.push_back(file_step(exported, 0));
      steps.push_back(zk::test::press_ok_when_done());
    }
    ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                             steps);
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    EXPECT_EQ(label, "失効の理由 : ");
    EXPECT_EQ(button, "鍵の失効");
    EXPECT_EQ(reasons, (std::vector<std::string>{"理由なし", "鍵が漏洩した", "別の鍵に置き換えた", "もう使わない"}));
    ASSERT_GE(boxes.count(), 1u);
    // The confirmation names the key by user ID and grouped fingerprint.
    const auto confirm = boxes.boxes()[0];
    EXPECT_EQ(confirm.caption, "Warning");
    EXPECT_EQ(confirm.type & 0xFu, ZK_MB_YESNO);
    EXPECT_EQ(confirm.type & 0xF00u, 0x100u) << "No is the default";
    EXPECT_NE(confirm.text.find(key.user_ids[0]), std::string::npos) << confirm.text;
    EXPECT_NE(confirm.text.find(key.fingerprint.substr(0, 4) + " " + key.fingerprint.substr(4, 4)), std::string::npos)
        << confirm.text;
    if (!c.confirmed) {
      EXPECT_EQ(boxes.count(), 1u);
      EXPECT_EQ(zk::test::listed_validity(home, key.fingerprint), before);
      EXPECT_FALSE(zk::test::file_exists(exported));
      home.kill_agent();
      continue;
    }
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.boxes()[1].caption, "Information");
    EXPECT_NE(boxes.boxes()[1].text.find("エクスポート"), std::string::npos) << boxes.boxes()[1].text;
    EXPECT_EQ(zk::test::listed_validity(home, key.fingerprint), "r");
    // The encryption refuses the revoked key before anything runs.
    files_.write("letter.txt", "after the revocation\n");
    ::unlink(files_.file("letter.txt.gpg").c_str());
    target_filelist *targets = nullptr;
    target_filelist_create(&targets, files_.path().c_str());
    target_filelist_add_node(targets, "letter.txt");
    stringlist *recipients = nullptr;
    stringlist_create(&recipients);
    stringlist_add_node(recipients, key.fingerprint.c_str());
    MessageBoxes refusal;
    ModalRun enc = run_modal(
        [&] {
          return zelkorw_zgpencrypt(handle.h, nullptr, targets, nullptr, nullptr, recipients, 0, 0, zk::test::main_formats());
        },
        {file_step(files_.file("letter.txt.gpg"), 0)});
    stringlist_release(&recipients);
    target_filelist_release(&targets);
    ASSERT_EQ(refusal.count(), 1u) << enc.log;
    EXPECT_EQ(refusal.boxes()[0].caption, "Error");
    EXPECT_NE(refusal.boxes()[0].text.find("失効済み"), std::string::npos) << refusal.boxes()[0].text;
    EXPECT_FALSE(zk::test::file_exists(files_.file("letter.txt.gpg")));
    // The exported public key tells a correspondent's gpg the same.
    GnupgHome correspondent;
    auto imported = correspondent.gpg({"--import", exported});
    ASSERT_TRUE(imported.ok()) << imported.describe();
    EXPECT_EQ(zk::test::listed_validity(correspondent, key.fingerprint), "r");
    // gpg recorded the chosen reason: "superseded" is 0x01 in the
    // revocation signature, though gpg's question numbers it 2.
    auto sigs = correspondent.gpg({"--with-colons", "--list-sigs", key.fingerprint});
    EXPECT_NE(sigs.out.find(std::string(":20x,") + c.reason_byte + ":"), std::string::npos) << sigs.out;
    correspondent.kill_agent();
    home.kill_agent();
  }
}

TEST_F(KeyDialogsTest, OwnKeyClosedAfterACancelledUserIdChangeIsCancelled) {
  Handle handle(home_);
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                           {[&](ModalWindow &w) {
                              w.press("button1008");
                              w.close_box();
                            },
                            [](ModalWindow &w) { w.press("cancel"); }});
  // The result tells whether the user ID was changed, not how the window was closed: the
  // passphrase test below ends the same dialog with OK and is cancelled too.
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_EQ(uid_of(home_, keys_.own().fingerprint), keys_.own().user_ids[0]);
}

TEST_F(KeyDialogsTest, OwnKeyPassphraseChangeIsProvenWithGpg) {
  Handle handle(home_);
  MessageBoxes boxes;
  const auto &own = keys_.own();
  const std::string fresh = "新しいパスフレーズ-1";
  ModalRun run = run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
                           {[&](ModalWindow &w) {
                              w.press("button1010");
                              w.press("ok");
                            },
                            [&](ModalWindow &w) {
                              EXPECT_EQ(w.name(), "dialog114");
                              EXPECT_EQ(w.title(), "New Passphrase(more than 8 chars)");
                              EXPECT_EQ(w.text("static1018"), "秘密鍵を保護するためのパスフレーズを変更します");
                              // The dialog takes the new passphrase twice, and both fields must
                              // get the same text for the change to go on.
                              w.type("edit1004", fresh);
                              w.type("edit1006", fresh);
                              w.press("ok");
                            }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);  // no user-ID change
  // The handle must now hold the new passphrase, so that later work with the key does not use the
  // old one.
  EXPECT_EQ(str(zelkorw_getPassphrase(handle.h)), fresh);
  EXPECT_TRUE(signs_with(home_, own.fingerprint, fresh, files_));
  // The own key had no passphrase before, so signing with an empty one must now fail. signs_with
  // clears the agent first; otherwise the successful signature just above could let this one
  // through.
  EXPECT_FALSE(signs_with(home_, own.fingerprint, "", files_));
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(KeyDialogsTest, PassphraseChangeToTheCachedOneStartsNoGpg) {
  GnupgHome home;
  home.import_secret(Key::protected_key);
  Handle handle(home);
  // Puts the handle in the state of one that already knows the passphrase: it is stored, and the
  // handle no longer has to ask for it.
  ASSERT_EQ(zelkorw_setPassphrase(handle.h, zk::test::kFixturePassphrase), 0);
  ASSERT_EQ(zelkorw_setNeedPassphrase(handle.h, 0), 0);
  // A gpg that cannot start would be traced: none must be started.
  ASSERT_EQ(zelkorw_initialize_tar(handle.h, "/nonexistent"), 0);
  MessageBoxes boxes;
  ModalRun run = run_modal(
      [&] {
        return zelkorw_changeGpgPassphrase(handle.h, nullptr, nullptr, nullptr, keys_.protected_key().fingerprint.c_str());
      },
      {[&](ModalWindow &w) {
        w.type("edit1004", zk::test::kFixturePassphrase);
        w.type("edit1006", zk::test::kFixturePassphrase);
        w.press("ok");
      }});
  EXPECT_EQ(run.hr, 0);
  // A failed start of gpg would show up as a box, so no box together with result 0 means that the
  // dialog ended without calling gpg.
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(str(zelkorw_getPassphrase(handle.h)), zk::test::kFixturePassphrase);
}

// A change that fails must not leave the handle holding a passphrase it
// cannot prove: gpg is asked again how the key is protected.
TEST_F(KeyDialogsTest, FailedPassphraseChangeLooksAtTheKeyAgainAndLocksTheHandle) {
  // told is only a part of the message, searched for in the boxes, so the rest of the wording may
  // differ.
  struct Row {
    Gpg version;
    bool fallback;
    const char *told;
  };
  const Row rows[] = {
      {Gpg::v2, false, "パスフレーズはもう一度尋ねられます"},
      {Gpg::v1, false, "パスフレーズはもう一度尋ねられます"},
      {Gpg::v2, true, "will be asked for again"},
  };
  for (const Row &row : rows) {
    const Gpg version = row.version;
    SCOPED_TRACE(std::string(version == Gpg::v2 ? "gpg2" : "gpg1") + (row.fallback ? ", English" : ""));
    zelkorw_strings_fail_lookups(row.fallback ? 1 : 0);
    GnupgHome home(version);
    home.import_secret(Key::protected_key);
    Handle handle(home);
    const auto &key = keys_.protected_key();
    ASSERT_STREQ(zelkorw_getMyFpr(handle.h), key.fingerprint.c_str());
    // The handle is made to hold a wrong passphrase and to claim that none is needed. gpg then
    // refuses the change, which is the failure this test needs.
    ASSERT_EQ(zelkorw_setPassphrase(handle.h, "not-the-passphrase"), 0);
    ASSERT_EQ(zelkorw_setNeedPassphrase(handle.h, 0), 0);
    MessageBoxes boxes;
    ModalRun run = run_modal(
        [&] { return zelkorw_changeGpgPassphrase(handle.h, nullptr, nullptr, nullptr, key.fingerprint.c_str()); },
        {[&](ModalWindow &w) {
          w.type("edit1004", "another-passphrase");
          w.type("edit1006", "another-passphrase");
          w.press("ok");
        }});
    // Failure codes are negative, so this accepts any of them without fixing which one.
    EXPECT_LT(run.hr, 0);
    // More than one box may appear on the way. One of them has to say that the passphrase will be
    // asked for again, but all must have the "Error" caption.
    bool told = false;
    for (const auto &b : boxes.boxes()) {
      told |= b.text.find(row.told) != std::string::npos;
      EXPECT_EQ(b.caption, "Error");
    }
    EXPECT_TRUE(told);
    // Both parts of the handle's state must be corrected: the stored passphrase is dropped, and
    // the handle asks for one again.
    EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
    EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
    // The old passphrase still opens the key, so the failed change left it as it was. The helper
    // works through gpg-agent, and the check is made for gpg 2 only.
    if (version == Gpg::v2) EXPECT_TRUE(signs_with(home, key.fingerprint, zk::test::kFixturePassphrase, files_));
  }
}

// ---- the key generation (dialog 102) -----------------------------------------

TEST_F(KeyDialogsTest, KeyInfoMessagesAtTheByteLimitsAndInEnglish) {
  // One character takes 3 bytes in UTF-8 and 2 in Shift_JIS, so the same byte limit is reached at
  // different lengths: 86 * 3 = 258 and 129 * 2 = 258 pass, while 87 * 3 = 261 and 130 * 2 = 260
  // are refused.
  const std::string kanji = "漢";
  struct Row {
    const char *what;
    const char *codepage;  // null: the locale's
    bool fallback;
    std::string name, email, comment, message;
  };
  // A name that passes shows no message of its own, so those rows carry a second bad field: the
  // complaint about the address or the comment proves that the name got through. "Abcd" with four
  // bytes is refused, while "Abcde" with five is accepted in the last rows.
  const std::vector<Row> rows = {
      {"four bytes", nullptr, false, "Abcd", "a@b.c", "", "名前の形式が不正です"},
      {"four bytes, English", nullptr, true, "Abcd", "a@b.c", "", "Invalid User Name"},
      {"86 kanji, 258 bytes, pass; the address does not", nullptr, false, repeat(kanji, 86), "a@@b.c", "",
       "メールアドレスの形式が不正です"},
      {"86 kanji, 259 bytes with a space, pass", nullptr, false, repeat(kanji, 86) + "x", "a@b.c", "(x)",
       "コメントの形式が不正です"},
      {"87 kanji, 261 bytes, refused", nullptr, false, repeat(kanji, 87), "a@b.c", "", "文字数が多すぎます"},
      {"refused, English", nullptr, true, repeat(kanji, 87), "a@b.c", "", "Input too long"},
      {"Shift_JIS: 129 kanji, 258 bytes, pass", "SHIFT_JIS", false, repeat(kanji, 129), "a@b.c", "(",
       "コメントの形式が不正です"},
      {"Shift_JIS: 130 kanji, 260 bytes, refused", "SHIFT_JIS", false, repeat(kanji, 130), "a@b.c", "",
       "文字数が多すぎます"},
      {"a comment of 87 kanji, refused", nullptr, false, "Abcde", "a@b.c", repeat(kanji, 87), "文字数が多すぎます"},
      {"a double-byte address", nullptr, false, "Abcde", "あ@b.c", "", "メールアドレスの形式が不正です"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Set before the handle and the dialog are made, so that the whole row runs in one code page.
    zelkorw_force_codepage(row.codepage);
    zelkorw_strings_fail_lookups(row.fallback ? 1 : 0);
    GnupgHome home;
    Handle handle(home);
    MessageBoxes boxes;
    std::string kept;
    ModalRun run = run_modal([&] { return zelkorw_generateGpgKey(handle.h, nullptr, nullptr, nullptr); },
                             {[&](ModalWindow &w) {
                               EXPECT_EQ(w.name(), "dialog102");
                               EXPECT_EQ(w.title(), "鍵情報の設定");
                               w.type("edit1014", row.name);
                               w.type("edit1016", row.email);
                               w.type("edit1017", row.comment);
                               w.press("ok");
                               // The dialog stays with the texts as typed.
                               EXPECT_TRUE(w.shown());
                               // Read after the refusal and compared with the typed name, so that
                               // even an overlong text must survive uncut for the user to correct.
                               kept = w.text("edit1014");
                               EXPECT_TRUE(w.enabled("ok"));
                               w.press("cancel");
                             }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    EXPECT_EQ(kept, row.name);
    ASSERT_EQ(boxes.count(), 1u);
    std::string text = boxes.boxes()[0].text;
    if (row.codepage) {
      // The box has the text in the engine's code page, as the table loads it.
      char expected[260] = {};
      // The Shift_JIS rows expect only two messages, so the string number follows from the text:
      // 101 for too many characters and 3 for the malformed comment.
      zelkorw_LoadString(row.message == "文字数が多すぎます" ? 101 : 3, expected, sizeof expected);
      EXPECT_EQ(text, expected);
      // Makes sure the code page really took effect: if the table still gave UTF-8, the check
      // above would pass without proving anything.
      EXPECT_NE(text, row.message);
    } else {
      EXPECT_EQ(text, row.message);
    }
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    // Refused input followed by Cancel must not leave a key behind in the handle.
    EXPECT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
    zelkorw_force_codepage(nullptr);
  }
}

// A key made without a passphrase kept its secret in the clear, and the
// old default (DSA 1024, ElGamal 2048) is weak: the passphrase is asked
// first, the key is protected by it, and gpg confirms its kind.
TEST_F(KeyDialogsTest, KeyGenerationMakesAProtectedOwnKeyOfTheChosenKind) {
  struct Row {
    const char *what;
    int algorithm;
    const char *primary;  // "algo:length:curve" of the sec record
    const char *subkey;   // the same of the ssb record
  } rows[] = {
      {"default: RSA 3072", ZELKOR_KEYALGO_RSA3072, "1:3072:", "1:3072:"},
      {"setting: Ed25519", ZELKOR_KEYALGO_ED25519, "22:255:ed25519", "18:255:cv25519"},
  };
  const std::string passphrase = "hanako's passphrase";
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    GnupgHome home;
    Handle handle(home);
    ASSERT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
    if (row.algorithm != ZELKOR_KEYALGO_RSA3072) ASSERT_EQ(zelkorw_setKeyAlgorithm(handle.h, row.algorithm), 0);
    MessageBoxes boxes;
    std::string log;
    ModalRun run = run_modal([&] { return zelkorw_generateGpgKey(handle.h, nullptr, nullptr, nullptr); },
                             {[&](ModalWindow &w) {
                                w.type("edit1014", "花子 Hanako");
                                w.type("edit1016", "hanako@example.org");
                                w.press("ok");
                              },
                              [&](ModalWindow &w) {
                                // The passphrase comes first, twice.
                                EXPECT_NE(w.describe().find("新しい秘密鍵を保護する"), std::string::npos)
                                    << w.describe();
                                w.type("edit1004", passphrase);
                                w.type("edit1006", passphrase);
                                w.press("ok");
                              },
                              [&](ModalWindow &w) {
                                // The worker ends the window itself after a created key.
                                w.wait_for([&] { return !w.shown() || w.done(); }, 300s);
                                log = w.log();
                                if (w.shown()) w.press("ok");
                              }});
    EXPECT_EQ(run.hr, 0);
    std::istringstream lines(home.gpg({"--with-colons", "--list-secret-keys"}).out);
    std::string line, fpr, primary, subkey;
    while (std::getline(lines, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
      if (f.size() < 17) f.resize(17);
      // Fields 4 algorithm, 3 length, 17 curve; 12 capabilities.
      const std::string kind = f[3] + ":" + f[2] + ":" + f[16];
      if (f[0] == "sec") {
        primary = kind;
        EXPECT_NE(f[11].find('s'), std::string::npos) << line;
      }
      if (f[0] == "ssb") {
        subkey = kind;
        EXPECT_NE(f[11].find('e'), std::string::npos) << line;
      }
      if (f[0] == "fpr" && fpr.empty()) fpr = f[9];
    }
    ASSERT_EQ(fpr.size(), 40u) << log;
    EXPECT_EQ(primary, row.primary);
    EXPECT_EQ(subkey, row.subkey);
    EXPECT_EQ(str(zelkorw_getMyFpr(handle.h)), fpr);
    EXPECT_EQ(zelkorw_fHasMyKey(handle.h), 1);
    EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 1);
    EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
    EXPECT_EQ(uid_of(home, fpr), "花子 Hanako <hanako@example.org>");
    // Where gpg 2 put the revocation certificate is said.
    const std::string revocation = home.path() + "/openpgp-revocs.d/" + fpr + ".rev";
    EXPECT_TRUE(zk::test::file_exists(revocation));
    bool told = false;
    for (const auto &b : boxes.boxes()) told |= b.caption == "Information" && b.text.find(revocation) != std::string::npos;
    EXPECT_TRUE(told);
    // The secret key is protected: with the agent's cache gone, signing
    // needs the passphrase and fails without it.
    ASSERT_TRUE(home.kill_agent());
    const std::string data = home.path() + "/data.txt";
    zk::test::write_file(data, "signed\n");
    EXPECT_FALSE(home.gpg({"--passphrase", "", "-u", fpr, "-o", data + ".x", "--detach-sign", data}).ok());
    EXPECT_TRUE(home.gpg({"--passphrase", passphrase, "-u", fpr, "-o", data + ".sig", "--detach-sign", data}).ok());
  }
}

// Cancel of the passphrase question starts no generation and keeps the
// dialog with its fields.
TEST_F(KeyDialogsTest, KeyGenerationPassphraseCancelKeepsTheDialog) {
  GnupgHome home;
  Handle handle(home);
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return zelkorw_generateGpgKey(handle.h, nullptr, nullptr, nullptr); },
                           {[&](ModalWindow &w) {
                              w.type("edit1014", "Hanako Tanaka");
                              w.type("edit1016", "hanako@example.org");
                              w.press("ok");  // the passphrase question, cancelled by the next step
                              EXPECT_TRUE(w.shown());
                              EXPECT_EQ(w.text("edit1014"), "Hanako Tanaka");
                              EXPECT_TRUE(w.enabled("ok"));
                              w.press("cancel");
                            },
                            [&](ModalWindow &w) { w.press("cancel"); }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  EXPECT_EQ(home.gpg({"--with-colons", "--list-secret-keys"}).out.find("sec:"), std::string::npos);
}

TEST_F(KeyDialogsTest, PrepareKeypairRefusesAFileAndMakesAMissingFolder) {
  TempDir dir("zk-prepare-");
  // Only the name of a path: nothing is created there yet, and the handle gets it as its home
  // folder.
  const std::string missing = dir.file("home");
  Handle handle(zk::test::gpg2_path(), missing);
  {
    // A file where the home folder should be: no dialog.
    const std::string file = dir.write("home", "not a folder");
    MessageBoxes boxes;
    // The call has to fail before any dialog opens. The file is then removed, because the second
    // half needs the same path to be free.
    EXPECT_EQ(without_window([&] { return zelkorw_prepareKeypair(handle.h, nullptr); }), ZK_E_INVALID_DATA);
    EXPECT_EQ(boxes.count(), 1u);  // the trace
    ::unlink(file.c_str());
  }
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return zelkorw_prepareKeypair(handle.h, nullptr); },
                           {[](ModalWindow &w) {
                             // The home is new and has no key, so preparing it leads straight to
                             // the key generation dialog.
                             EXPECT_EQ(w.name(), "dialog102");
                             w.press("cancel");
                           }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  struct stat st {};
  // The folder is created even though the key generation is cancelled, and it stays afterwards.
  ASSERT_EQ(::stat(missing.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps just the permission bits. The home holds secret keys, so only its owner may
  // have access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  ::rmdir(missing.c_str());
}


// ---- pictures ---------------------------------------------------------------

// Saves dialogs 103, 111, 122 and 102 with Japanese text as PNGs into
// $ZK_DIALOGS_SCREENSHOT_DIR (scripts/screenshot-dialogs.sh).
TEST_F(KeyDialogsTest, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  auto shoot = [dir](const char *file) {
    return [dir, file](ModalWindow &w) {
      w.pause(300ms);
      QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromUtf8(file));
      EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
      std::printf("saved %s\n", path.toStdString().c_str());
      w.close_box();
    };
  };
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
            {shoot("dialog103.png")});
  run_modal([&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, out.list, kExportTable); },
            {shoot("dialog111.png")});
  run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
            {shoot("dialog122.png")});
  run_modal([&] { return zelkorw_generateGpgKey(handle.h, nullptr, nullptr, nullptr); },
            {[&](ModalWindow &w) {
              w.type("edit1014", "山田 太郎");
              w.type("edit1016", "taro@example.org");
              w.type("edit1017", "仕事用");
              shoot("dialog102.png")(w);
            }});
  // The passphrase of a new key, asked before the generation starts.
  run_modal([&] { return zelkorw_generateGpgKey(handle.h, nullptr, nullptr, nullptr); },
            {[&](ModalWindow &w) {
               w.type("edit1014", "山田 太郎");
               w.type("edit1016", "taro@example.org");
               w.press("ok");  // the next step shoots and closes the question
               w.close_box();
             },
             shoot("keygen-passphrase.png")});
}

// The key lists with an expired and a revoked key and the own-key dialog,
// in Japanese and with the English texts.
TEST_F(KeyDialogsTest, ScreenshotKeyUse) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  auto shoot = [dir](std::string file) {
    return [dir, file](ModalWindow &w) {
      w.pause(300ms);
      QString path = QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(file));
      EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
      std::printf("saved %s\n", path.toStdString().c_str());
      w.close_box();
    };
  };
  zk::test::make_expired_key(home_, "Old Expired <expired@example.org>");
  zk::test::make_revoked_key(home_, "Gone Revoked <revoked@example.org>");
  Handle handle(home_);
  MessageBoxes boxes;
  List out;
  for (int english : {0, 1}) {
    zelkorw_strings_fail_lookups(english);
    const std::string tail = english ? "-en.png" : "-ja.png";
    run_modal([&] { return zelkorw_editGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
              {shoot("key-use-manager" + tail)});
    run_modal([&] { return zelkorw_selectGpgKey(handle.h, nullptr, nullptr, nullptr, out.list, kExportTable); },
              {shoot("key-use-selection" + tail)});
    run_modal([&] { return zelkorw_editMyGpgKey(handle.h, nullptr, nullptr, nullptr, 0, kExportTable); },
              {shoot("own-key" + tail)});
  }
  zelkorw_strings_fail_lookups(0);
}

}  // namespace

#include "support/qt_main.h"

// Qt needs a QApplication before the first widget is created, so the program starts through this
// helper and not through googletest's own main.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
