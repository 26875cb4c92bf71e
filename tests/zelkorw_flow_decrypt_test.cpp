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

// The passphrase box (dialog 112) of symmetric data, which says it asks
// for the passphrase of this file: types pass and presses OK.
Step type_passphrase(const std::string &pass) {
  return [pass](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog112");
    EXPECT_EQ(w.title(), "Passphrase");
    EXPECT_EQ(w.text("static1018"), engine_string(47) + "\n" + engine_string(331));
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

  // plaintext encrypted to the own key, stored under name ("": none), signed by
  // signer (a key or "KEY!" in home_, or empty) into in_/file.
  std::string to_own(const std::string &plaintext, const std::string &file, const std::string &name,
                     const std::string &signer = "") {
    std::string plain = work_.write("plain-" + file, plaintext);
    std::string out = in_.file(file);
    std::vector<std::string> args = {"--always-trust", "-r", keys_.own().fingerprint, "-o", out};
    args.insert(args.end(), {"--set-filename", name});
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

// A fingerprint in groups of four, as the question shows it.
std::string grouped(const std::string &fpr) {
  std::string out;
  for (size_t i = 0; i < fpr.size(); ++i) out += (i > 0 && i % 4 == 0 ? " " : "") + fpr.substr(i, 1);
  return out;
}

// The question's block of a good signature: what it is, the user ID on one
// line with its validity (when gpg gave one), the primary fingerprint.
std::string good_block(const std::string &uid, const std::string &fpr, const std::string &validity = "") {
  return "正しい署名:\n  " + uid + (validity.empty() ? "" : "  (" + validity + ")") + "\n  指紋: " + grouped(fpr) +
         "\n";
}

// The question for data without any signature.
std::string unsigned_question() { return engine_string(48) + "このデータには署名がありません。\n\n" + engine_string(68); }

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
       engine_string(49) + good_block("Other <t@x>", other) + "\n" + engine_string(68)},
      {"two other keys, no", {"A <a@x>", "B <b@x>"}, {other, other}, ZK_IDNO, ZK_E_CANCELLED, "Confirmation",
       engine_string(49) + good_block("A <a@x>", other) + good_block("B <b@x>", other) + "\n" + engine_string(68)},
      // A user ID holding a line break is one line of the question.
      {"user ID with a line break", {"Mallory <m@x>\nB <b@x>"}, {other}, ZK_IDYES, 0, "Confirmation",
       engine_string(49) + good_block("Mallory <m@x>\\x0AB <b@x>", other) + "\n" + engine_string(68)},
      {"no signature, yes", {}, {}, ZK_IDYES, 0, "Alert", unsigned_question()},
      {"no signature, no", {}, {}, ZK_IDNO, ZK_E_CANCELLED, "Alert", unsigned_question()},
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

// A cleared overwrite box keeps what is in the folder: bsdtar keeps and
// 7-Zip skips existing files; a ticked one replaces them.
TEST_F(DecryptFlowTest, OverwriteBoxDecidesOverExistingFiles) {
  const std::string tar = tar_of({{"a.txt", "new a\n"}, {"b.txt", "new b\n"}});
  std::string gpg_input = to_own(tar, "pair.tar.gpg", "pair.tar", keys_.own().fingerprint);
  TempDir src("zk-flow-zipsrc-");
  src.write("a.txt", "new a\n");
  src.write("b.txt", "new b\n");
  std::string zip_input = in_.file("pair.zip");
  check_run(zk::test::run({kSevenZip, "a", "-tzip", zip_input, "a.txt", "b.txt"}, {.workdir = src.path()}), "zip");
  for (const std::string &input : {gpg_input, zip_input}) {
    for (bool overwrite : {false, true}) {
      SCOPED_TRACE(input + (overwrite ? " overwriting" : " keeping"));
      TempDir dest("zk-flow-dest-");
      dest.write("a.txt", "old a\n");
      MessageBoxes boxes;
      ModalRun run;
      EXPECT_EQ(decrypt(input, nullptr, {choose_folder(dest.path(), overwrite), progress_ok()}, &run), 0);
      EXPECT_EQ(read_file(dest.file("a.txt")), overwrite ? "new a\n" : "old a\n") << run.log;
      EXPECT_EQ(read_file(dest.file("b.txt")), "new b\n") << run.log;
    }
  }
}

// "-dh": the destination is given; no chooser, and existing files are
// replaced.
TEST_F(DecryptFlowTest, GivenDestinationSkipsTheChooserAndOverwrites) {
  std::string input = to_own(tar_of({{"a.txt", "new a\n"}}), "one.tar.gpg", "one.tar", keys_.own().fingerprint);
  out_.write("a.txt", "old a\n");
  MessageBoxes boxes;
  EXPECT_EQ(decrypt(input, out_.path().c_str(), {progress_ok()}), 0);
  EXPECT_EQ(read_file(out_.file("a.txt")), "new a\n");
  // A single file with a destination: the save dialog starts there.
  std::string single = to_own("just text\n", "note.txt.gpg", "note.txt", keys_.own().fingerprint);
  EXPECT_EQ(decrypt(single, out_.path().c_str(), {save_as(out_.file("note.txt"), "note.txt", out_.path()), progress_ok()}),
            0);
  EXPECT_EQ(read_file(out_.file("note.txt")), "just text\n");
}

// ---- the tar family and 7-Zip ----------------------------------------------------

TEST_F(DecryptFlowTest, TarGzUnpacksOnYesAndDecompressesOnNo) {
  const std::map<std::string, std::string> files = {{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}};
  std::string tgz = in_.write("archive.tar.gz", tar_of(files, "-czf"));
  std::string plain_tar = read_file(work_.write("expect.tar", ""));
  check_run(zk::test::run({"gzip", "-dc", tgz}), "gzip");
  plain_tar = zk::test::run({"gzip", "-dc", tgz}).out;
  {
    SCOPED_TRACE("yes: bsdtar unpacks");
    MessageBoxes boxes(ZK_IDYES);
    EXPECT_EQ(decrypt(tgz, nullptr, {choose_folder(out_.path()), progress_ok()}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, engine_string(52));
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirmation");
    EXPECT_EQ(boxes.boxes()[0].type & 0xFu, ZK_MB_YESNOCANCEL);
    EXPECT_EQ(read_file(out_.file("a.txt")), "alpha\n");
    EXPECT_EQ(read_file(out_.file("b.txt")), "beta\n");
  }
  {
    SCOPED_TRACE("no: 7-Zip writes one decompressed file");
    TempDir dest("zk-flow-one-");
    MessageBoxes boxes(ZK_IDNO);
    ModalRun run;
    EXPECT_EQ(decrypt(tgz, nullptr, {save_as(dest.file("archive.tar"), "", in_.path()), progress_ok()}, &run), 0);
    EXPECT_NE(run.log.find("Unzip Completed"), std::string::npos) << run.log;
    EXPECT_EQ(read_file(dest.file("archive.tar")), plain_tar);
    EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{"archive.tar"});
  }
  {
    SCOPED_TRACE("cancel: nothing");
    MessageBoxes boxes(ZK_IDCANCEL);
    EXPECT_EQ(without_window([&] {
                return zelkorw_zgpdecrypt(h_, nullptr, tgz.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
              }),
              0);
  }
}

TEST_F(DecryptFlowTest, PlainTarAsksTheQuestionToo) {
  std::string tar = in_.write("notes.tar", tar_of({{"n.txt", "notes\n"}}));
  MessageBoxes boxes(ZK_IDYES);
  EXPECT_EQ(decrypt(tar, nullptr, {choose_folder(out_.path()), progress_ok()}), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{engine_string(52)});
  EXPECT_EQ(read_file(out_.file("n.txt")), "notes\n");
}

TEST_F(DecryptFlowTest, ZipAsksForAPasswordOnlyWhenItNeedsOne) {
  TempDir src("zk-flow-zipsrc-");
  src.write("z.txt", "zipped\n");
  std::string open_zip = in_.file("open.zip"), locked_zip = in_.file("locked.zip");
  check_run(zk::test::run({kSevenZip, "a", "-tzip", open_zip, "z.txt"}, {.workdir = src.path()}), "zip");
  check_run(zk::test::run({kSevenZip, "a", "-tzip", "-pzip-pass", locked_zip, "z.txt"}, {.workdir = src.path()}),
            "zip with password");
  {
    SCOPED_TRACE("without password");
    TempDir dest("zk-flow-zip-");
    MessageBoxes boxes;
    EXPECT_EQ(decrypt(open_zip, nullptr, {choose_folder(dest.path()), progress_ok()}), 0);
    EXPECT_EQ(read_file(dest.file("z.txt")), "zipped\n");
    EXPECT_EQ(boxes.count(), 0u);
  }
  {
    SCOPED_TRACE("with password: asked once");
    TempDir dest("zk-flow-zip-");
    MessageBoxes boxes;
    EXPECT_EQ(decrypt(locked_zip, nullptr, {type_passphrase("zip-pass"), choose_folder(dest.path()), progress_ok()}),
              0);
    EXPECT_EQ(read_file(dest.file("z.txt")), "zipped\n");
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// ---- signatures ------------------------------------------------------------------

// The signature question after the trial: none for the own key and for a
// subkey of it (the primary key's fingerprint of VALIDSIG decides), the
// signer's user ID for another key, the alert for no signature.
TEST_F(DecryptFlowTest, SignaturesByOwnKeyItsSubkeyAnotherKeyAndNone) {
  // A signing subkey on the own key.
  check_run(home_.gpg({"--passphrase", "", "--quick-add-key", keys_.own().fingerprint, "rsa2048", "sign"}),
            "adding a signing subkey");
  zk::test::RunResult colons = home_.gpg({"--with-colons", "--fixed-list-mode", "--list-secret-keys"});
  // The subkey added last is listed last: the last "fpr" record.
  std::string subkey;
  for (size_t at = colons.out.find("\nfpr:"); at != std::string::npos; at = colons.out.find("\nfpr:", at + 1))
    subkey = colons.out.substr(at + 13, 40);
  ASSERT_EQ(subkey.size(), 40u) << colons.out;
  // Signed by the correspondent in a home of its own.
  GnupgHome other;
  other.import_secret(Key::correspondent);
  other.import_public(Key::own);
  std::string by_other = in_.file("other.txt.gpg");
  check_run(other.gpg({"--always-trust", "-r", keys_.own().fingerprint, "-u", keys_.correspondent().fingerprint,
                       "--sign", "--set-filename", "other.txt", "-o", by_other, "--encrypt",
                       work_.write("o.txt", "from the other\n")}),
            "signing by the correspondent");
  other.kill_agent();

  struct Row {
    const char *what;
    std::string input, caption, text;  // empty caption: no question
  } rows[] = {
      {"own key", to_own("own\n", "own.txt.gpg", "own.txt", keys_.own().fingerprint), "", ""},
      {"subkey of the own key", to_own("sub\n", "sub.txt.gpg", "sub.txt", subkey + "!"), "", ""},
      {"another key", by_other, "Confirmation",
       engine_string(49) + good_block(keys_.correspondent().user_ids[0], keys_.correspondent().fingerprint, "有効性不明") +
           "\n" + engine_string(68)},
      {"unsigned", to_own("none\n", "none.txt.gpg", "none.txt"), "Alert", unsigned_question()},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const std::string base = row.input.substr(row.input.rfind('/') + 1, row.input.size() - row.input.rfind('/') - 5);
    for (int answer : {ZK_IDNO, ZK_IDYES}) {
      if (row.caption.empty() && answer == ZK_IDNO) continue;
      TempDir dest("zk-flow-sig-");
      MessageBoxes boxes(answer);
      std::vector<Step> steps;
      if (answer == ZK_IDYES) steps = {save_as(dest.file(base), base), progress_ok()};
      HRESULT hr = answer == ZK_IDYES ? decrypt(row.input, nullptr, steps)
                                      : without_window([&] {
                                          return zelkorw_zgpdecrypt(h_, nullptr, row.input.c_str(), nullptr, nullptr,
                                                                    nullptr, 0, 1, kTable);
                                        });
      EXPECT_EQ(hr, answer == ZK_IDYES ? 0 : ZK_E_CANCELLED);
      if (row.caption.empty()) {
        EXPECT_EQ(boxes.count(), 0u);
      } else {
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, row.caption);
        EXPECT_EQ(boxes.boxes()[0].text, row.text);
        EXPECT_EQ(boxes.boxes()[0].type & 0xFu, ZK_MB_YESNO);
      }
      EXPECT_EQ(names_in(dest.path()).size(), answer == ZK_IDYES ? 1u : 0u);
    }
  }
}

// ---- what is not for this user, or not encrypted -----------------------------------

// Without an own key, a file for somebody else's key is said to be for
// that key (once: the trace is armed again only by the programs).
TEST_F(DecryptFlowTest, PublicKeyFileWithoutOwnKeyIsSaidWithItsKey) {
  GnupgHome bare;
  bare.import_public(Key::correspondent);
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, bare));
  ASSERT_EQ(zelkorw_getMyFpr(h), nullptr);
  std::string input = in_.file("to-other.gpg");
  check_run(bare.gpg({"--always-trust", "-r", keys_.correspondent().fingerprint, "-o", input, "--encrypt",
                      work_.write("x.txt", "for the correspondent\n")}),
            "encrypting");
  MessageBoxes boxes;
  EXPECT_EQ(without_window([&] {
              return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
            }),
            ZK_E_DECRYPTION_FAILED);
  EXPECT_EQ(without_window([&] { return zelkorw_zgpdecryptonly(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1); }),
            ZK_E_DECRYPTION_FAILED);
  ASSERT_EQ(boxes.count(), 1u);
  const MessageBoxes::Box box = boxes.boxes()[0];
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.text.rfind(engine_string(300), 0), 0u) << box.text;
  const std::string sub = keys_.correspondent().subkey_fingerprint;
  EXPECT_NE(box.text.find(sub.substr(sub.size() - 4)), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(keys_.correspondent().user_ids[0]), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("zelkorw/"), std::string::npos) << box.text;
  EXPECT_NE(box.details.find("zelkorw/"), std::string::npos) << box.details;  // the trace, with its positions
  zk::test::close_engine(&h, bare);
}

// Regression: data without encryption (a bare literal packet, a
// clear-signed text, a detached signature, random bytes) was taken for a
// passphrase-encrypted file, the passphrase asked, and could come out as
// "decrypted".  It is said to be not encrypted, without a question.
class NotEncryptedTest : public ::testing::TestWithParam<Gpg> {};

TEST_P(NotEncryptedTest, IsSaidToBeNotEncryptedWithoutAPassphraseQuestion) {
  GnupgHome home(GetParam());
  home.import_secret(Key::own);
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
  TempDir dir("zk-flow-plain-");
  std::string text = dir.write("t.txt", "plain words\n");
  auto made = [&](std::vector<std::string> args, const std::string &name) {
    std::string out = dir.file(name);
    args.insert(args.begin(), {"-o", out});
    args.push_back(text);
    check_run(home.gpg(args), name);
    return out;
  };
  struct Row {
    const char *what;
    std::string path;
  } rows[] = {
      {"literal packet (--store)", made({"-z", "0", "--store"}, "store.gpg")},
      {"signed, not encrypted", made({"--sign"}, "signed.gpg")},
      {"clear-signed text", made({"--clearsign"}, "clear.gpg")},
      {"detached signature", made({"--detach-sign"}, "detached.gpg")},
      {"random bytes", dir.write("random.gpg", zk::test::random_bytes(4096, 5))},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    for (bool only : {false, true}) {
      MessageBoxes boxes;
      HRESULT hr = without_window([&] {
        return only ? zelkorw_zgpdecryptonly(h, nullptr, row.path.c_str(), nullptr, nullptr, nullptr, 1)
                    : zelkorw_zgpdecrypt(h, nullptr, row.path.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
      });
      EXPECT_EQ(hr, ZK_E_DECRYPTION_FAILED);
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, engine_string(149));
      EXPECT_EQ(boxes.boxes()[0].caption, "Decryption Failed");
    }
  }
  std::vector<std::string> left = names_in(dir.path());
  EXPECT_EQ(left.size(), 6u) << "nothing written beside the inputs";
  zk::test::close_engine(&h, home);
}

INSTANTIATE_TEST_SUITE_P(Gpg, NotEncryptedTest, ::testing::Values(Gpg::v2, Gpg::v1));

// Inputs bigger than the head the encryption probe gives gpg (16 MiB) are
// told apart as small ones are: data encrypted with a passphrase asks for
// it, data encrypted to the own key asks about its missing signature,
// signed data and random bytes are not encrypted.
class BigInputTest : public ::testing::TestWithParam<Gpg> {};

TEST_P(BigInputTest, IsRecognisedFromItsHead) {
  GnupgHome home(GetParam());
  home.import_secret(Key::own);
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
  TempDir dir("zk-flow-big-");
  std::string plain = dir.write("big.bin", zk::test::random_bytes(17 << 20, 9));
  auto made = [&](std::vector<std::string> args, const std::string &name) {
    std::string out = dir.file(name);
    args.insert(args.begin(), {"-z", "0", "-o", out});
    args.push_back(plain);
    check_run(home.gpg(args), name);
    return out;
  };
  const std::string sym = made({"--passphrase", "right-pass", "--symmetric"}, "sym.gpg");
  const std::string pub =
      made({"--always-trust", "--recipient", FixtureKeys::get().own().fingerprint, "--encrypt"}, "pub.gpg");
  const std::string sig = made({"--sign"}, "signed.gpg");
  const std::string junk = dir.write("junk.gpg", zk::test::random_bytes(17 << 20, 10));
  auto flow = [&](const std::string &input) {
    return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
  };
  {
    SCOPED_TRACE("passphrase-encrypted");
    MessageBoxes boxes;
    ModalRun run = run_modal([&] { return flow(sym); }, {type_passphrase("wrong-pass")});
    EXPECT_EQ(run.hr, ZK_E_INVALID_PASSWORD);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, engine_string(20));
  }
  {
    SCOPED_TRACE("encrypted to the own key");
    MessageBoxes boxes(ZK_IDNO);
    EXPECT_EQ(without_window([&] { return flow(pub); }), ZK_E_CANCELLED);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Alert");
  }
  for (const std::string &input : {sig, junk}) {
    SCOPED_TRACE(input);
    MessageBoxes boxes;
    EXPECT_EQ(without_window([&] { return flow(input); }), ZK_E_DECRYPTION_FAILED);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, engine_string(149));
  }
  EXPECT_EQ(names_in(dir.path()).size(), 5u) << "nothing written beside the inputs";
  zk::test::close_engine(&h, home);
}

