// The output formats and the file dialogs driven as a user would,
// offscreen: build_filter, the save dialog's type list and default
// extension, the public key file dialog on a real key file, and the file
// list of a drop.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/program_formats.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::TempDir;

// The main program's table for encrypting with an own key.
const format_entry *const kMainTable = zk::test::main_formats();

// Every test starts with the string table on and the locale's code page.
class FileDialogsTest : public ::testing::Test {
 protected:
  // The resets sit in the destructor, so they also run when an ASSERT leaves a test body early.
  // ExistingFileIsReplacedOnlyAfterYes and the title test end with lookups still failing and rely
  // on this for the test after them.
  ~FileDialogsTest() override {
    zelkorw_force_codepage(nullptr);
    zelkorw_strings_fail_lookups(0);
  }
};

// ---- build_filter ------------------------------------------------------------

std::string pair_list(const format_entry *table) {
  // Starts null because EXPECT_EQ does not stop the function: after a failed call that left it
  // unset, the check below returns a marker text instead of reading through the pointer.
  char *out = nullptr;
  EXPECT_EQ(build_filter(table, &out), 0);
  if (!out) return "(null)";
  // The pairs end at the first empty text.
  size_t n = 0;
  while (out[n] != '\0' || out[n + 1] != '\0') ++n;
  // n stands on the first of the two closing NULs, so n + 2 keeps both in the string. For
  // "a\0b\0\0" n stops at 3 and all 5 bytes are compared; for a table with no rows n is 0 and the
  // result is two NULs.
  std::string s(out, n + 2);
  zelkorw_free(out);
  return s;
}

// A row becomes its label, a NUL, "*." with its extension and a NUL, and one more NUL closes the
// list. A display label, where the row has one, takes the place of the plain label.
TEST_F(FileDialogsTest, BuildFilterGivesThePairListOfTheRows) {
  using namespace std::string_literals;
  char japanese[] = "GnuPGの公開鍵暗号(*.gpg)";
  // The zip row stands behind FMT_END on purpose: if the rows were read past the end marker, its
  // label would turn up in the result.
  format_entry localised[] = {
      {FMT_GPG_PUBKEY, "gpg encrypt(*.gpg)", 54, japanese, "gpg", 1, 0, -1},
      {FMT_GPG_PUBKEY_ARMOR, "gpg encrypt ascii armored(*.txt)", 55, nullptr, "txt", 1, 1, -1},
      {FMT_END, "", 0, nullptr, "", 0, 0, -1},
      {FMT_ZIP, "after the end(*.zip)", 58, nullptr, "zip", 0, 0, 0},
  };
  format_entry only_end[] = {{FMT_END, "", 0, nullptr, "", 0, 0, -1}};
  // The expected texts are std::string literals with the s suffix, as they hold NULs in the
  // middle. Built from a plain char pointer they would stop at the first NUL and compare only one
  // label.
  struct Case {
    const char *what;
    const format_entry *table;
    std::string expected;
  } cases[] = {
      {"main table", kMainTable,
       "gpg encrypt(*.gpg)\0*.gpg\0gpg encrypt ascii armored(*.txt)\0*.txt\0"
       "gpg encrypt symmetric(*.gpg)\0*.gpg\0gpg encrypt symmetric ascii armored(*.txt)\0*.txt\0"
       "zip(*.zip)\0*.zip\0self extract, a Linux program(*.run)\0*.run\0\0"s},
      {"display label first, rows end at FMT_END", localised,
       "GnuPGの公開鍵暗号(*.gpg)\0*.gpg\0gpg encrypt ascii armored(*.txt)\0*.txt\0\0"s},
      {"only the end row", only_end, "\0\0"s},
  };
  for (const Case &c : cases) EXPECT_EQ(pair_list(c.table), c.expected) << c.what;

  // A pointer that is neither null nor usable shows that the refused call itself writes null to
  // the output, so a caller that frees it afterwards does not free a stray address.
  char *out = reinterpret_cast<char *>(1);
  EXPECT_EQ(build_filter(nullptr, &out), ZK_E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(build_filter(kMainTable, nullptr), ZK_E_INVALIDARG);
}

// ---- the save dialog -------------------------------------------------------------

// One call of the save dialog and what it gave back.
struct SaveCall {
  // The fields up to size are the input, which a test changes before the run; path and row are the
  // output, read after it. An empty folder is passed on as null.
  const format_entry *table = kMainTable;
  std::string folder, proposed, title = "保存";
  const char *default_ext = nullptr;
  // The limit told to the dialog is separate from the 1024 bytes of path, so a test can offer a
  // smaller buffer. It must not be set above the size of path.
  int32_t size = MAX_PATH;
  char path[1024] = {};
  // -7 is neither a row index nor the -1 that a cancelled dialog writes, so a row the call never
  // touched can be told from both.
  int32_t row = -7;

  // The tests hand this object over through std::ref, so the call runs on the test's own SaveCall
  // and path and row can be read there once run_modal is back.
  HRESULT operator()() {
    return zelkorw_save_file_dialog(nullptr, title.c_str(), table, folder.empty() ? nullptr : folder.c_str(),
                                    proposed.c_str(), default_ext, path, size, &row);
  }
};

// The names the dialog's file list shows, once it has listed folder.
std::vector<std::string> listed(ModalWindow &w) {
  // The rows are counted below the view's root index, which is the folder on show; the top of the
  // model would give other entries. Without a view or a model the list comes back empty.
  std::vector<std::string> names;
  auto *view = w.find<QAbstractItemView>("listView");
  if (!view || !view->model()) return names;
  QModelIndex root = view->rootIndex();
  for (int i = 0; i < view->model()->rowCount(root); ++i)
    names.push_back(view->model()->index(i, 0, root).data().toString().toStdString());
  return names;
}

// The dialog's file model reads a folder in the background, so a false here may only mean "not
// yet". Callers wait until a file they expect is shown before they check that another one is
// missing.
bool shows_file(ModalWindow &w, const std::string &name) {
  for (const std::string &n : listed(w))
    if (n == name) return true;
  return false;
}

// The checks run in a step while the dialog is open, since its widgets and their state can only be
// seen then. The result code and the path are checked after it has closed.
TEST_F(FileDialogsTest, SaveDialogShowsTheTableStartsInTheFolderOnTheFirstRow) {
  TempDir dir;
  SaveCall call;
  call.folder = dir.path();
  call.proposed = "archive.tar.gz";
  ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                             EXPECT_EQ(w.title(), "保存");
                             auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
                             ASSERT_NE(dialog, nullptr);
                             // Only Qt's own dialog is built from child widgets with names such as
                             // "fileTypeCombo" and "fileNameEdit", which the steps here look up; a
                             // native dialog would offer none of them.
                             EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
                             EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.path());
                             EXPECT_EQ(dialog->defaultSuffix().toStdString(), "gpg");
                             auto *types = w.find<QComboBox>("fileTypeCombo");
                             ASSERT_NE(types, nullptr);
                             // One entry for each row of the main table before FMT_END, in table
                             // order, so an index in this box is also a row index.
                             ASSERT_EQ(types->count(), 6);
                             EXPECT_EQ(types->currentIndex(), 0);
                             EXPECT_EQ(types->itemText(0).toStdString(), "gpg encrypt(*.gpg)");
                             EXPECT_EQ(types->itemText(5).toStdString(), "self extract, a Linux program(*.run)");
                             // The proposed name is shown as given. The default extension is added
                             // only when the name is accepted, not while it stands in the field.
                             EXPECT_EQ(w.text("fileNameEdit"), "archive.tar.gz");
                             w.close_box();
                           }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_STREQ(call.path, "");
}

