// The sign, verify and armour flows driven as a user would, offscreen,
// with real gpg 2.2 and 1.4: the file dialogs with their proposals, the
// progress window's closing lines, and every output checked again with
// gpg.  A signature file that holds a signed message (clear-signed or
// not) instead of a detached signature never gives "Signature Verified".
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/op_helpers.h"
#include "support/program_formats.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::read_file;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::TempDir;

// The main program's rows of a detached signature.
const format_entry *const kSignTable = zk::test::main_signature_formats();

// The armour test compares this text byte for byte after a round trip through gpg, so the final
// newline counts.
constexpr char kReport[] = "the quarterly report\n";

// Puts path into a file dialog's name field in one piece and presses its
// accept button.
void accept_file(ModalWindow &w, const std::string &path) {
  // The cast gives null for a dialog of another kind. An ASSERT here leaves only this helper, so
  // the step that called it goes on and the failure shows in the test result.
  auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
  ASSERT_NE(dialog, nullptr) << w.describe();
  auto *edit = w.find<QLineEdit>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // A file in the folder shown is named as a user types it there.
  QString name = QString::fromStdString(path);
  // With the folder /tmp/a shown, /tmp/a/report.pdf.sig is shortened to report.pdf.sig, while
  // /tmp/a/sub/x.sig and /tmp/b/x.sig stay whole. The added slash keeps /tmp/ab/x.sig from
  // matching as well.
  const QString shown = dialog->directory().absolutePath() + u'/';
  if (name.startsWith(shown) && !name.mid(shown.size()).contains(u'/')) name = name.mid(shown.size());
  // Typing into the focused field drops the selection the proposal made
  // in the list; offscreen the field never has the focus, so it is
  // dropped here.
  if (auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
    if (list->selectionModel()) list->selectionModel()->clearSelection();
  // Selecting everything first makes the insert replace the proposed name instead of adding to it.
  edit->selectAll();
  edit->insert(name);
  // A completion list left open could get in the way of the click on the button.
  if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
  auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  ASSERT_NE(box, nullptr);
  // The signing dialog saves and the signature choice opens, so the button to press follows from
  // the dialog's mode. The box returns null when it has no such button.
  QPushButton *accept = box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                     : QDialogButtonBox::Open);
  ASSERT_NE(accept, nullptr);
  // The dialog enables its button once it has looked at the name.
  ASSERT_TRUE(w.wait_for([&] { return accept->isEnabled(); }, std::chrono::seconds(10)));
  // A click on a disabled button does nothing and would leave the dialog open, hence the wait
  // above.
  QTest::mouseClick(accept, Qt::LeftButton);
}

// True once the dialog's file list shows name.
bool shows_file(ModalWindow &w, const std::string &name) {
  // A missing view or model counts as "not there yet", so this can be polled in wait_for while the
  // dialog is still filling its list.
  auto *view = w.find<QAbstractItemView>("listView");
  if (!view || !view->model()) return false;
  // The file model is a tree; the rows of the folder on show lie under the view's root index, not
  // at the top of the model.
  QModelIndex root = view->rootIndex();
  for (int i = 0; i < view->model()->rowCount(root); ++i)
    if (view->model()->index(i, 0, root).data().toString().toStdString() == name) return true;
  return false;
}

// Gives an empty string when the window is no file dialog, which then fails the comparison with
// the expected folder.
std::string folder_of(ModalWindow &w) {
  auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
  return dialog ? dialog->directory().absolutePath().toStdString() : "";
}

// The filters come back in the order of the combo box, so an index in this list is also the number
// to pass to choose for "fileTypeCombo".
std::vector<std::string> types_of(ModalWindow &w) {
  std::vector<std::string> out;
  if (auto *combo = w.find<QComboBox>("fileTypeCombo"))
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
  return out;
}

// Each test runs once per gpg generation, with a fresh key home and a fresh folder holding
// report.pdf. The home has only the own secret key to begin with, so a signature by another key
// can't be checked without help.
class SignFlowsTest : public ::testing::TestWithParam<Gpg> {
 protected:
  SignFlowsTest() : home_(GetParam()) {}
  void SetUp() override {
    home_.import_secret(Key::own);
    // A fatal failure inside a called function doesn't stop its caller; the wrapper ends SetUp
    // when the engine fails to open.
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h_, home_));
    report_ = dir_.write("report.pdf", kReport);
  }
  void TearDown() override {
    // The engine goes first, while the home and its agent that it was opened on are still there.
    zelkorw_release(&h_);
    home_.kill_agent();
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  TempDir dir_{"zk-signflow-"};
  std::string report_;
  zelkorw_handle *h_ = nullptr;
};