INSTANTIATE_TEST_SUITE_P(Gpg, BigInputTest, ::testing::Values(Gpg::v2, Gpg::v1));

// A wrong passphrase for symmetric data: string 20, one attempt, nothing
// written; the right one decrypts.
class SymmetricPassphraseTest : public ::testing::TestWithParam<Gpg> {};

TEST_P(SymmetricPassphraseTest, WrongPassphraseIsToldOnceRightOneDecrypts) {
  GnupgHome home(GetParam());
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
  TempDir dir("zk-flow-sym-");
  std::string input = dir.file("secret.txt.gpg");
  check_run(home.gpg({"--passphrase", "right-pass", "--set-filename", "secret.txt", "-o", input, "--symmetric",
                      dir.write("secret.txt.in", "symmetric secret\n")}),
            "symmetric");
  {
    MessageBoxes boxes;
    ModalRun run = run_modal(
        [&] { return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable); },
        {type_passphrase("wrong-pass")});
    EXPECT_EQ(run.hr, ZK_E_INVALID_PASSWORD);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, engine_string(20));
    EXPECT_EQ(boxes.boxes()[0].caption, "Decryption Failed");
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
  }
  {
    MessageBoxes boxes;
    std::string output = dir.file("secret.txt");
    ModalRun run = run_modal(
        [&] { return zelkorw_zgpdecryptonly(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1); },
        {type_passphrase("right-pass"), save_as(output, "secret.txt", dir.path()), progress_ok()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(read_file(output), "symmetric secret\n");
    EXPECT_EQ(boxes.count(), 0u) << "no signature question for symmetric data";
  }
  zk::test::close_engine(&h, home);
}

INSTANTIATE_TEST_SUITE_P(Gpg, SymmetricPassphraseTest, ::testing::Values(Gpg::v2, Gpg::v1));

// ---- the stored name and the output ----------------------------------------------

// Regression: the name stored in the encrypted file was proposed as it
// stood, a path that leaves the chosen folder among others.  It is only a
// base name: its last component, without control characters, never "."
// or "..", else the input's name without ".gpg".
TEST_F(DecryptFlowTest, StoredNameIsOnlyASafeBaseName) {
  struct Row {
    const char *what;
    std::string stored, file, proposed;
  } rows[] = {
      {"a path out of the folder", "../../.bashrc", "stored_name_leaving_the_folder.gpg", ".bashrc"},
      {"the parent folder", "..", "dots.txt.gpg", "dots.txt"},
      {"the folder itself", ".", "dot.gpg", "dot"},
      {"a line feed inside", "a\nb", "lf.gpg", "ab"},
      {"an absolute path", "/etc/passwd", "abs.gpg", "passwd"},
      {"nothing stored", "", "Plain.GPG", "Plain"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string input = to_own("named\n", row.file, row.stored, keys_.own().fingerprint);
    TempDir dest("zk-flow-name-");
    MessageBoxes boxes;
    EXPECT_EQ(decrypt(input, nullptr, {save_as(dest.file("out"), row.proposed, in_.path()), progress_ok()}), 0);
    EXPECT_EQ(read_file(dest.file("out")), "named\n");
  }
}

// Regression: the output was compared with the input by name ignoring
// case.  Files decide: "X.GPG" beside "x.gpg" is another file; the input
// itself, a hard link to it and a symbolic link to it are the input.
TEST_F(DecryptFlowTest, OutputThatIsTheInputIsRefusedByFileNotName) {
  std::string input = to_own("source\n", "x.gpg", "x.txt", keys_.own().fingerprint);
  const std::string original = read_file(input);
  std::string hard = in_.file("hard.gpg"), soft = in_.file("soft.gpg");
  ASSERT_EQ(link(input.c_str(), hard.c_str()), 0);
  ASSERT_EQ(symlink(input.c_str(), soft.c_str()), 0);
  for (bool only : {false, true}) {
    for (const std::string &output : {input, hard, soft}) {
      SCOPED_TRACE(output + (only ? " (decrypt only)" : ""));
      MessageBoxes boxes(ZK_IDYES);  // yes to "replace?"
      ModalRun run = run_modal(
          [&] {
            return only ? zelkorw_zgpdecryptonly(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1)
                        : zelkorw_zgpdecrypt(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
          },
          {save_as(output, "x.txt")});
      EXPECT_EQ(run.hr, ZK_E_INVALID_DATA);
      std::vector<MessageBoxes::Box> shown = boxes.boxes();
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back().text, engine_string(53));
      EXPECT_EQ(shown.back().caption, "ERROR");
      EXPECT_EQ(shown.back().type & 0xF0u, ZK_MB_ICONERROR);
      EXPECT_EQ(read_file(input), original);
    }
  }
  // Another file whose name differs only in case is no input.
  std::string upper = in_.write("X.GPG", "another file\n");
  MessageBoxes boxes(ZK_IDYES);
  EXPECT_EQ(decrypt(input, nullptr, {save_as(upper, "x.txt"), progress_ok()}), 0);
  EXPECT_EQ(read_file(upper), "source\n");
  EXPECT_EQ(read_file(input), original);
}

// Regression: any plaintext bsdtar could list counted as tar, so an
// encrypted empty file or zip was unpacked instead of coming out as the
// file it was.  Only a real tar header makes a tar.
TEST_F(DecryptFlowTest, OnlyARealTarIsUnpacked) {
  TempDir src("zk-flow-zipsrc-");
  src.write("z.txt", "zipped\n");
  std::string zip = work_.file("inner.zip");
  check_run(zk::test::run({kSevenZip, "a", "-tzip", zip, "z.txt"}, {.workdir = src.path()}), "zip");
  struct Row {
    const char *what;
    std::string plaintext, name;
  } rows[] = {
      {"empty file", "", "empty.dat"},
      {"zip archive", read_file(zip), "inner.zip"},
      {"text that names ustar early", "ustar ustar ustar\n", "u.txt"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string input = to_own(row.plaintext, row.name + ".gpg", row.name, keys_.own().fingerprint);
    TempDir dest("zk-flow-tar-");
    MessageBoxes boxes;
    EXPECT_EQ(decrypt(input, nullptr, {save_as(dest.file(row.name), row.name), progress_ok()}), 0);
    EXPECT_EQ(read_file(dest.file(row.name)), row.plaintext);
    EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{row.name});
  }
}

// Decrypt only saves a tar as the one file it is.
TEST_F(DecryptFlowTest, DecryptOnlySavesATarAsOneFile) {
  const std::string tar = tar_of({{"a.txt", "alpha\n"}});
  std::string input = to_own(tar, "bundle.tar.gpg", "bundle.tar", keys_.own().fingerprint);
  MessageBoxes boxes;
  ModalRun run = run_modal(
      [&] { return zelkorw_zgpdecryptonly(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1); },
      {save_as(out_.file("bundle.tar"), "bundle.tar", in_.path()), progress_ok()});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(read_file(out_.file("bundle.tar")), tar);
  EXPECT_EQ(names_in(out_.path()), std::vector<std::string>{"bundle.tar"});
}

// ---- For Your Eyes Only ------------------------------------------------------------

// "_CONSOLE" content goes to the viewer before the tar test: even a
// plaintext that is a tar archive is only shown, and no chooser or save
// dialog appears and nothing is written.
TEST_F(DecryptFlowTest, ForYourEyesOnlyIsShownNeverUnpacked) {
  const std::string tar = tar_of({{"secret.txt", "eyes only\n"}});
  for (bool only : {false, true}) {
    SCOPED_TRACE(only ? "decrypt only" : "decrypt and unpack");
    std::string input = to_own(tar, only ? "fyeo-only.gpg" : "fyeo.gpg", "_CONSOLE", keys_.own().fingerprint);
    const std::vector<std::string> before = names_in(in_.path());
    std::vector<Seen> seen;
    MessageBoxes boxes;
    HRESULT hr = closing_every_window(
        [&] {
          return only ? zelkorw_zgpdecryptonly(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1)
                      : zelkorw_zgpdecrypt(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
        },
        seen);
    for (const Seen &s : seen) {
      EXPECT_NE(s.name, "browseFolderDialog");
      EXPECT_NE(s.name, "saveFileDialog");
    }
    EXPECT_EQ(names_in(in_.path()), before);
    EXPECT_TRUE(names_in(out_.path()).empty());
    if (hr == kNotImplemented) {
      EXPECT_TRUE(seen.empty());
      GTEST_SKIP() << "the For Your Eyes Only viewer is not built yet (zelkorw_decrypt_fyeo answers 0x80004001)";
    }
    EXPECT_EQ(hr, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "For Your Eyes Only");
    EXPECT_NE(seen[0].text.find("eyes only"), std::string::npos) << seen[0].text;
  }
}
}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