// Regression: Qt rewrites the extension of the typed name to the new
// type's ("archive.tar.gz" became "archive.tar.txt"); only the default
// extension may change.
TEST_F(FileDialogsTest, TypeSwitchKeepsTheTypedNameAndChangesTheDefaultExtension) {
  // The extension comes from the last row chosen. With rows 4, 1, 5 the type goes from zip to txt
  // to run, and "archive.tar.gz" is saved as "archive.tar.gz.run", with nothing left of the types
  // passed on the way.
  struct Case {
    const char *typed;
    std::vector<int> rows;  // chosen one after the other
    const char *suffix;     // the default extension then
    const char *saved;      // the name saved
  } cases[] = {
      {"archive.tar.gz", {1}, "txt", "archive.tar.gz.txt"},
      {"archive.tar.gz", {0}, "gpg", "archive.tar.gz.gpg"},  // the same row again
      {"archive.tar.gz", {4, 1, 5}, "run", "archive.tar.gz.run"},
      {"report", {3}, "txt", "report.txt"},
      {"photo.2024.jpg", {2}, "gpg", "photo.2024.jpg.gpg"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    SaveCall call;
    call.folder = dir.path();
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.type("fileNameEdit", c.typed);
                               // The name is compared after each switch and not just at the end,
                               // as a later switch could hide a change made by an earlier one.
                               for (int row : c.rows) {
                                 w.choose("fileTypeCombo", row);
                                 EXPECT_EQ(w.text("fileNameEdit"), c.typed) << c.typed << " row " << row;
                               }
                               EXPECT_EQ(qobject_cast<QFileDialog *>(w.dialog())->defaultSuffix().toStdString(),
                                         c.suffix);
                               // Choosing a type can leave the focus on the type list, so it is
                               // put back to have Return accept the name.
                               w.find<QWidget>("fileNameEdit")->setFocus();
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0) << c.typed;
    EXPECT_EQ(std::string(call.path), dir.file(c.saved)) << c.typed;
    EXPECT_EQ(call.row, c.rows.back()) << c.typed;
  }
}

// The test for the extension looks at the end of the name, needs the dot and ignores case:
// "REPORT.GPG" stays, "reportgpg" becomes "reportgpg.gpg", and "report.gpg.txt" gets a further
// ".gpg" because its last extension is another one.
TEST_F(FileDialogsTest, DefaultExtensionAppendedUnlessTheNameEndsWithIt) {
  struct Case {
    const char *typed, *saved;
  } cases[] = {
      {"archive.tar.gz", "archive.tar.gz.gpg"},  // Qt alone adds nothing to a name with a dot
      {"x@example.com", "x@example.com.gpg"},
      {"report", "report.gpg"},
      {"report.gpg", "report.gpg"},
      {"REPORT.GPG", "REPORT.GPG"},
      {"report.gpg.txt", "report.gpg.txt.gpg"},
      {"reportgpg", "reportgpg.gpg"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    SaveCall call;
    call.folder = dir.path();
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.type("fileNameEdit", c.typed);
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0) << c.typed;
    EXPECT_EQ(std::string(call.path), dir.file(c.saved)) << c.typed;
    EXPECT_EQ(call.row, 0) << c.typed;
  }
}

// No type is chosen here, so the caller's "sig" stays in force over the "gpg" of the first row and
// "data.txt" is saved as "data.txt.sig".
TEST_F(FileDialogsTest, DefaultExtensionOfTheCallerHoldsUntilTheTypeChanges) {
  TempDir dir;
  SaveCall call;
  call.folder = dir.path();
  call.default_ext = "sig";
  ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                             w.type("fileNameEdit", "data.txt");
                             w.key(Qt::Key_Return);
                           }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(std::string(call.path), dir.file("data.txt.sig"));
}

// An extension of "*" has two effects: the list shows names that "*.*" taken as a plain wildcard
// would leave out, such as "README", and no default extension is added, so "notes" is saved as
// "notes".
TEST_F(FileDialogsTest, EveryFileRowShowsNamesWithoutADotAndAppendsNothing) {
  TempDir dir;
  dir.write("README", "x");
  dir.write("a.gpg", "x");
  format_entry table[] = {
      {FMT_KEY, "gpg key(*.gpg)", 69, nullptr, "gpg", 0, 0, -1},
      {FMT_KEY, "all files(*.*)", 0, nullptr, "*", 0, 0, -1},
      {FMT_END, "", 0, nullptr, "", 0, 0, -1},
  };
  SaveCall call;
  call.table = table;
  call.folder = dir.path();
  ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                             // Waiting for a.gpg first gives the next check its meaning: in a list
                             // that is still empty, README would be missing too, whatever the
                             // filter does.
                             ASSERT_TRUE(w.wait_for([&] { return shows_file(w, "a.gpg"); }));
                             EXPECT_FALSE(shows_file(w, "README"));
                             w.choose("fileTypeCombo", 1);
                             // The new filter takes effect on the list with some delay, so this
                             // waits as well instead of looking once.
                             EXPECT_TRUE(w.wait_for([&] { return shows_file(w, "README"); }));
                             EXPECT_TRUE(shows_file(w, "a.gpg"));
                             w.type("fileNameEdit", "notes");
                             w.key(Qt::Key_Return);
                           }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(std::string(call.path), dir.file("notes"));
  EXPECT_EQ(call.row, 1);
}

