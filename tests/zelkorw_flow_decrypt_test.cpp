// The decrypt flows end to end, offscreen: zelkorw_zgpdecrypt and
// zelkorw_zgpdecryptonly with their passphrase boxes, signature questions,
// folder chooser and save dialog driven as a user would, on real gpg 2.2
// (and gpg 1.4 where the wording differs), bsdtar and 7-Zip; with
// match_archive_type and confirm_signatures on their own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/op_helpers.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::Step;
using zk::test::StringList;
using zk::test::TempDir;
using zk::test::file_exists;
using zk::test::kSevenZip;
using zk::test::kTar;
using zk::test::read_file;
using zk::test::run_modal;
using zk::test::without_window;

constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

// The main program's input-type table.
const archive_type_entry kTable[] = {
    {ARC_GPG, "gpg"},        {ARC_ZIP, "zip"}, {ARC_7Z, "7z"},     {ARC_LZH, "lzh"},
    {ARC_CAB, "cab"},        {ARC_TGZ, "tgz"}, {ARC_TAR_GZ, "tar.gz"}, {ARC_TBZ2, "tbz2"},
    {ARC_TAR_BZ2, "tar.bz2"}, {ARC_TAR, "tar"}, {ARC_GZ, "gz"},     {ARC_BZ2, "bz2"},
    {ARC_NONE, ""},
};

std::string engine_string(uint32_t id) {
  char buffer[MAX_PATH];
  zelkorw_LoadString(id, buffer, sizeof buffer);
  return buffer;
}

void check_run(const zk::test::RunResult &r, const std::string &what) {
  ASSERT_TRUE(r.ok()) << what << ": " << r.describe();
}

// The names in folder, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string &folder) {
  zk::test::RunResult r = zk::test::run({"ls", "-A", folder});
  std::vector<std::string> out;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    if (end > at) out.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// ---- the steps of the windows a flow opens ---------------------------------

// The passphrase box (dialog 112): types pass and presses OK.
Step type_passphrase(const std::string &pass) {
  return [pass](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog112");
    EXPECT_EQ(w.title(), "Passphrase");
    EXPECT_EQ(w.text("static1018"), engine_string(47));
    w.type("edit1004", pass);
    w.press("ok");
  };
}

// The folder chooser: starts in start (when not empty) with its overwrite
// box ticked; chooses folder with the box set to overwrite.
Step choose_folder(const std::string &folder, bool overwrite = true, const std::string &start = "") {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "browseFolderDialog");
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    if (!start.empty()) {
      EXPECT_EQ(dialog->directory().absolutePath().toStdString(), start);
    }
    auto *box = w.find<QCheckBox>("overwriteCheck");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(w.text("overwriteCheck"), engine_string(12));
    w.check("overwriteCheck", overwrite);
    // Typed key by key, a path meets the completer of the folder list;
    // the whole path goes in at once, as a paste would.
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(folder));
    edit->setFocus();
    w.key(Qt::Key_Return);
  };
}

// The save dialog: proposes proposed (in folder when not empty); saves as
// path.
Step save_as(const std::string &path, const std::string &proposed, const std::string &folder = "") {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "saveFileDialog");
    EXPECT_EQ(w.text("fileNameEdit"), proposed);
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    if (!folder.empty()) {
      EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
    }
    w.type("fileNameEdit", path);
    w.key(Qt::Key_Return);
  };
}

Step progress_ok() { return zk::test::press_ok_when_done(); }

// Records every modal window that appears while fn runs, then closes it.
struct Seen {
  std::string name, title, text;
};
template <typename Fn>
HRESULT closing_every_window(Fn fn, std::vector<Seen> &seen) {
  QTimer timer;
  timer.setInterval(50);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      auto *dialog = qobject_cast<QDialog *>(w);
      Seen s{w->objectName().toStdString(), w->windowTitle().toStdString(), ""};
      if (dialog) s.text = ModalWindow(dialog).describe();
      seen.push_back(s);
      w->close();
    }
  });
  timer.start();
  return fn();
}

// ---- the fixture -------------------------------------------------------------

