// Corvella's verbs and drops carried through the real flows, in-process:
// the save dialog, the passphrase boxes and the progress window driven as
// a user would, real gpg and bsdtar underneath, and every output opened
// again with gpg to prove what it holds.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Corvella/main_window.h"
#include "corvella/window_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/tools.h"

using namespace zk::test;
using corvella::MainWindow;

namespace {

const std::string kPass = "flows-pass-8";

// What gpg makes of an encrypted file: its stored name and plaintext.
struct Opened {
  // Mirrors the outcome of the gpg run. The other fields are filled whether or not it succeeded,
  // so a failed assertion can still print status.
  bool ok = false;
  std::string name, plain, status;
};
Opened open_gpg(const GnupgHome &home, const std::string &file, const std::string &passphrase) {
  // Status lines go to descriptor 2, which leaves standard output holding nothing but the
  // decrypted bytes. That is why plain can be compared or unpacked as it stands.
  auto r = home.gpg({"--status-fd", "2", "--passphrase", passphrase, "--decrypt", file});
  Opened o;
  o.ok = r.ok();
  o.plain = r.out;
  o.status = r.err;
  const std::string tag = "[GNUPG:] PLAINTEXT ";
  if (size_t at = r.err.find(tag); at != std::string::npos) {
    // Cuts from the end of the tag to the end of that line. If no newline follows, the length
    // becomes huge and substr clamps it to the end of the text.
    std::string line = r.err.substr(at + tag.size(), r.err.find('\n', at) - at - tag.size());
    // "<format> <time> <name>"
    size_t second = line.find(' ', line.find(' ') + 1);
    // For "62 1700000000 first.tar" the second space is at 13, so the name is "first.tar". With no
    // space at all, npos + 1 wraps to 0, the second search fails too and the name stays empty.
    o.name = second == std::string::npos ? "" : line.substr(second + 1);
  }
  return o;
}

// The save dialog of the encrypt flow: chooses the symmetric type row and
// saves as path.
Step save_symmetric(const std::string &path) {
  // Captures by value, because the step runs later, when the caller's string may be gone. A failed
  // ASSERT inside leaves only this lambda, so the rest of the step is skipped while the test
  // itself goes on.
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    w.choose("fileTypeCombo", 0);
    // Row 0 is picked by position, so its text is checked as well; a change in the order of the
    // rows shows up here.
    EXPECT_NE(w.text("fileTypeCombo").find("symmetric"), std::string::npos) << w.text("fileTypeCombo");
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // With everything selected, insert replaces the proposed name instead of adding to it.
    edit->insert(QString::fromStdString(path));
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton *save = box->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    // A click on a disabled button is lost, so the step waits up to ten seconds for Save to become
    // enabled.
    ASSERT_TRUE(w.wait_for([&] { return save->isEnabled(); }, std::chrono::seconds(10)));
    QTest::mouseClick(save, Qt::LeftButton);
  };
}

// The passphrase box of a symmetric row (dialog 114): twice the same.
Step new_passphrase(const std::string &pass) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog114") << w.describe();
    w.type("edit1004", pass);
    w.type("edit1006", pass);
    w.press("ok");
  };
}

// The passphrase box of the decrypt flow (dialog 112).
Step passphrase(const std::string &pass) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog112") << w.describe();
    w.type("edit1004", pass);
    w.press("ok");
  };
}

// The save dialog of the decrypt flow: it starts in folder and proposes
// proposed; saves as path.
Step save_in(const std::string &folder, const std::string &proposed, const std::string &path) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
    // Folder and proposal must be checked before the next line types over the name.
    EXPECT_EQ(w.text("fileNameEdit"), proposed);
    w.type("fileNameEdit", path);
    w.key(Qt::Key_Return);
  };
}

// A drop of paths, as the zones' drop object holds it.
struct Drop {
  // Owned by this struct: made in the constructor and released when it goes out of scope. A Drop
  // therefore has to outlive the call that is given its d.
  zelkorw_drop *d = nullptr;
  explicit Drop(const std::vector<std::string> &paths) {
    EXPECT_EQ(zelkorw_drop_create(&d), 0);
    for (const auto &p : paths) EXPECT_EQ(zelkorw_drop_add_path(d, p.c_str()), 0);
  }
  ~Drop() { zelkorw_drop_release(&d); }
};

class FlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = open_window(window_settings(folder_, home_));
    ASSERT_TRUE(window_);
    // Counts the requests so that tests can tell work that ends the program from work that leaves
    // it open.
    QObject::connect(window_.get(), &MainWindow::quit_requested, [this] { ++quits_; });
  }
  // Posts verbs and lets the window run them, with their modal windows,
  // until the queue is idle again.
  HRESULT run_verbs(const std::vector<std::string> &args, bool own) {
    window_->post_verbs(args, data_.path(), own);
    QElapsedTimer t;
    t.start();
    // Lets the posted verbs get under way first; otherwise the loop below could find an idle queue
    // and stop at once.
    settle(50);
    // Both conditions matter: work may be waiting while nothing runs, or running while nothing
    // waits. The loop gives up after 60 seconds, and the result is 0 either way, so callers judge
    // success by the log, the files and quits_.
    while ((window_->queue().busy() || window_->queue().pending() > 0) && t.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle(50);
    return 0;
  }
  std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    // The -A flag lists hidden names too, so a leftover dot file would break an exact comparison.
    auto r = run({"ls", "-A", folder});
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) names.push_back(line);
    return names;
  }
  TempDir folder_{"cv-prog-"};
  TempDir data_{"cv-data-"};
  GnupgHome home_;
  MessageBoxes boxes_;
  // Declared after the folders, the GnuPG home and the message boxes, so it is destroyed before
  // them, while what it was opened with still exists.
  std::unique_ptr<MainWindow> window_;
  int quits_ = 0;
};