// Regression: a row found by its label gave the first of two rows that
// share it.
TEST_F(FileDialogsTest, ChosenRowIsTakenByIndexWhenTwoRowsShareALabel) {
  // All three labels are equal, and the rows differ in type or extension. The extension comes from
  // its own column and not from the label: row 2 says "*.gpg" but gives "txt", so "out" becomes
  // "out.txt".
  format_entry table[] = {
      {FMT_GPG_SYMMETRIC, "same label(*.gpg)", 0, nullptr, "gpg", 0, 0, 8},
      {FMT_GPG_PUBKEY, "same label(*.gpg)", 0, nullptr, "gpg", 1, 0, -1},
      {FMT_GPG_PUBKEY_ARMOR, "same label(*.gpg)", 0, nullptr, "txt", 1, 1, -1},
      {FMT_END, "", 0, nullptr, "", 0, 0, -1},
  };
  // Each round opens a new dialog that starts on row 0, so rows 1 and 2 show a real change and row
  // 0 shows that the first of the equal labels can still be chosen.
  for (int chosen : {1, 2, 0}) {
    TempDir dir;
    SaveCall call;
    call.table = table;
    call.folder = dir.path();
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.type("fileNameEdit", "out");
                               w.choose("fileTypeCombo", chosen);
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(call.row, chosen);
    // The type is what a caller acts on. Rows 0 and 1 share both label and extension, so a mix-up
    // between them would show in row and type but not in the saved path.
    EXPECT_EQ(table[call.row].type, table[chosen].type);
    EXPECT_EQ(std::string(call.path), dir.file(chosen == 2 ? "out.txt" : "out.gpg")) << chosen;
  }
}

TEST_F(FileDialogsTest, ProposedNameFromOutsideDataIsOneSafeComponentInTheFolder) {
  // Only the part after the last slash is kept, control characters are dropped, and a result of
  // "." or ".." becomes empty. The order matters for ".\n.": it turns into ".." only once the
  // newline is gone, so the dots have to be checked after that. The literal "\x01" "e" is split
  // because "e" would otherwise be read as a further hex digit.
  struct Case {
    const char *proposed, *shown;
  } cases[] = {
      {"../../etc/passwd", "passwd"},
      {"x@example.com", "x@example.com"},
      {"/tmp/evil/../x@example.com", "x@example.com"},
      {"a\nb\rc\td\x01" "e\x7f.gpg", "abcde.gpg"},
      {"..", ""},
      {".", ""},
      {".\n.", ""},
      {"folder/", ""},
      {"名前.tar.gz", "名前.tar.gz"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    SaveCall call;
    call.folder = dir.path();
    call.proposed = c.proposed;
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               EXPECT_EQ(w.text("fileNameEdit"), c.shown) << c.proposed;
                               // With an empty name there is nothing to accept, so the dialog is
                               // closed by hand and the call ends as cancelled.
                               if (std::strlen(c.shown) == 0) {
                                 w.close_box();
                                 return;
                               }
                               w.key(Qt::Key_Return);
                             }});
    if (std::strlen(c.shown) == 0) {
      EXPECT_EQ(run.hr, ZK_E_CANCELLED) << c.proposed;
      continue;
    }
    EXPECT_EQ(run.hr, 0) << c.proposed;
    std::string saved = c.shown;
    // Repeats the rule for the default extension to get the expected name: "abcde.gpg" stays,
    // "passwd" becomes "passwd.gpg". The size is tested first because size() - 4 would wrap around
    // for a shorter name.
    if (saved.size() < 4 || saved.compare(saved.size() - 4, 4, ".gpg") != 0) saved += ".gpg";
    EXPECT_EQ(std::string(call.path), dir.file(saved)) << c.proposed;
  }
}

// The question concerns the name after the extension is added: "old.tar.gz" is proposed, but the
// file at stake is "old.tar.gz.gpg". A test of the typed name alone would find no such file and
// ask nothing.
TEST_F(FileDialogsTest, ExistingFileIsReplacedOnlyAfterYes) {
  TempDir dir;
  dir.write("old.tar.gz.gpg", "keep");
  {
    // This object stands in for the user and answers No to each box while it lives. The block ends
    // it before the next one is made with Yes.
    MessageBoxes boxes(ZK_IDNO);
    SaveCall call;
    call.folder = dir.path();
    call.proposed = "old.tar.gz";
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.key(Qt::Key_Return);
                               // No returns to the open dialog so that another name can be given.
                               // It does not cancel the call, which is why the step has to close
                               // the dialog itself.
                               EXPECT_TRUE(w.shown());
                               EXPECT_EQ(boxes.count(), 1u);
                               w.close_box();
                             }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "old.tar.gz.gpg は既に存在します。\n上書きしますか?");
    EXPECT_EQ(boxes.boxes()[0].caption, "保存");
    // The low four bits of a message box type hold the set of buttons; icon and default button
    // flags lie above them and are left out of the comparison.
    EXPECT_EQ(boxes.boxes()[0].type & 0xFu, ZK_MB_YESNO);
  }
  {
    MessageBoxes boxes(ZK_IDYES);
    // With lookups failing, the question has to come from the English text built into the program,
    // still with the file name put in.
    zelkorw_strings_fail_lookups(1);
    SaveCall call;
    call.folder = dir.path();
    call.proposed = "old.tar.gz";
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) { w.key(Qt::Key_Return); }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(std::string(call.path), dir.file("old.tar.gz.gpg"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "old.tar.gz.gpg already exists.\nDo you want to replace it?");
  }
  // The content is unchanged even after Yes: the dialog only asks and returns a path, and the
  // writing is left to its caller.
  EXPECT_EQ(zk::test::read_file(dir.file("old.tar.gz.gpg")), "keep");
}