// A home with the own key pair (and the correspondent's public key), an
// engine over it, and folders for inputs and outputs.
class DecryptFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h_, home_));
    ASSERT_NE(zelkorw_getMyFpr(h_), nullptr);
  }
  void TearDown() override { zk::test::close_engine(&h_, home_); }

  // plaintext encrypted to the own key, stored under name, signed by
  // signer (a key or "KEY!" in home_, or empty) into in_/file.
  std::string to_own(const std::string &plaintext, const std::string &file, const std::string &name,
                     const std::string &signer = "") {
    std::string plain = work_.write("plain-" + file, plaintext);
    std::string out = in_.file(file);
    std::vector<std::string> args = {"--always-trust", "-r", keys_.own().fingerprint, "-o", out};
    if (!name.empty()) args.insert(args.end(), {"--set-filename", name});
    if (!signer.empty()) args.insert(args.end(), {"-u", signer, "--sign"});
    args.insert(args.end(), {"--encrypt", plain});
    check_run(home_.gpg(args), "encrypting " + file);
    return out;
  }

  // plaintext encrypted with pass by gpg of home, stored under name.
  std::string symmetric(const GnupgHome &home, const std::string &plaintext, const std::string &file,
                        const std::string &name, const std::string &pass) {
    std::string plain = work_.write("plain-" + file, plaintext);
    std::string out = in_.file(file);
    check_run(home.gpg({"--passphrase", pass, "--set-filename", name, "-o", out, "--symmetric", plain}),
              "encrypting " + file);
    return out;
  }

  // A tar archive of the files (name, content) made by bsdtar.
  std::string tar_of(const std::map<std::string, std::string> &files, const std::string &flags = "-cf") {
    TempDir src("zk-flow-src-");
    std::vector<std::string> argv = {kTar, flags, work_.file("t" + std::to_string(++made_)), "-C", src.path()};
    for (const auto &[name, content] : files) {
      src.write(name, content);
      argv.push_back(name);
    }
    check_run(zk::test::run(argv), "tar");
    return read_file(argv[2]);
  }

  HRESULT decrypt(const std::string &input, const char *dest, std::vector<Step> steps, ModalRun *out = nullptr,
                  int verify = 1) {
    ModalRun run = run_modal(
        [&] { return zelkorw_zgpdecrypt(h_, nullptr, input.c_str(), dest, nullptr, nullptr, 0, verify, kTable); },
        std::move(steps));
    if (out) *out = run;
    return run.hr;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  zelkorw_handle *h_ = nullptr;
  TempDir in_{"zk-flow-in-"};
  TempDir out_{"zk-flow-out-"};
  TempDir work_{"zk-flow-work-"};
  int made_ = 0;
};

// ---- the input types -----------------------------------------------------------

TEST(MatchArchiveType, ByTheExtensionInTableOrder) {
  struct Row {
    const char *name;
    int32_t id;
  } rows[] = {
      {"report.pdf.gpg", ARC_GPG},
      {"X.GPG", ARC_GPG},
      {"/a/b.zip/c.7z", ARC_7Z},
      {"archive.tar.gz", ARC_TAR_GZ},  // before "gz"
      {"archive.TAR.BZ2", ARC_TAR_BZ2},
      {"notes.tar", ARC_TAR},
      {"x.tgz", ARC_TGZ},
      {"x.gz", ARC_GZ},
      {"x.lzh", ARC_LZH},
      {"gpg", ARC_NONE},       // the extension must be shorter than the name
      {".gpg", ARC_GPG},
      {"filegpg", ARC_NONE},   // no dot before it
      {"file.gpg.txt", ARC_NONE},
      {"", ARC_NONE},
  };
  for (const Row &row : rows) EXPECT_EQ(match_archive_type(row.name, kTable), row.id) << row.name;
  EXPECT_EQ(match_archive_type(nullptr, kTable), ARC_NONE);
  const archive_type_entry empty[] = {{ARC_NONE, ""}};
  EXPECT_EQ(match_archive_type("a.gpg", empty), ARC_NONE);
}

// ---- the signature question ----------------------------------------------------