TEST_F(FlowsTest, OwnEncryptVerbWithAFolderAndTwoNamesEncryptsBothAndQuits) {
  ASSERT_EQ(::mkdir(data_.file("src").c_str(), 0700), 0);
  data_.write("src/first.txt", "first\n");
  data_.write("src/second name.txt", "second\n");
  // Never named in the verb, so its absence from the tar proves that only the chosen names are
  // packed, not the whole folder.
  data_.write("src/left out.txt", "not chosen\n");
  const std::string out = data_.file("both.gpg");
  // The first argument after -e is the folder and the rest are names inside it. The three steps
  // answer the windows in the order they open.
  ModalRun run = run_modal([&] { return run_verbs({"-e", data_.file("src"), "first.txt", "second name.txt"}, true); },
                           {save_symmetric(out), new_passphrase(kPass), press_ok_when_done()});
  EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
  Opened o = open_gpg(home_, out, kPass);
  ASSERT_TRUE(o.ok) << o.status;
  // The stored name comes from the first chosen file, first.txt, not from the folder src or the
  // output both.gpg. The entries below likewise carry no "src/" prefix.
  EXPECT_EQ(o.name, "first.tar");
  EXPECT_EQ(tar_entries(data_.write("plain.tar", o.plain)),
            (std::vector<std::string>{"first.txt", "second name.txt"}));
  EXPECT_EQ(quits_, 1);
}

TEST_F(FlowsTest, DecryptIntoVerbWritesIntoTheFolderWithoutTheChooser) {
  ASSERT_EQ(::mkdir(data_.file("out").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(data_.file("tree").c_str(), 0700), 0);
  data_.write("tree/a.txt", "tree a\n");
  data_.write("tree/b.txt", "tree b\n");
  auto tar = run({kTar, "-cf", data_.file("tree.tar"), "-C", data_.path(), "tree"});
  ASSERT_TRUE(tar.ok()) << tar.describe();
  const std::string tar_gpg = data_.file("tree.tar.gpg");
  ASSERT_TRUE(home_.gpg({"--passphrase", kPass, "--set-filename", "tree.tar", "-o", tar_gpg, "--symmetric",
                         data_.file("tree.tar")})
                  .ok());
  const std::string note_gpg = data_.file("note.txt.gpg");
  // The plaintext lies in note.in but the stored name is set to note.txt, which is what the save
  // dialog is expected to propose later.
  ASSERT_TRUE(home_.gpg({"--passphrase", kPass, "--set-filename", "note.txt", "-o", note_gpg, "--symmetric",
                         data_.write("note.in", "just a note\n")})
                  .ok());
  const std::string dest = data_.file("out");
  struct Case {
    const char *what;
    std::string input;
    std::vector<Step> steps;
    bool own;
  } cases[] = {
      // A tar is unpacked into the folder: no chooser, no save dialog.
      {"tar, own verb", tar_gpg, {passphrase(kPass), press_ok_when_done()}, true},
      // One file: the save dialog starts in the folder.
      {"one file, handed over", note_gpg,
       {passphrase(kPass), save_in(dest, "note.txt", dest + "/note.txt"), press_ok_when_done()}, false},
  };
  // Both cases share one window, so the count carries over: the own verb raises it to 1, and the
  // handed-over one must leave it at 1.
  int expected_quits = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ModalRun run = run_modal([&] { return run_verbs({"-dh", dest, c.input}, c.own); }, c.steps);
    EXPECT_NE(run.log.find("Completed"), std::string::npos) << run.log;
    if (c.own) ++expected_quits;
    EXPECT_EQ(quits_, expected_quits);
  }
  EXPECT_EQ(read_file(dest + "/tree/a.txt"), "tree a\n");
  EXPECT_EQ(read_file(dest + "/tree/b.txt"), "tree b\n");
  EXPECT_EQ(read_file(dest + "/note.txt"), "just a note\n");
  // The exact list also shows that no intermediate tar is left beside the unpacked tree.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"note.txt", "tree"}));
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

TEST_F(FlowsTest, FolderDroppedOnTheEncryptZoneIsTarEncryptedUnderItsName) {
  ASSERT_EQ(::mkdir(data_.file("album").c_str(), 0700), 0);
  data_.write("album/one.txt", "one\n");
  data_.write("album/two.txt", "two\n");
  const std::string out = data_.file("album.tar.gpg");
  Drop drop({data_.file("album")});
  ModalRun run = run_modal(
      [&] {
        window_->drop_on_encrypt(drop.d);
        return 0;
      },
      {save_symmetric(out), new_passphrase(kPass), press_ok_when_done()});
  EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
  Opened o = open_gpg(home_, out, kPass);
  ASSERT_TRUE(o.ok) << o.status;
  EXPECT_EQ(o.name, "album.tar");
  // Unlike the verb with chosen names, a dropped folder is packed with itself as the top entry, so
  // each path starts with "album/".
  EXPECT_EQ(tar_entries(data_.write("plain.tar", o.plain)),
            (std::vector<std::string>{"album/", "album/one.txt", "album/two.txt"}));
  EXPECT_EQ(quits_, 0);  // a drop never ends the program
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

}  // namespace

// Qt widgets need a QApplication before they are built, which gtest's stock main does not create.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