// A whole path typed for an existing file in another folder: Qt selects
// that file and shows only its name, which in the folder shown named a new
// file there, written without a question.
TEST_F(FileDialogsTest, WholePathOfAnExistingFileElsewhereIsAskedAboutAndKept) {
  // Two folders keep the cases apart: the file exists only in elsewhere, so taking just its name
  // into shown would find no file there and no reason to ask.
  TempDir shown, elsewhere;
  const std::string existing = elsewhere.write("old.gpg", "keep");
  for (int answer : {ZK_IDNO, ZK_IDYES}) {
    MessageBoxes boxes(answer);
    SaveCall call;
    call.folder = shown.path();
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               // Pasted in one piece, as the completion of a
                               // typed path would walk the folders.
                               auto *edit = w.find<QLineEdit>("fileNameEdit");
                               ASSERT_NE(edit, nullptr);
                               edit->selectAll();
                               edit->insert(QString::fromStdString(existing));
                               w.key(Qt::Key_Return);
                               // After Yes the dialog has already closed itself; after No it is
                               // still open and would keep run_modal waiting.
                               if (w.shown()) w.close_box();
                             }});
    ASSERT_EQ(boxes.count(), 1u);
    // For a file outside the folder on show the question gives the whole path, where a file inside
    // it is named without its folder.
    EXPECT_EQ(boxes.boxes()[0].text, existing + " は既に存在します。\n上書きしますか?");
    EXPECT_EQ(run.hr, answer == ZK_IDYES ? 0 : ZK_E_CANCELLED);
    if (answer == ZK_IDYES) EXPECT_EQ(std::string(call.path), existing);
    EXPECT_FALSE(zk::test::file_exists(shown.file("old.gpg")));
  }
  EXPECT_EQ(zk::test::read_file(existing), "keep");
}

// The limit covers folder, slash, name, added extension and closing NUL together. A name that
// breaks it brings a message and leaves the dialog open, so the caller never gets a shortened path
// that names some other file.
TEST_F(FileDialogsTest, PathOverTheBufferIsRefusedNeverCut) {
  TempDir dir;
  // Multibyte names: the limit counts bytes, not characters.
  const std::string kanji = "漢字漢字漢字漢字漢字";  // 30 bytes
  // Grows in whole 30-byte blocks as long as the path with ".gpg" stays below MAX_PATH. If
  // MAX_PATH is 260 and the folder has 20 bytes, it stops at 210 bytes, since another block would
  // bring the path to 265.
  std::string name;
  while (dir.path().size() + 1 + name.size() + kanji.size() + 4 < MAX_PATH) name += kanji;
  // One byte less than the buffer holds, with ".gpg" appended: accepted.
  std::string fits = name.substr(0, MAX_PATH - 1 - dir.path().size() - 1 - 4);
  while (!fits.empty() && (static_cast<unsigned char>(fits.back()) & 0xC0) == 0x80) fits.pop_back();
  // The loop above took off the trailing bytes of the last character, those of the form 10xxxxxx;
  // this takes off its lead byte. The character goes as a whole and the name stays valid UTF-8.
  if (!fits.empty() && static_cast<unsigned char>(fits.back()) >= 0xC0) fits.pop_back();
  std::string fits_path = dir.file(fits + ".gpg");
  // One-byte letters fill the gap that three-byte characters cannot fill exactly, until the path
  // has MAX_PATH - 1 bytes and only the closing NUL still fits. They go in front, so no multibyte
  // character is split.
  while (fits_path.size() < MAX_PATH - 1) {
    fits = "a" + fits;
    fits_path = dir.file(fits + ".gpg");
  }
  ASSERT_EQ(fits_path.size(), static_cast<size_t>(MAX_PATH - 1));
  // One byte more makes the path MAX_PATH bytes long, which leaves no room for the NUL. This is
  // the shortest path that must be refused.
  const std::string too_long = "b" + fits;
  {
    MessageBoxes boxes;
    SaveCall call;
    call.folder = dir.path();
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.type("fileNameEdit", too_long);
                               w.key(Qt::Key_Return);
                               EXPECT_TRUE(w.shown());
                               // The refused name stays in the field in full, so the user can
                               // shorten it instead of typing it again.
                               EXPECT_EQ(w.text("fileNameEdit"), too_long);
                               EXPECT_EQ(boxes.texts(), std::vector<std::string>{"ファイル名が長すぎます"});
                               w.type("fileNameEdit", fits);
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(std::string(call.path), fits_path);
  }
  {
    // A smaller caller's buffer is the limit.
    MessageBoxes boxes;
    SaveCall call;
    call.folder = dir.path();
    // The size is the length of the path for "ab" without its NUL. "ab" therefore misses by one
    // byte, while "a" fills the buffer exactly, NUL included.
    call.size = static_cast<int32_t>(dir.file("ab.gpg").size());
    ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                               w.type("fileNameEdit", "ab");
                               w.key(Qt::Key_Return);
                               EXPECT_TRUE(w.shown());
                               w.type("fileNameEdit", "a");
                               w.key(Qt::Key_Return);
                             }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(std::string(call.path), dir.file("a.gpg"));
    // One box for two tries: "ab" was refused with a message and "a" was accepted without one.
    EXPECT_EQ(boxes.count(), 1u);
  }
}

// Escape cancels even with a name typed, and the row is then set to -1, so a caller that uses it
// as an index must check the result code first.
TEST_F(FileDialogsTest, SaveDialogCancelAndBadArguments) {
  TempDir dir;
  SaveCall call;
  call.folder = dir.path();
  ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                             w.type("fileNameEdit", "x");
                             w.key(Qt::Key_Escape);
                           }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  EXPECT_EQ(call.row, -1);
  // These calls run without run_modal, so no step would close a dialog. A null table, a null path
  // and a size of 0 must each be refused before a window opens.
  char path[8];
  EXPECT_EQ(zelkorw_save_file_dialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, path, 8, nullptr),
            ZK_E_INVALIDARG);
  EXPECT_EQ(zelkorw_save_file_dialog(nullptr, nullptr, kMainTable, nullptr, nullptr, nullptr, nullptr, 8, nullptr),
            ZK_E_INVALIDARG);
  EXPECT_EQ(zelkorw_save_file_dialog(nullptr, nullptr, kMainTable, nullptr, nullptr, nullptr, path, 0, nullptr),
            ZK_E_INVALIDARG);
}