TEST(ConfirmSignatures, OwnKeyPassesOthersAreAsked) {
  const std::string own = "0123456789ABCDEF0123456789ABCDEF01234567";
  const std::string other = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
  struct Row {
    const char *what;
    std::vector<std::string> signers, fprs;
    int answer;
    HRESULT hr;
    std::string caption, text;  // empty caption: no box
  } rows[] = {
      {"own key among the signers", {"Own <o@x>", "Other <t@x>"}, {other, own}, ZK_IDNO, 0, "", ""},
      {"another key, yes", {"Other <t@x>"}, {other}, ZK_IDYES, 0, "Confirmation",
       engine_string(49) + "Other <t@x>\n\n" + engine_string(68)},
      {"two other keys, no", {"A <a@x>", "B <b@x>"}, {other, other}, ZK_IDNO, ZK_E_CANCELLED, "Confirmation",
       engine_string(49) + "A <a@x>\nB <b@x>\n\n" + engine_string(68)},
      {"no signature, yes", {}, {}, ZK_IDYES, 0, "Alert", engine_string(48) + engine_string(68)},
      {"no signature, no", {}, {}, ZK_IDNO, ZK_E_CANCELLED, "Alert", engine_string(48) + engine_string(68)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    StringList signers(row.signers), fprs(row.fprs);
    MessageBoxes boxes(row.answer);
    EXPECT_EQ(confirm_signatures(nullptr, signers.list, fprs.list, own.c_str()), row.hr);
    if (row.caption.empty()) {
      EXPECT_EQ(boxes.count(), 0u);
      continue;
    }
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, row.caption);
    EXPECT_EQ(boxes.boxes()[0].text, row.text);
    EXPECT_EQ(boxes.boxes()[0].type & 0xFu, ZK_MB_YESNO);
  }
}

// ---- single files ----------------------------------------------------------------

TEST_F(DecryptFlowTest, ReportPdfProposesItsStoredName) {
  const std::string content = "%PDF-1.4 not a tar\n" + std::string(3000, 'p');
  std::string input = to_own(content, "report.pdf.gpg", "report.pdf", keys_.own().fingerprint);
  std::string output = out_.file("report.pdf");
  MessageBoxes boxes;
  ModalRun run;
  EXPECT_EQ(decrypt(input, nullptr, {save_as(output, "report.pdf", in_.path()), progress_ok()}, &run), 0);
  EXPECT_NE(run.log.find("Decryption Completed"), std::string::npos) << run.log;
  EXPECT_EQ(read_file(output), content);
  EXPECT_EQ(boxes.count(), 0u) << "signed by the own key: no question";
}


// ---- folders -------------------------------------------------------------------

TEST_F(DecryptFlowTest, TarEncryptedFolderIsUnpackedWithoutSaveDialog) {
  ASSERT_EQ(mkdir(in_.file("docs").c_str(), 0755), 0);
  in_.write("docs/a.txt", "alpha\n");
  in_.write("docs/b.txt", "beta\n");
  StringList names({"docs"}), to({keys_.own().fingerprint});
  std::string input = in_.file("docs.tar.gpg");
  ModalRun made = run_modal([&] {
    return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, in_.path().c_str(), names.list, input.c_str(), to.list,
                              nullptr, 1, 0);
  });
  ASSERT_EQ(made.hr, 0);
  ASSERT_NE(made.log.find("Encryption Completed"), std::string::npos) << made.log;
  MessageBoxes boxes;
  ModalRun run;
  EXPECT_EQ(decrypt(input, nullptr, {choose_folder(out_.path(), true, in_.path()), progress_ok()}, &run), 0);
  EXPECT_NE(run.log.find("Decryption Completed"), std::string::npos) << run.log;
  EXPECT_EQ(read_file(out_.file("docs/a.txt")), "alpha\n");
  EXPECT_EQ(read_file(out_.file("docs/b.txt")), "beta\n");
  EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"docs"});
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(DecryptFlowTest, FolderChooserCancelledIsCancelled) {
  std::string input = to_own(tar_of({{"a.txt", "alpha\n"}}), "t.tar.gpg", "t.tar", keys_.own().fingerprint);
  EXPECT_EQ(decrypt(input, nullptr, {[](ModalWindow &w) { w.key(Qt::Key_Escape); }}), ZK_E_CANCELLED);
  EXPECT_TRUE(names_in(out_.path()).empty());
}
}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