// ---- signing ---------------------------------------------------------------------

// report.pdf proposes report.pdf.sig beside it; the plain row writes a
// binary detached signature, the armoured row an armoured one; gpg
// verifies both against the file.
TEST_P(SignFlowsTest, SignProposesTheSigBesideTheFileAndTheRowChoosesTheArmour) {
  struct Case {
    // Row in kSignTable, and also the index of the matching entry in the file type box.
    int row;
    std::string typed;  // in the input's folder
    std::string written;
    bool armoured;
  } cases[] = {{0, "report.pdf.sig", "report.pdf.sig", false}, {1, "report.pdf", "report.pdf.asc", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.written);
    MessageBoxes boxes;
    std::string proposed, folder;
    // The call blocks in its dialogs while the steps handle them in turn: first the file dialog,
    // then the progress window, whose text ends up in run.log.
    ModalRun run = run_modal([&] { return zelkorw_zgpsign(h_, nullptr, report_.c_str(), nullptr, nullptr, nullptr,
                                                          kSignTable); },
                             {[&](ModalWindow &w) {
                                proposed = w.text("fileNameEdit");
                                folder = folder_of(w);
                                // Row 0 is left untouched, which also checks that it is the one
                                // preselected. With row 1, the typed "report.pdf" gains the row's
                                // extension and becomes report.pdf.asc, so the input itself is not
                                // overwritten.
                                if (c.row > 0) w.choose("fileTypeCombo", c.row);
                                accept_file(w, dir_.file(c.typed));
                              },
                              zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(proposed, "report.pdf.sig");
    EXPECT_EQ(folder, dir_.path());
    EXPECT_EQ(run.log.find("Signature File Created\n") != std::string::npos, true) << run.log;
    const std::string sig = dir_.file(c.written);
    ASSERT_TRUE(zk::test::file_exists(sig));
    // rfind with position 0 only looks at the start of the file, so this is a prefix test: true
    // for the armoured file, false for the binary one.
    EXPECT_EQ(read_file(sig).rfind("-----BEGIN PGP SIGNATURE-----", 0) == 0, c.armoured);
    // The status lines go to standard output, where VALIDSIG with the fingerprint shows which key
    // signed, not just that gpg was content.
    auto r = home_.gpg({"--status-fd", "1", "--verify", sig, report_});
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_NE(r.out.find("[GNUPG:] VALIDSIG " + keys_.own().fingerprint), std::string::npos) << r.out;
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// ---- verifying -------------------------------------------------------------------

// Only a detached signature of the very file is verified.  A clear-signed
// or inline-signed file chosen as the signature (of the file itself or of
// another) is refused by gpg ("not a detached signature"), and the window
// ends with the failure line.
TEST_P(SignFlowsTest, OnlyADetachedSignatureOfTheFileIsVerified) {
  const std::string other = dir_.write("other.txt", "something else\n");
  // Runs gpg with the given mode on one file and returns the path of the result. It uses EXPECT
  // because ASSERT can't be used in a lambda that returns a value.
  auto make = [&](const std::vector<std::string> &how, const std::string &of, const std::string &name) {
    std::vector<std::string> args{"--yes", "--output", dir_.file(name)};
    args.insert(args.end(), how.begin(), how.end());
    args.push_back(of);
    auto r = home_.gpg(args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return dir_.file(name);
  };
  struct Case {
    const char *what;
    std::string sig;
    bool verified;
  } cases[] = {
      {"detached signature of the file", make({"--detach-sign"}, report_, "report.pdf.sig"), true},
      {"armoured detached signature of the file", make({"--armor", "--detach-sign"}, report_, "report.asc"), true},
      {"detached signature of another file", make({"--detach-sign"}, other, "other.sig"), false},
      {"clear-signed file itself", make({"--clearsign"}, report_, "report.clear.txt"), false},
      {"clear-signed other file", make({"--clearsign"}, other, "other.clear.txt"), false},
      {"inline-signed file itself", make({"--sign"}, report_, "report.signed"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes boxes;
    std::string proposed, folder;
    std::vector<std::string> types;
    ModalRun run = run_modal([&] { return zelkorw_zgpverify(h_, nullptr, report_.c_str(), nullptr, nullptr, 0); },
                             {[&](ModalWindow &w) {
                                EXPECT_EQ(w.title(), "Select sign file");
                                proposed = w.text("fileNameEdit");
                                folder = folder_of(w);
                                types = types_of(w);
                                // The other files are shown under "All Files".
                                if (!zk::test::ends_with(c.sig, ".sig")) {
                                  // Index 2 is "All Files(*.*)", as the check of the types below
                                  // confirms. Names ending in .sig, such as other.sig, are already
                                  // covered by the first filter.
                                  w.choose("fileTypeCombo", 2);
                                  const std::string name = c.sig.substr(c.sig.rfind('/') + 1);
                                  // The list is refilled some time after the filter changes, so
                                  // the name is entered only once the file is visible.
                                  ASSERT_TRUE(w.wait_for([&] { return shows_file(w, name); }));
                                }
                                accept_file(w, c.sig);
                              },
                              zk::test::press_ok_when_done()});
    // The call returns 0 for a refused signature too; only the closing line of the log tells the
    // two outcomes apart.
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(proposed, "report.pdf.sig");
    EXPECT_EQ(folder, dir_.path());
    EXPECT_EQ(types, (std::vector<std::string>{"sig(*.sig)", "ascii armored(*.txt;*.asc)", "All Files(*.*)"}));
    EXPECT_TRUE(zk::test::ends_with(run.log, c.verified ? "Signature Verified\n" : "Verify Process Failed\n"))
        << run.log;
    // The success line must not appear anywhere in the log, not merely be missing from its end.
    if (!c.verified) {
      EXPECT_EQ(run.log.find("Signature Verified"), std::string::npos) << run.log;
    }
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// With the ask-key-file flag the chosen key file is one more keyring: a
// signer the home does not know is verified with it, and not without.
TEST_P(SignFlowsTest, VerifyReadsTheChosenKeyFileAsAKeyring) {
  // A folder apart from dir_, so that the check of the key dialog's folder can tell the two from
  // each other.
  TempDir keydir("zk-signflow-keys-");
  const std::string sig = dir_.file("report.pdf.sig");
  {
    // The correspondent's keys live only in this short-lived home. What outlasts the block is the
    // signature and the exported public key, which home_ never imports.
    GnupgHome signer(GetParam());
    signer.import_secret(Key::correspondent);
    auto r = signer.gpg({"--yes", "--output", sig, "--detach-sign", report_});
    ASSERT_TRUE(r.ok()) << r.describe();
    r = signer.gpg({"--output", keydir.file("signer.gpg"), "--export", keys_.correspondent().fingerprint});
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  zelkorw_handle *h = nullptr;
  // This test opens its own engine because the key folder is given here; the key file dialog is
  // later expected to start in it.
  ASSERT_EQ(zelkorw_initialize(&h, home_.program().c_str(), home_.path().c_str(), keydir.path().c_str()), 0);
  MessageBoxes boxes;
  // With the last argument 0 there are just two windows, the signature choice and the progress
  // window. With 1, below, the key file choice comes between them.
  ModalRun without = run_modal([&] { return zelkorw_zgpverify(h, nullptr, report_.c_str(), nullptr, nullptr, 0); },
                               {[&](ModalWindow &w) { accept_file(w, sig); }, zk::test::press_ok_when_done()});
  EXPECT_TRUE(zk::test::ends_with(without.log, "Verify Process Failed\n")) << without.log;
  std::string folder;
  ModalRun with = run_modal([&] { return zelkorw_zgpverify(h, nullptr, report_.c_str(), nullptr, nullptr, 1); },
                            {[&](ModalWindow &w) { accept_file(w, sig); },
                             [&](ModalWindow &w) {
                               EXPECT_EQ(w.title(), "Select public key for verification");
                               EXPECT_EQ(types_of(w), std::vector<std::string>{"gpg(*.gpg)"});
                               folder = folder_of(w);
                               accept_file(w, keydir.file("signer.gpg"));
                             },
                             zk::test::press_ok_when_done()});
  zelkorw_release(&h);
  EXPECT_EQ(with.hr, 0);
  EXPECT_EQ(folder, keydir.path());
  EXPECT_TRUE(zk::test::ends_with(with.log, "Signature Verified\n")) << with.log;
  EXPECT_EQ(boxes.count(), 0u);
}

// ---- armour ----------------------------------------------------------------------

// Armouring writes gpg's armoured file; dearmouring an armoured key file
// writes the key's binary form.
TEST_P(SignFlowsTest, ArmourBothWays) {
  const std::string armoured_key = dir_.file("key.asc");
  const std::string binary_key = dir_.file("key.bin");
  // The same key is exported twice, armoured and binary, so that the second file can serve as the
  // exact expected result of dearmouring the first.
  ASSERT_TRUE(home_.gpg({"--armor", "--output", armoured_key, "--export", keys_.own().fingerprint}).ok());
  ASSERT_TRUE(home_.gpg({"--output", binary_key, "--export", keys_.own().fingerprint}).ok());
  struct Case {
    int enarmor;
    // The title belongs to the dialog for the output file. The typed name has no extension:
    // "report" is written as report.asc and "key" as key.gpg.
    std::string input, title, typed, written, closing;
  } cases[] = {
      {1, report_, "Select an ascii-armored file", "report", "report.asc", "Ascii Armored\n"},
      {0, armoured_key, "Select a binary gpg file", "key", "key.gpg", "Ascii DeArmored\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    MessageBoxes boxes;
    ModalRun run = run_modal([&] { return zelkorw_zgparmor(h_, nullptr, c.input.c_str(), c.enarmor); },
                             {[&](ModalWindow &w) {
                                EXPECT_EQ(w.title(), c.title);
                                // Unlike signing, this flow proposes no name.
                                EXPECT_EQ(w.text("fileNameEdit"), "");
                                accept_file(w, dir_.file(c.typed));
                              },
                              zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_TRUE(zk::test::ends_with(run.log, c.closing)) << run.log;
    const std::string out = dir_.file(c.written);
    ASSERT_TRUE(zk::test::file_exists(out));
    if (c.enarmor) {
      // gpg's generic armour doesn't look at what it wraps, so the header says "ARMORED FILE" even
      // for plain text.
      EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP ARMORED FILE-----", 0), 0u);
      const std::string back = dir_.file("report.back");
      // Taking the armour off with gpg itself shows that the contents survived, not just that the
      // header looks right.
      ASSERT_TRUE(home_.gpg({"--yes", "--output", back, "--dearmor", out}).ok());
      EXPECT_EQ(read_file(back), kReport);
    } else {
      EXPECT_EQ(read_file(out), read_file(binary_key));
    }
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// ---- ending quietly --------------------------------------------------------------

// Every dialog cancelled ends its flow with 0 and runs nothing.
TEST_P(SignFlowsTest, CancelledDialogsEndQuietly) {
  auto escape = [](ModalWindow &w) { w.key(Qt::Key_Escape); };
  // Not a real signature, but it has to exist for the dialog to accept it. The flow is cancelled
  // at the next dialog, before the contents matter.
  const std::string sig = dir_.write("report.pdf.sig", "whatever");
  struct Case {
    const char *what;
    std::function<HRESULT()> call;
    // One step per dialog expected. Both verify cases ask for a key file: the first is cancelled
    // at the signature choice, the second gets past it and is cancelled at the key choice.
    std::vector<Step> steps;
  } cases[] = {
      {"sign", [&] { return zelkorw_zgpsign(h_, nullptr, report_.c_str(), nullptr, nullptr, nullptr, kSignTable); },
       {escape}},
      {"verify", [&] { return zelkorw_zgpverify(h_, nullptr, report_.c_str(), nullptr, nullptr, 1); }, {escape}},
      {"verify key file",
       [&] { return zelkorw_zgpverify(h_, nullptr, report_.c_str(), nullptr, nullptr, 1); },
       {[&](ModalWindow &w) { accept_file(w, sig); }, escape}},
      {"armour", [&] { return zelkorw_zgparmor(h_, nullptr, report_.c_str(), 1); }, {escape}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes boxes;
    ModalRun run = run_modal(c.call, c.steps);
    EXPECT_EQ(run.hr, 0);
    // An empty log shows that no operation got as far as reporting anything.
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// The names give tests such as Dialects/SignFlowsTest.ArmourBothWays/gpg2. They must be unique,
// and anything other than v2 is called gpg1, so a third value needs its own name here.
INSTANTIATE_TEST_SUITE_P(Dialects, SignFlowsTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const ::testing::TestParamInfo<Gpg> &info) {
                           return std::string(info.param == Gpg::v2 ? "gpg2" : "gpg1");
                         });

}  // namespace

#include "support/qt_main.h"

// Widgets need a running Qt application, so the tests start through the Qt helper instead of the
// stock main of the test library.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