// A null title is replaced by a text from the string table, or by the English one built in if the
// lookup fails. The last argument is null as well, so a caller with no use for the row may leave
// it out.
TEST_F(FileDialogsTest, SaveDialogTitleFallsBackToSaveAs) {
  TempDir dir;
  for (int fail : {0, 1}) {
    zelkorw_strings_fail_lookups(fail);
    char path[MAX_PATH];
    ModalRun run = run_modal(
        [&] { return zelkorw_save_file_dialog(nullptr, nullptr, kMainTable, dir.path().c_str(), "", nullptr, path,
                                              MAX_PATH, nullptr); },
        {[&](ModalWindow &w) {
          EXPECT_EQ(w.title(), fail ? "Save As" : "名前を付けて保存");
          w.close_box();
        }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED);
  }
}

// The save dialog with the main program's Japanese labels, for
// scripts/screenshot-dialogs.sh: savefile.png.
TEST_F(FileDialogsTest, Screenshot) {
  const char *out = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  // An unset and an empty variable both skip the test, as an empty folder name would put the
  // picture at the root of the file system.
  if (!out || !*out) GTEST_SKIP() << "set ZK_DIALOGS_SCREENSHOT_DIR to a folder";
  char labels[][64] = {"GnuPGの公開鍵暗号(*.gpg)", "GnuPGの公開鍵暗号テキスト形式(*.txt)", "GnuPGの対称暗号(*.gpg)",
                       "GnuPGの対称暗号テキスト形式(*.txt)"};
  // Seven entries are the six rows and FMT_END. The copy is needed because kMainTable is const and
  // the labels are set below; without the end row, readers of the table would run past the array.
  format_entry table[7];
  std::memcpy(table, kMainTable, sizeof table);
  // Only the four gpg rows get a Japanese label; the zip and self extract rows keep the one from
  // the main table. The pointers lead into labels, which must outlive the dialog.
  for (int i = 0; i < 4; ++i) table[i].display_label = labels[i];
  TempDir dir;
  dir.write("報告書.pdf", "x");
  dir.write("報告書.pdf.gpg", "x");
  SaveCall call;
  call.table = table;
  call.folder = dir.path();
  call.proposed = "報告書.pdf";
  call.title = "名前を付けて保存";
  ModalRun run = run_modal(std::ref(call), {[&](ModalWindow &w) {
                             w.dialog()->resize(760, 460);
                             w.choose("fileTypeCombo", 1);
                             w.wait_for([&] { return shows_file(w, "報告書.pdf"); }, std::chrono::seconds(10));
                             w.pause(std::chrono::milliseconds(300));
                             const QString path = QString::fromUtf8(out) + QStringLiteral("/savefile.png");
                             // grab() has the widget paint itself into an image and does not copy
                             // a screen, so it also works offscreen.
                             EXPECT_TRUE(w.dialog()->grab().save(path, "PNG")) << path.toStdString();
                             std::printf("saved %s (%dx%d)\n", path.toStdString().c_str(), w.dialog()->width(),
                                         w.dialog()->height());
                             w.close_box();
                           }});
  EXPECT_EQ(run.hr, ZK_E_CANCELLED);
}

// ---- the public key file --------------------------------------------------------

struct Lists {
  // Both lists belong to this object and are released with it, also when an ASSERT ends the test
  // early. The code under test only adds to them.
  stringlist *keyring = nullptr, *recipients = nullptr;
  Lists() {
    EXPECT_EQ(stringlist_create(&keyring), 0);
    EXPECT_EQ(stringlist_create(&recipients), 0);
  }
  ~Lists() {
    stringlist_release(&keyring);
    stringlist_release(&recipients);
  }
  // Copies the strings out, so the result stays valid after the list is released. list_up needs
  // that, as it frees its list before it returns.
  static std::vector<std::string> items(stringlist *list) {
    std::vector<std::string> out;
    for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n))
      out.push_back(stringlist_get_string(n));
    return out;
  }
};

// The keys are exported from one home and read by another that has none of them, so each recipient
// found must come from the chosen file.
TEST_F(FileDialogsTest, PublicKeyFileOfThreeKeysGivesThreeRecipients) {
  const FixtureKeys &keys = FixtureKeys::get();
  TempDir files;
  {
    GnupgHome maker;
    maker.import_public(Key::own);
    maker.import_public(Key::correspondent);
    maker.import_public(Key::two_uids);
    auto r = maker.gpg({"--output", files.file("three keys.gpg"), "--export", keys.own().fingerprint,
                        keys.correspondent().fingerprint, keys.two_uids().fingerprint});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  files.write("notes.txt", "not a key");
  GnupgHome home;  // knows none of them
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), files.path().c_str()), 0);
  Lists lists;
  // An entry from before the call shows that the chosen file is added behind it and does not
  // replace the list.
  ASSERT_EQ(stringlist_add_node(lists.keyring, "/earlier/keyring.gpg"), 0);
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return select_pubkey_file(h, nullptr, lists.keyring, lists.recipients); },
                           {[&](ModalWindow &w) {
                             EXPECT_EQ(w.title(), "Select Public Key File");
                             EXPECT_EQ(qobject_cast<QFileDialog *>(w.dialog())->directory().absolutePath().toStdString(),
                                       files.path());
                             EXPECT_EQ(w.text("fileTypeCombo"), "gpg key(*.gpg)");
                             // Once the key file is listed, a missing notes.txt is the work of the
                             // filter and not of a list still being filled.
                             ASSERT_TRUE(w.wait_for([&] { return shows_file(w, "three keys.gpg"); }));
                             EXPECT_FALSE(shows_file(w, "notes.txt"));
                             // A file that does not exist is not taken.
                             w.type("fileNameEdit", "missing.gpg");
                             w.key(Qt::Key_Return);
                             EXPECT_TRUE(w.shown());
                             EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                                                          "missing.gpg\nファイルが見つかりません。\n"
                                                          "ファイル名を確認してから再実行してください。"});
                             w.type("fileNameEdit", "three keys.gpg");
                             // The completion list of the name field, closed as a user does.
                             if (QWidget *popup = QApplication::activePopupWidget())
                               QTest::keyClick(popup, Qt::Key_Escape);
                             // Escape went to the completion list and closed only that: the dialog
                             // is still open with the whole name in the field, and the Return that
                             // follows accepts it.
                             EXPECT_EQ(w.text("fileNameEdit"), "three keys.gpg");
                             w.key(Qt::Key_Return);
                           }});
  EXPECT_EQ(run.hr, 0);
  // The earlier keyring does not exist; gpg lists the keys of the new one.
  EXPECT_EQ(Lists::items(lists.keyring),
            (std::vector<std::string>{"/earlier/keyring.gpg", files.file("three keys.gpg")}));
  // Both sides are sorted because the order in which gpg lists the keys is not part of the check.
  // Duplicates would still show: the two_uids key is wanted once.
  std::vector<std::string> got = Lists::items(lists.recipients);
  std::sort(got.begin(), got.end());
  std::vector<std::string> want{keys.own().fingerprint, keys.correspondent().fingerprint,
                                keys.two_uids().fingerprint};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  zelkorw_release(&h);
}

// gpg cannot read an armoured file as a keyring: a key file named .gpg
// that holds armour gives no recipient at all, never a recipient of the
// keyrings the caller had, so a flow can tell that nobody was chosen.
TEST_F(FileDialogsTest, ArmouredKeyFileNamedGpgGivesNoRecipient) {
  const FixtureKeys &keys = FixtureKeys::get();
  TempDir files;
  {
    GnupgHome maker;
    maker.import_public(Key::correspondent);
    auto r = maker.gpg({"--armor", "--output", files.file("armoured.gpg"), "--export",
                        keys.correspondent().fingerprint});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // rfind with start position 0 can match only at the very beginning, so this tests that the file
  // starts with the armour header and that the case is really set up.
  ASSERT_EQ(zk::test::read_file(files.file("armoured.gpg")).rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);
  GnupgHome home;
  home.import_public(Key::own);  // in the home's own keyring, not in the file
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), files.path().c_str()), 0);
  Lists lists;
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return select_pubkey_file(h, nullptr, lists.keyring, lists.recipients); },
                           {[&](ModalWindow &w) {
                             ASSERT_TRUE(w.wait_for([&] { return shows_file(w, "armoured.gpg"); }));
                             w.type("fileNameEdit", "armoured.gpg");
                             if (QWidget *popup = QApplication::activePopupWidget())
                               QTest::keyClick(popup, Qt::Key_Escape);
                             w.key(Qt::Key_Return);
                           }});
  // The call succeeds and the file joins the keyring list although it gave no recipient. The
  // result code alone does not tell that somebody was chosen; a caller has to look at the
  // recipients list.
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(Lists::items(lists.keyring), std::vector<std::string>{files.file("armoured.gpg")});
  EXPECT_TRUE(Lists::items(lists.recipients).empty());
  zelkorw_release(&h);
}

TEST_F(FileDialogsTest, PublicKeyFileCancelledOrWithoutRecipientsList) {
  const FixtureKeys &keys = FixtureKeys::get();
  TempDir files;
  {
    GnupgHome maker;
    maker.import_public(Key::correspondent);
    auto r = maker.gpg({"--output", files.file("one.gpg"), "--export", keys.correspondent().fingerprint});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  GnupgHome home;
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), files.path().c_str()), 0);
  Lists lists;
  ModalRun cancelled = run_modal([&] { return select_pubkey_file(h, nullptr, lists.keyring, lists.recipients); },
                                 {[&](ModalWindow &w) { w.key(Qt::Key_Escape); }});
  EXPECT_EQ(cancelled.hr, ZK_E_CANCELLED);
  // A cancelled dialog leaves both lists as they were, here empty, so a caller need not undo
  // anything.
  EXPECT_EQ(stringlist_get_len(lists.keyring), 0);
  EXPECT_EQ(stringlist_get_len(lists.recipients), 0);

  // The recipients list may be null, and the file is then only added to the keyrings. The handle
  // and the keyring list are required, as the two refused calls at the end show.
  ModalRun chosen = run_modal([&] { return select_pubkey_file(h, nullptr, lists.keyring, nullptr); },
                              {[&](ModalWindow &w) {
                                w.type("fileNameEdit", "one.gpg");
                                w.key(Qt::Key_Return);
                              }});
  EXPECT_EQ(chosen.hr, 0);
  EXPECT_EQ(Lists::items(lists.keyring), std::vector<std::string>{files.file("one.gpg")});
  EXPECT_EQ(select_pubkey_file(nullptr, nullptr, lists.keyring, nullptr), ZK_E_INVALIDARG);
  EXPECT_EQ(select_pubkey_file(h, nullptr, nullptr, nullptr), ZK_E_INVALIDARG);
  zelkorw_release(&h);
}

// ---- the drop ---------------------------------------------------------------------

struct DropResult {
  // 1 is neither the 0 of success nor one of the error codes expected here, so a result that was
  // never filled in fails the comparison.
  HRESULT hr = 1;
  std::string base;
  std::vector<std::string> items;
  // Tells a missing list from an empty one, which base and items alone could not, since both leave
  // them empty.
  bool listed = false;
};

// The drop stays with the caller, who may use it again and must release it. Only the list made
// here is released, after base and items have been copied.
DropResult list_up(const zelkorw_drop *drop) {
  DropResult r;
  target_filelist *list = nullptr;
  r.hr = zelkorw_listupFilesFromDrop(drop, &list);
  if (list) {
    r.listed = true;
    r.base = target_filelist_get_basedir(list);
    r.items = Lists::items(target_filelist_get_files(list));
    target_filelist_release(&list);
  }
  return r;
}

// Builds the drop from plain paths, hands it to the overload above and releases it. The paths need
// not exist on disk, as most of the table below shows.
DropResult list_up(const std::vector<std::string> &paths) {
  zelkorw_drop *drop = nullptr;
  EXPECT_EQ(zelkorw_drop_create(&drop), 0);
  for (const std::string &p : paths) EXPECT_EQ(zelkorw_drop_add_path(drop, p.c_str()), 0);
  DropResult r = list_up(drop);
  zelkorw_drop_release(&drop);
  return r;
}

TEST_F(FileDialogsTest, DropGivesTheFirstItemsFolderAndNamesBelowIt) {
  const std::string long_name(MAX_PATH - 4, 'n');  // "/a/" + name: MAX_PATH - 1 bytes, fits
  TempDir links;
  // A link whose target does not exist. What ".." means after it cannot be found out, so such a
  // path is refused and not shortened as text.
  const std::string dangling = links.file("dangling");
  ASSERT_EQ(::symlink("/nonexistent-corvella-target/q", dangling.c_str()), 0);
  // The folder of the first item is the base, and each later item must lie below it. With base
  // "/a/b", "/a/bc/y" shares the first four characters but has no slash after them, so it is
  // refused. The length is checked before cleaning: 300 extra slashes would shrink to "/a/x", yet
  // the path is too long as it came. One bad item fails the whole drop.
  struct Case {
    const char *what;
    std::vector<std::string> paths;
    HRESULT hr;
    std::string base;
    std::vector<std::string> items;
  } cases[] = {
      {"several files", {"/a/b/x", "/a/b/y z", "/a/b/名前.txt"}, 0, "/a/b", {"x", "y z", "名前.txt"}},
      {"a folder URL ending in /", {"/a/b/folder/", "/a/b/file"}, 0, "/a/b", {"folder", "file"}},
      {"paths cleaned", {"/a//b/./x", "/a/b/c/../y"}, 0, "/a/b", {"x", "y"}},
      {"an item under /", {"/x", "/y/"}, 0, "/", {"x", "y"}},
      {"the first item deeper than the next", {"/a/b/x", "/a/y"}, ZK_E_INVALID_DATA, "", {}},
      {"two prefixes: /a/bc is not in /a/b", {"/a/b/x", "/a/bc/y"}, ZK_E_INVALID_DATA, "", {}},
      {"the base folder itself", {"/a/b/x", "/a/b"}, ZK_E_INVALID_DATA, "", {}},
      {"the root itself", {"/"}, ZK_E_INVALID_DATA, "", {}},
      {"a relative path", {"a/b"}, ZK_E_INVALID_DATA, "", {}},
      {"a .. left after a link that leads nowhere", {dangling + "/../x"}, ZK_E_INVALID_DATA, "", {}},
      {"the parent of / is /", {"/../x"}, 0, "/", {"x"}},
      {"no paths", {}, ZK_E_INVALID_DATA, "", {}},
      {"a path that just fits", {"/a/" + long_name}, 0, "/a", {long_name}},
      {"a path longer than the buffer", {"/a/x", "/a/" + long_name + "n"},
       ZK_HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "", {}},
      {"too long before cleaning", {"/a/" + std::string(300, '/') + "x"},
       ZK_HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "", {}},
  };
  for (const Case &c : cases) {
    DropResult r = list_up(c.paths);
    EXPECT_EQ(r.hr, c.hr) << c.what;
    // A list exists exactly when the call succeeded, so a failed drop never hands back the part
    // read so far.
    EXPECT_EQ(r.listed, c.hr == 0) << c.what;
    EXPECT_EQ(r.base, c.base) << c.what;
    EXPECT_EQ(r.items, c.items) << c.what;
  }
}

TEST_F(FileDialogsTest, DropOfAQtDropTakesLocalFileUrlsOnly) {
  TempDir dir;
  QMimeData mime;
  // Three of the five are local files. The sftp URL carries a path that looks local, so it shows
  // that the scheme decides and not the path.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("one.txt"))),
                QUrl(QStringLiteral("https://example.com/two.txt")),
                QUrl::fromLocalFile(QString::fromStdString(dir.path() + "/sub folder/")),
                QUrl(QStringLiteral("sftp://host") + QString::fromStdString(dir.file("three.txt"))),
                QUrl::fromLocalFile(QString::fromStdString(dir.file("ファイル.txt")))});
  zelkorw_drop *drop = nullptr;
  ASSERT_EQ(zelkorw_drop_from_mime(&mime, &drop), 0);
  // As with DragQueryFile on Windows, the index 0xFFFFFFFF asks for the number of files, and no
  // buffer is needed for that.
  ASSERT_EQ(zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 3u);
  char small[8];
  EXPECT_EQ(zelkorw_DragQueryFile(drop, 0, small, sizeof small), 0u);  // never cut
  EXPECT_STREQ(small, "");
  char buffer[MAX_PATH];
  // The return value is the length without the closing NUL, so a caller's buffer needs one byte
  // more than this.
  EXPECT_EQ(zelkorw_DragQueryFile(drop, 0, buffer, sizeof buffer), dir.file("one.txt").size());
  EXPECT_EQ(std::string(buffer), dir.file("one.txt"));
  // The valid indexes are 0 to 2. An index past the end gives 0, the same value as a buffer that
  // is too small.
  EXPECT_EQ(zelkorw_DragQueryFile(drop, 3, buffer, sizeof buffer), 0u);
  DropResult r = list_up(drop);
  EXPECT_EQ(r.hr, 0);
  EXPECT_EQ(r.base, dir.path());
  EXPECT_EQ(r.items, (std::vector<std::string>{"one.txt", "sub folder", "ファイル.txt"}));
  zelkorw_drop_release(&drop);
  // Releasing also sets the pointer to null, so the same variable can take the next drop.
  EXPECT_EQ(drop, nullptr);

  // A drop without local files is still created without an error, only empty. The failure comes
  // when its files are listed.
  QMimeData remote_only;
  remote_only.setUrls({QUrl(QStringLiteral("https://example.com/x"))});
  ASSERT_EQ(zelkorw_drop_from_mime(&remote_only, &drop), 0);
  EXPECT_EQ(list_up(drop).hr, ZK_E_INVALID_DATA);
  zelkorw_drop_release(&drop);
}

// A path as a file URL's path: every byte but letters, digits, "/" and
// "-._~" written %XX.
std::string url_path(const std::string &path) {
  std::string out;
  // Room for "%", two hex digits and the NUL. The bytes are read as unsigned char: a negative char
  // would be widened to an int such as FFFFFFE9 and the escape would be cut to "%FF" instead of
  // "%E9".
  char buf[4];
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

bool exists_at(const std::string &path) {
  struct stat st {};
  // lstat looks at the entry itself and does not follow it, so a link counts as present even if
  // its target is gone.
  return ::lstat(path.c_str(), &st) == 0;
}

// A drop names its files byte for byte: a Latin-1 name (not UTF-8) and a
// name holding the noncharacter U+FFFE arrive as the bytes the URL's
// escapes give, and "link/.." goes to the parent of the link's target, as
// the kernel would open it, never to the folder the link stands in.
TEST_F(FileDialogsTest, DropNamesArriveByteForByteAndDotDotAfterALinkIsTheKernels) {
  TempDir dir;
  const std::string latin1 = "caf\xE9 \xC4.txt", nonchar = "\xEF\xBF\xBE.gpg";
  dir.write(latin1, "latin-1");
  dir.write(nonchar, "noncharacter");
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("real/deep").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  dir.write("real/t.gpg", "the kernel's file");
  dir.write("sub/t.gpg", "the file a textual fold would name");
  // The target is read from the folder of the link, so sub/link leads to real/deep and
  // "sub/link/../t.gpg" is real/t.gpg. Dropping "link/.." as text would give sub/t.gpg, which
  // exists too, so a wrong answer would not show as a missing file.
  ASSERT_EQ(::symlink("../real/deep", dir.file("sub/link").c_str()), 0);
  struct Row {
    const char *what;
    std::string uri_list;
    // The drop keeps the path as it came, ".." included; only the listing resolves it. That is why
    // this and base differ in the row with the link.
    std::vector<std::string> dropped;  // DragQueryFile's paths
    std::string base;                  // the listing's folder
    std::vector<std::string> items;
  };
  const std::string u = url_path(dir.path());
  // The lines end in CRLF or in a bare newline, and both are read. An empty host and "localhost"
  // count as this machine, any other host does not. A "%00" would put a NUL into the path, and
  // everything after it would be lost in a C string, so that entry is left out.
  const std::vector<Row> rows = {
      {"Latin-1 and U+FFFE names",
       "file://" + u + "/" + url_path(latin1) + "\r\nfile://localhost" + u + "/" + url_path(nonchar) + "\r\n",
       {dir.file(latin1), dir.file(nonchar)}, dir.path(), {latin1, nonchar}},
      {"a link followed by ..", "file://" + u + "/sub/link/../t.gpg\n", {dir.file("sub/link/../t.gpg")},
       dir.file("real"), {"t.gpg"}},
      {"comments, other schemes, other hosts and a NUL are left out",
       "# a comment\r\nhttps://example.invalid/x.gpg\r\nfile://elsewhere" + u + "/x\r\nfile://" + u +
           "/nul%00\r\nfile://" + u + "/" + url_path(latin1) + "\r\n",
       {dir.file(latin1)}, dir.path(), {latin1}},
  };
  for (const Row &row : rows) {
    QMimeData mime;
    // The raw list is set in place of setUrls(), so the escapes reach the code just as they are
    // written here, without a QUrl in the test that could change bytes that are not UTF-8.
    mime.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(row.uri_list));
    zelkorw_drop *drop = nullptr;
    ASSERT_EQ(zelkorw_drop_from_mime(&mime, &drop), 0) << row.what;
    std::vector<std::string> dropped;
    const uint32_t n = zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    for (uint32_t i = 0; i < n; ++i) {
      char buffer[MAX_PATH];
      zelkorw_DragQueryFile(drop, i, buffer, sizeof buffer);
      dropped.emplace_back(buffer);
    }
    EXPECT_EQ(dropped, row.dropped) << row.what;
    DropResult r = list_up(drop);
    EXPECT_EQ(r.hr, 0) << row.what;
    EXPECT_EQ(r.base, row.base) << row.what;
    EXPECT_EQ(r.items, row.items) << row.what;
    // Base and item joined must name something on disk. A byte changed on the way, or a ".."
    // resolved to the wrong folder, would lead to a name that may not be there.
    for (const std::string &item : r.items) EXPECT_TRUE(exists_at(r.base + "/" + item)) << row.what << ": " << item;
    zelkorw_drop_release(&drop);
  }
}

// The second item lies outside "/a/b", the folder of the first, so the listing fails. The list
// pointer must then be null and not still hold the list for "/old" that was there before.
TEST_F(FileDialogsTest, DropListReleasesAnEarlierListAndGivesNoneOnFailure) {
  zelkorw_drop *drop = nullptr;
  ASSERT_EQ(zelkorw_drop_create(&drop), 0);
  // A pointer that already holds a drop is refused, so the first one is not overwritten and lost.
  // It stays usable, as the paths added next show.
  EXPECT_EQ(zelkorw_drop_create(&drop), ZK_E_INVALID_FUNCTION);
  ASSERT_EQ(zelkorw_drop_add_path(drop, "/a/b/x"), 0);
  ASSERT_EQ(zelkorw_drop_add_path(drop, "/c/y"), 0);
  target_filelist *list = nullptr;
  ASSERT_EQ(target_filelist_create(&list, "/old"), 0);
  EXPECT_EQ(zelkorw_listupFilesFromDrop(drop, &list), ZK_E_INVALID_DATA);
  EXPECT_EQ(list, nullptr);
  // A null drop gives the same code as a drop without files, whereas a null place for the result
  // counts as a bad argument.
  EXPECT_EQ(zelkorw_listupFilesFromDrop(nullptr, &list), ZK_E_INVALID_DATA);
  EXPECT_EQ(zelkorw_listupFilesFromDrop(drop, nullptr), ZK_E_INVALIDARG);
  zelkorw_drop_release(&drop);
}

}  // namespace

#include "support/qt_main.h"

// Qt widgets need a QApplication to exist before them, which the stock main of gtest does not
// create, so this program brings its own.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
