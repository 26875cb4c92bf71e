// The encrypt flow driven as a user would, offscreen, with real gpg,
// bsdtar and 7-Zip: the save dialog with the program's format tables, the
// key selection, the public key file dialog, the passphrase boxes and the
// progress window; every output is opened again with the real tools to
// prove its content, its stored name and its recipients.  Regression
// tests of the faults that a public-key format with no recipient left
// became symmetric encryption with the passphrase of the user's own key,
// and that the key-file branch signed without asking for that passphrase.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include <QApplication>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <sstream>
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
#include "support/tools.h"
#include "support/unusable_keys.h"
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
using zk::test::StringList;
using zk::test::TempDir;

// The main program's table for encrypting with an own key.
const format_entry *const kMainTable = zk::test::main_formats();

// The archive rows no program carries, with labels of their own.
const format_entry kArchiveTable[] = {
    {FMT_ZIP_AES256, "zip aes256(*.zip)", 59, nullptr, "zip", 0, 0, 0},
    {FMT_7Z, "7z(*.7z)", 60, nullptr, "7z", 0, 0, 0},
    {FMT_ZIP_NOPASS, "zip plain(*.zip)", 61, nullptr, "zip", 0, 0, -1},
    {FMT_7Z_NOPASS, "7z plain(*.7z)", 62, nullptr, "7z", 0, 0, -1},
    {FMT_TAR_GZ, "tar gzip(*.tgz)", 63, nullptr, "tgz", 0, 0, -1},
    {FMT_TAR_BZ2, "tar bz2(*.tar.bz2)", 64, nullptr, "tar.bz2", 0, 0, -1},
    {FMT_TAR, "tar(*.tar)", 65, nullptr, "tar", 0, 0, -1},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, -1},
};

constexpr char kPhoto[] = "not really a JPEG, but bytes all the same\n";

std::string engine_string(uint32_t id) {
  char buffer[MAX_PATH] = {};
  zelkorw_LoadString(id, buffer, sizeof buffer);
  return buffer;
}

// Puts path into a file dialog's name field in one piece and presses its
// accept button.
void accept_file(ModalWindow &w, const std::string &path) {
  auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
  ASSERT_NE(dialog, nullptr) << w.describe();
  auto *edit = w.find<QLineEdit>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  edit->insert(QString::fromStdString(path));
  if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
  auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  ASSERT_NE(box, nullptr);
  QPushButton *accept = box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                     : QDialogButtonBox::Open);
  ASSERT_NE(accept, nullptr);
  // The dialog enables its button once it has looked at the name.
  ASSERT_TRUE(w.wait_for([&] { return accept->isEnabled(); }, std::chrono::seconds(10)));
  QTest::mouseClick(accept, Qt::LeftButton);
}

// The save dialog: records the proposed name, picks the type row and
// accepts path (a name without extension gets the row's).
Step save_step(const std::string &path, int row, std::string *proposed = nullptr) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "saveFileDialog");
    if (proposed) *proposed = w.text("fileNameEdit");
    if (row > 0) w.choose("fileTypeCombo", row);
    accept_file(w, path);
  };
}

// The passphrase box of a symmetric or archive row (dialog 114).
Step passphrase_step(const std::string &passphrase) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog114");
    EXPECT_EQ(w.title(), "Passphrase");
    w.type("edit1004", passphrase);
    w.type("edit1006", passphrase);
    w.press("ok");
  };
}

// The key selection (dialog 111): selects the rows of fprs.
Step select_keys_step(const std::vector<std::string> &fprs) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog111");
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_NE(list, nullptr);
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string shown = list->topLevelItem(i)->text(1).toStdString();
      shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
      for (const std::string &fpr : fprs)
        if (shown.size() > 1 && shown.substr(1) == fpr) list->topLevelItem(i)->setSelected(true);
    }
    w.press("ok");
  };
}

// The own passphrase prompt (dialog 112).
Step own_passphrase_step(const std::string &passphrase) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog112");
    w.type("edit1004", passphrase);
    w.press("ok");
  };
}

// The stored name of a gpg file's literal data and its plaintext, as gpg
// decrypts it in home.
struct Opened {
  bool ok = false;
  std::string name, plain, status;
};
Opened open_gpg(const GnupgHome &home, const std::string &file, const std::string &passphrase = "") {
  std::vector<std::string> args{"--status-fd", "2", "--always-trust"};
  if (!passphrase.empty()) args.insert(args.end(), {"--passphrase", passphrase});
  args.insert(args.end(), {"--decrypt", file});
  auto r = home.gpg(args);
  Opened o;
  o.ok = r.ok();
  o.plain = r.out;
  o.status = r.err;
  const std::string tag = "[GNUPG:] PLAINTEXT ";
  if (size_t at = r.err.find(tag); at != std::string::npos) {
    std::string line = r.err.substr(at + tag.size(), r.err.find('\n', at) - at - tag.size());
    // "<format> <time> <name>"
    size_t second = line.find(' ', line.find(' ') + 1);
    o.name = second == std::string::npos ? "" : line.substr(second + 1);
  }
  return o;
}

// The key ids a gpg file is encrypted to.
std::vector<std::string> recipients_of(const GnupgHome &home, const std::string &file) {
  auto r = home.gpg({"--list-packets", "--list-only", file});
  std::vector<std::string> ids;
  const std::string tag = "keyid ";
  for (size_t at = r.out.find(":pubkey enc packet:"); at != std::string::npos;
       at = r.out.find(":pubkey enc packet:", at + 1)) {
    size_t k = r.out.find(tag, at);
    if (k != std::string::npos) ids.push_back(r.out.substr(k + tag.size(), 16));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string key_id_of_subkey(const zk::test::FixtureKey &key) {
  return key.subkey_fingerprint.substr(key.subkey_fingerprint.size() - 16);
}

class EncryptFlowTest : public ::testing::Test {
 protected:
  EncryptFlowTest() : home_(Gpg::v2) {}
  void SetUp() override {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h_, home_));
    ResetDebugError();
  }
  void TearDown() override {
    zelkorw_release(&h_);
    home_.kill_agent();
  }

  // A target list of names in base.
  struct Targets {
    target_filelist *list = nullptr;
    Targets(const std::string &base, const std::vector<std::string> &names) {
      target_filelist_create(&list, base.c_str());
      for (const std::string &n : names) target_filelist_add_node(list, n.c_str());
    }
    ~Targets() { target_filelist_release(&list); }
  };

  HRESULT encrypt(const Targets &t, stringlist *recipients = nullptr, int keyfile = 0, int sign = 1,
                  const format_entry *table = kMainTable) {
    return zelkorw_zgpencrypt(h_, nullptr, t.list, nullptr, nullptr, recipients, keyfile, sign, table);
  }

 public:

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  TempDir src_{"zk-encflow-src-"};
  TempDir out_{"zk-encflow-out-"};
  zelkorw_handle *h_ = nullptr;
};

// ---- every format row on one dropped file -------------------------------------

struct RowCase {
  const char *what;
  const format_entry *table;
  int row;
  std::string passphrase;  // typed into the box (rows that ask one)
  std::string file;        // what "photo" becomes
  // Proves the output in out_.
  std::function<void(EncryptFlowTest &, const std::string &path, const std::string &passphrase)> prove;
};

// What 7-Zip tells of an archive: its technical listing.
std::string sevenzip_listing(const std::string &archive, const std::string &password = "") {
  std::vector<std::string> argv{zk::test::kSevenZip, "l", "-slt"};
  argv.push_back("-p" + password);  // never waits for a password on standard input
  argv.push_back(archive);
  return zk::test::run(argv).out;
}

std::string sevenzip_extract(const std::string &archive, const std::string &password) {
  TempDir where("zk-encflow-x-");
  auto r = zk::test::run({zk::test::kSevenZip, "x", "-y", "-p" + password, "-o" + where.path(), archive});
  if (!r.ok()) return "(7za failed: " + r.describe() + ")";
  return read_file(where.file("photo.jpg"));
}

class EncryptRowTest : public EncryptFlowTest, public ::testing::WithParamInterface<int> {
 public:
  static std::vector<RowCase> cases() {
    auto gpg_row = [](bool armoured, bool symmetric) {
      return [=](EncryptFlowTest &t, const std::string &path, const std::string &pass) {
        const std::string data = read_file(path);
        EXPECT_EQ(data.rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, armoured);
        Opened o = open_gpg(t.home_, path, symmetric ? pass : "");
        EXPECT_TRUE(o.ok) << o.status;
        EXPECT_EQ(o.plain, kPhoto);
        EXPECT_EQ(o.name, "photo.jpg");
        if (!symmetric) {
          EXPECT_EQ(recipients_of(t.home_, path), std::vector<std::string>{key_id_of_subkey(t.keys_.own())});
          EXPECT_NE(o.status.find("[GNUPG:] VALIDSIG"), std::string::npos) << "signed with the own key";
        } else {
          EXPECT_NE(o.status.find("[GNUPG:] NEED_PASSPHRASE_SYM"), std::string::npos) << o.status;
        }
      };
    };
    auto sevenzip_row = [](bool encrypted, const std::string &method) {
      return [=](EncryptFlowTest &, const std::string &path, const std::string &pass) {
        const std::string listing = sevenzip_listing(path, pass);
        EXPECT_NE(listing.find("Path = photo.jpg"), std::string::npos) << listing;
        EXPECT_NE(listing.find(encrypted ? "Encrypted = +" : "Encrypted = -"), std::string::npos) << listing;
        if (!method.empty()) EXPECT_NE(listing.find(method), std::string::npos) << listing;
        EXPECT_EQ(sevenzip_extract(path, pass), kPhoto);
      };
    };
    auto tar_row = [](const std::string &filter) {
      return [=](EncryptFlowTest &, const std::string &path, const std::string &) {
        auto r = zk::test::run({zk::test::kTar, "-tvf", path});
        EXPECT_TRUE(r.ok()) << r.describe();
        EXPECT_NE(r.out.find("photo.jpg"), std::string::npos) << r.out;
        auto x = zk::test::run({zk::test::kTar, "-xOf", path});
        EXPECT_EQ(x.out, kPhoto);
        auto f = zk::test::run({"file", "-b", path});
        if (f.ok()) EXPECT_NE(f.out.find(filter), std::string::npos) << f.out;
      };
    };
    return {
        {"pubkey", kMainTable, 0, "", "photo.gpg", gpg_row(false, false)},
        {"pubkey_armoured", kMainTable, 1, "", "photo.txt", gpg_row(true, false)},
        {"symmetric", kMainTable, 2, "eight-ch", "photo.gpg", gpg_row(false, true)},
        {"symmetric_armoured", kMainTable, 3, "longer passphrase", "photo.txt", gpg_row(true, true)},
        {"zip_with_password", kMainTable, 4, "zip-pass", "photo.zip", sevenzip_row(true, "ZipCrypto")},
        // An empty password is a zip without password.
        {"zip_empty_password", kMainTable, 4, "", "photo.zip", sevenzip_row(false, "")},
        {"sfx", kMainTable, 5, "sfx-pass", "photo.run",
         [](EncryptFlowTest &, const std::string &path, const std::string &pass) {
           auto r = zk::test::run({zk::test::kSevenZip, "t", "-p" + pass, path});
           EXPECT_TRUE(r.ok()) << r.describe();
           EXPECT_NE(sevenzip_listing(path, pass).find("Encrypted = +"), std::string::npos);
           // It was a program nobody could run: it carries the execute bit
           // and unpacks itself.
           struct stat st {};
           ASSERT_EQ(::stat(path.c_str(), &st), 0);
           EXPECT_TRUE(st.st_mode & S_IXUSR) << std::oct << st.st_mode;
           TempDir where("zk-encflow-sfx-");
           auto x = zk::test::run({path, "-y", "-p" + pass, "-o" + where.path()});
           EXPECT_TRUE(x.ok()) << x.describe();
           EXPECT_EQ(zk::test::file_exists(where.file("photo.jpg")) ? read_file(where.file("photo.jpg")) : "", kPhoto);
         }},
        {"zip_aes256", kArchiveTable, 0, "aes-pass", "photo.zip", sevenzip_row(true, "AES-256")},
        {"sevenzip", kArchiveTable, 1, "7z-pass", "photo.7z", sevenzip_row(true, "7zAES")},
        {"zip_no_password", kArchiveTable, 2, "", "photo.zip", sevenzip_row(false, "")},
        {"sevenzip_no_password", kArchiveTable, 3, "", "photo.7z", sevenzip_row(false, "")},
        {"tar_gzip", kArchiveTable, 4, "", "photo.tgz", tar_row("gzip")},
        {"tar_bzip2", kArchiveTable, 5, "", "photo.tar.bz2", tar_row("bzip2")},
        {"tar", kArchiveTable, 6, "", "photo.tar", tar_row("tar")},
    };
  }
};

TEST_P(EncryptRowTest, PhotoProposesPhotoAndTheRowWritesItsFormat) {
  const RowCase c = cases()[size_t(GetParam())];
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  MessageBoxes boxes;
  std::string proposed;
  // Typed without extension: the chosen row's is added.
  std::vector<Step> steps{save_step(out_.file("photo"), c.row, &proposed)};
  const format_entry &row = c.table[c.row];
  if (row.public_key)
    steps.push_back(select_keys_step({keys_.own().fingerprint}));
  else if (row.min_passphrase != -1)
    steps.push_back(passphrase_step(c.passphrase));
  steps.push_back(zk::test::press_ok_when_done());
  ModalRun run = run_modal([&] { return encrypt(targets, nullptr, 0, 1, c.table); }, steps);
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(proposed, "photo");
  EXPECT_TRUE(zk::test::ends_with(run.log, row.type >= FMT_TAR_GZ && row.type <= FMT_TAR ? "Tar Archive Completed\n"
                                                                                          : "Encryption Completed\n"))
      << run.log;
  EXPECT_EQ(boxes.count(), 0u) << (boxes.count() ? boxes.texts()[0] : "");
  const std::string path = out_.file(c.file);
  ASSERT_TRUE(zk::test::file_exists(path)) << c.file;
  c.prove(*this, path, c.passphrase);
}

INSTANTIATE_TEST_SUITE_P(Rows, EncryptRowTest, ::testing::Range(0, int(EncryptRowTest::cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(EncryptRowTest::cases()[size_t(info.param)].what);
                         });

// ---- one file or a tar stream ---------------------------------------------------

// A folder, even alone, and several items go to gpg as a tar stream whose
// stored name is the first item's with ".tar"; one file goes as itself.
TEST_F(EncryptFlowTest, FolderOrSeveralItemsAreTarEncryptedOneFileIsNot) {
  src_.write("photo.jpg", kPhoto);
  ASSERT_EQ(mkdir(src_.file("album").c_str(), 0700), 0);
  src_.write("album/one.txt", "one\n");
  src_.write("notes.txt", "notes\n");
  struct Case {
    std::vector<std::string> items;
    bool tar;
    std::string stored;
    std::vector<std::string> entries;
  } cases[] = {
      {{"album"}, true, "album.tar", {"album/one.txt"}},
      {{"photo.jpg", "notes.txt"}, true, "photo.tar", {"photo.jpg", "notes.txt"}},
      {{"photo.jpg"}, false, "photo.jpg", {}},
  };
  StringList own({keys_.own().fingerprint});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.items[0]);
    Targets targets(src_.path(), c.items);
    const std::string out = out_.file(c.stored + ".gpg");
    MessageBoxes boxes(ZK_IDYES);
    ModalRun run = run_modal([&] { return encrypt(targets, own.list); },
                             {save_step(out, 0), zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
    Opened o = open_gpg(home_, out);
    ASSERT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.name, c.stored);
    if (!c.tar) {
      EXPECT_EQ(o.plain, kPhoto);
      continue;
    }
    const std::string tarfile = out_.write("plain.tar", o.plain);
    auto r = zk::test::run({zk::test::kTar, "-tf", tarfile});
    ASSERT_TRUE(r.ok()) << r.describe();
    for (const std::string &entry : c.entries) EXPECT_NE(r.out.find(entry), std::string::npos) << r.out;
  }
}

// ---- the position check ----------------------------------------------------------

// An output inside a selected folder, even levels deep, is refused with
// string 44 before anything runs; beside the folder, or in a folder whose
// name merely starts with the selected folder's name, it is written.
TEST_F(EncryptFlowTest, OutputInsideADroppedFolderIsRefused) {
  ASSERT_EQ(mkdir(src_.file("data").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(src_.file("data/deep").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(src_.file("data/deep/deeper").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(src_.file("data2").c_str(), 0700), 0);
  src_.write("data/a.txt", "a\n");
  src_.write("loose.txt", "loose\n");
  struct Case {
    std::string output;
    bool refused;
  } cases[] = {
      {"data/out.gpg", true},
      {"data/deep/deeper/out.gpg", true},
      {"out.gpg", false},
      {"data2/out.gpg", false},
      {"dataout.gpg", false},
  };
  StringList own({keys_.own().fingerprint});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    Targets targets(src_.path(), {"loose.txt", "data"});
    const std::string out = src_.file(c.output);
    MessageBoxes boxes;
    std::vector<Step> steps{save_step(out, 0)};
    if (!c.refused) steps.push_back(zk::test::press_ok_when_done());
    ModalRun run = run_modal([&] { return encrypt(targets, own.list); }, steps);
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(zk::test::file_exists(out), !c.refused);
    if (c.refused) {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption, "Error");
      EXPECT_EQ(boxes.boxes()[0].text, "暗号化対象のフォルダ内に、暗号化後のファイルを作ることはできません");
      EXPECT_EQ(run.log, "") << "nothing ran";
    } else {
      EXPECT_EQ(boxes.count(), 0u);
      EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
    }
  }
}

// ---- recipients ---------------------------------------------------------------------

// Recipients given in advance are used as they are: no key selection.
// The key IDs of the ENC_TO status lines gpg gives for file, sorted.
std::vector<std::string> enc_to_of(const GnupgHome &home, const std::string &file) {
  auto r = home.gpg({"--status-fd", "1", "--list-only", "--list-packets", file});
  std::vector<std::string> ids;
  std::istringstream lines(r.out);
  const std::string tag = "[GNUPG:] ENC_TO ";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(tag, 0) == 0) ids.push_back(line.substr(tag.size(), 16));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The sender could not open what it had sent: the own key is among the
// recipients unless the setting turns it off.
TEST_F(EncryptFlowTest, PresetRecipientsShowNoKeySelection) {
  struct Row {
    const char *what;
    int encrypt_to_self;
    bool own_given;  // the own key among the preset ones already
  } rows[] = {{"own key added", 1, false}, {"setting off", 0, false}, {"own key given, not twice", 1, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(zelkorw_setEncryptToSelf(h_, row.encrypt_to_self), 0);
    src_.write("photo.jpg", kPhoto);
    Targets targets(src_.path(), {"photo.jpg"});
    std::vector<std::string> given = {keys_.correspondent().fingerprint};
    if (row.own_given) given.push_back(keys_.own().fingerprint);
    StringList to(given);
    MessageBoxes boxes;
    const std::string out = out_.file(std::string(row.what) + ".gpg");
    ModalRun run = run_modal([&] { return encrypt(targets, to.list, 0, 0); },
                             {save_step(out, 0), zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
    std::vector<std::string> expected = {key_id_of_subkey(keys_.correspondent())};
    if (row.encrypt_to_self || row.own_given) expected.push_back(key_id_of_subkey(keys_.own()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recipients_of(home_, out), expected);
    EXPECT_EQ(enc_to_of(home_, out), expected);
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// The save dialog opened in the program's working folder, far from the
// items: it starts in the folder of the chosen items.
TEST_F(EncryptFlowTest, SaveDialogStartsInTheFolderOfTheItems) {
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  StringList to({keys_.correspondent().fingerprint});
  MessageBoxes boxes;
  std::string folder;
  run_modal([&] { return encrypt(targets, to.list, 0, 0); },
            {[&](ModalWindow &w) {
               auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
               ASSERT_NE(dialog, nullptr);
               folder = dialog->directory().absolutePath().toStdString();
               w.close_box();
             }});
  EXPECT_EQ(folder, std::filesystem::canonical(src_.path()).string());
}

// Every key of the chosen key file becomes a recipient, and the file is
// gpg's extra keyring: the home knows neither key.
TEST_F(EncryptFlowTest, EveryKeyOfTheKeyFileIsARecipient) {
  TempDir keydir("zk-encflow-keys-");
  {
    GnupgHome maker;
    maker.import_public(Key::two_uids);
    maker.import_public(Key::protected_key);
    auto r = maker.gpg({"--output", keydir.file("friends.gpg"), "--export", keys_.two_uids().fingerprint,
                        keys_.protected_key().fingerprint});
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, home_.program().c_str(), home_.path().c_str(), keydir.path().c_str()), 0);
  ASSERT_EQ(zelkorw_initialize_tar(h, zk::test::kTar.c_str()), 0);
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  MessageBoxes boxes;
  const std::string out = out_.file("photo.gpg");
  ModalRun run = run_modal(
      [&] { return zelkorw_zgpencrypt(h, nullptr, targets.list, nullptr, nullptr, nullptr, 1, 0, kMainTable); },
      {save_step(out, 0),
       [&](ModalWindow &w) {
         EXPECT_EQ(w.title(), "Select Public Key File");
         accept_file(w, keydir.file("friends.gpg"));
       },
       zk::test::press_ok_when_done()});
  zelkorw_release(&h);
  EXPECT_EQ(run.hr, 0);
  EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
  std::vector<std::string> want{key_id_of_subkey(keys_.two_uids()), key_id_of_subkey(keys_.protected_key())};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(recipients_of(home_, out), want);
  EXPECT_EQ(boxes.count(), 0u);
}

// Regression: a public-key format whose recipient list ended up empty
// encrypted symmetrically with the passphrase of the user's own key.  It
// is refused with "no recipient" before anything runs.
TEST_F(EncryptFlowTest, NoRecipientIsRefusedNeverSymmetric) {
  TempDir keydir("zk-encflow-keys-");
  keydir.write("nokeys.gpg", "not a key at all\n");
  {
    GnupgHome maker;
    maker.import_public(Key::correspondent);
    auto r = maker.gpg({"--armor", "--output", keydir.file("armoured.gpg"), "--export",
                        keys_.correspondent().fingerprint});
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  // An own key with a passphrase, unlocked: the passphrase a symmetric
  // fallback would have used.
  GnupgHome home;
  home.import_secret(Key::protected_key);
  home.import_public(Key::correspondent);
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), keydir.path().c_str()), 0);
  ASSERT_EQ(zelkorw_setPassphrase(h, zk::test::kFixturePassphrase), 0);
  ASSERT_EQ(zelkorw_setNeedPassphrase(h, 0), 0);
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  StringList none(std::vector<std::string>{});
  struct Case {
    const char *what;
    std::string keyfile;  // empty: the preset list
  } cases[] = {{"key file without keys", "nokeys.gpg"}, {"armoured key file named .gpg", "armoured.gpg"},
               {"empty preset list", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = out_.file("photo.gpg");
    MessageBoxes boxes;
    std::vector<Step> steps{save_step(out, 0)};
    if (!c.keyfile.empty()) steps.push_back([&](ModalWindow &w) { accept_file(w, keydir.file(c.keyfile)); });
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpencrypt(h, nullptr, targets.list, nullptr, nullptr, c.keyfile.empty() ? none.list : nullptr,
                                    c.keyfile.empty() ? 0 : 1, 1, kMainTable);
        },
        steps);
    EXPECT_EQ(run.hr, 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.boxes()[0].text, engine_string(148));
    EXPECT_EQ(run.log, "") << "nothing ran";
    EXPECT_FALSE(zk::test::file_exists(out));
  }
  zelkorw_release(&h);
  home.kill_agent();
}

// Regression: with recipients from a key file, gpg signed with the own
// key without its passphrase being asked.  It is asked as in the other
// branch; not confirmed, the flow says "Incorrect Passphrase" and stops.
TEST_F(EncryptFlowTest, KeyFileBranchAsksTheOwnPassphraseBeforeSigning) {
  TempDir keydir("zk-encflow-keys-");
  {
    GnupgHome maker;
    maker.import_public(Key::correspondent);
    auto r = maker.gpg({"--output", keydir.file("friend.gpg"), "--export", keys_.correspondent().fingerprint});
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  struct Case {
    bool right;
  } cases[] = {{true}, {false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.right ? "right passphrase" : "three wrong ones");
    GnupgHome home;
    home.import_secret(Key::protected_key);
    zelkorw_handle *h = nullptr;
    ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), keydir.path().c_str()), 0);
    ASSERT_EQ(zelkorw_fNeedPassphrase(h), 1);
    const std::string out = out_.file("photo.gpg");
    ::unlink(out.c_str());
    MessageBoxes boxes;
    std::vector<Step> steps{save_step(out, 0)};
    if (c.right) {
      steps.push_back(own_passphrase_step(zk::test::kFixturePassphrase));
      steps.push_back([&](ModalWindow &w) { accept_file(w, keydir.file("friend.gpg")); });
      steps.push_back(zk::test::press_ok_when_done());
    } else {
      for (int i = 0; i < 3; ++i) steps.push_back(own_passphrase_step("wrong-" + std::to_string(i)));
    }
    ModalRun run = run_modal(
        [&] { return zelkorw_zgpencrypt(h, nullptr, targets.list, nullptr, nullptr, nullptr, 1, 1, kMainTable); },
        steps);
    EXPECT_EQ(run.hr, 0);
    if (c.right) {
      EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
      EXPECT_EQ(boxes.count(), 0u);
      // Signed by the own key: the correspondent's home checks it.
      GnupgHome reader;
      reader.import_secret(Key::correspondent);
      reader.import_public(Key::protected_key);
      Opened o = open_gpg(reader, out);
      EXPECT_TRUE(o.ok) << o.status;
      EXPECT_EQ(o.plain, kPhoto);
      EXPECT_NE(o.status.find("[GNUPG:] VALIDSIG " + keys_.protected_key().fingerprint), std::string::npos) << o.status;
    } else {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, "Incorrect Passphrase");
      EXPECT_EQ(boxes.boxes()[0].caption, "Error");
      EXPECT_FALSE(zk::test::file_exists(out));
    }
    zelkorw_release(&h);
    home.kill_agent();
  }
}

// ---- passphrases --------------------------------------------------------------------

// A symmetric row asks for at least 8 bytes: seven are refused in the
// box, which stays open; eight are taken.
TEST_F(EncryptFlowTest, SymmetricPassphraseNeedsEightCharacters) {
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  MessageBoxes boxes;
  const std::string out = out_.file("photo.gpg");
  ModalRun run = run_modal([&] { return encrypt(targets); },
                           {save_step(out, 2),
                            [&](ModalWindow &w) {
                              passphrase_step("1234567")(w);
                              EXPECT_TRUE(w.shown()) << "seven are refused";
                              ASSERT_EQ(boxes.count(), 1u);
                              EXPECT_EQ(boxes.boxes()[0].text, engine_string(7));
                              passphrase_step("12345678")(w);
                            },
                            zk::test::press_ok_when_done()});
  EXPECT_EQ(run.hr, 0);
  EXPECT_TRUE(zk::test::ends_with(run.log, "Encryption Completed\n")) << run.log;
  Opened o = open_gpg(home_, out, "12345678");
  EXPECT_TRUE(o.ok) << o.status;
  EXPECT_EQ(o.plain, kPhoto);
}

// The round trip on gpg 1.4 as on gpg 2.2, to the own key and with a
// passphrase.
TEST(EncryptFlowDialects, PublicKeyAndSymmetricRoundTrip) {
  for (Gpg version : {Gpg::v2, Gpg::v1}) {
    SCOPED_TRACE(::testing::PrintToString(version));
    GnupgHome home(version);
    home.import_secret(Key::own);
    zelkorw_handle *h = nullptr;
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
    TempDir src("zk-encflow-src-");
    src.write("photo.jpg", kPhoto);
    target_filelist *targets = nullptr;
    target_filelist_create(&targets, src.path().c_str());
    target_filelist_add_node(targets, "photo.jpg");
    StringList own({FixtureKeys::get().own().fingerprint});
    MessageBoxes boxes;
    ModalRun run = run_modal(
        [&] { return zelkorw_zgpencrypt(h, nullptr, targets, nullptr, nullptr, own.list, 0, 1, kMainTable); },
        {save_step(src.file("pub"), 0), zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    Opened o = open_gpg(home, src.file("pub.gpg"));
    EXPECT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.plain, kPhoto);
    EXPECT_EQ(o.name, "photo.jpg");
    run = run_modal(
        [&] { return zelkorw_zgpencrypt(h, nullptr, targets, nullptr, nullptr, nullptr, 0, 1, kMainTable); },
        {save_step(src.file("sym"), 2), passphrase_step("sym-pass-1"), zk::test::press_ok_when_done()});
    EXPECT_EQ(run.hr, 0);
    o = open_gpg(home, src.file("sym.gpg"), "sym-pass-1");
    EXPECT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.plain, kPhoto);
    EXPECT_EQ(boxes.count(), 0u);
    target_filelist_release(&targets);
    zelkorw_release(&h);
    home.kill_agent();
  }
}

// ---- ending quietly and refusing ------------------------------------------------------

// Cancel in the save dialog, the key selection or the passphrase box ends
// the flow with 0 and writes nothing.
TEST_F(EncryptFlowTest, CancelledDialogsEndQuietly) {
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  const std::string out = out_.file("photo.gpg");
  struct Case {
    const char *what;
    std::vector<Step> steps;
  } cases[] = {
      {"save dialog", {[](ModalWindow &w) { w.key(Qt::Key_Escape); }}},
      {"key selection", {save_step(out, 0), [](ModalWindow &w) { w.press("cancel"); }}},
      {"passphrase box", {save_step(out, 2), [](ModalWindow &w) { w.close_box(); }}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes boxes;
    ModalRun run = run_modal([&] { return encrypt(targets); }, c.steps);
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(zk::test::file_exists(out));
  }
}

// A recipient gpg would refuse (expired, revoked) stops the flow before
// any gpg job starts, named by its user ID with the reason; given in
// advance or chosen in the key selection.
TEST_F(EncryptFlowTest, UnusableRecipientIsRefusedByNameBeforeAnythingStarts) {
  const std::string expired = zk::test::make_expired_key(home_, "Old Expired <expired@example.org>");
  const std::string revoked = zk::test::make_revoked_key(home_, "Gone Revoked <revoked@example.org>");
  // An outside gpg says the same of the two keys.
  EXPECT_EQ(zk::test::listed_validity(home_, expired), "e");
  EXPECT_EQ(zk::test::listed_validity(home_, revoked), "r");
  src_.write("photo.jpg", kPhoto);
  Targets targets(src_.path(), {"photo.jpg"});
  struct Case {
    const char *what;
    std::string fpr;
    bool chosen;  // in the key selection rather than given in advance
    const char *user_id;
    const char *reason;
  } cases[] = {
      {"expired, given", expired, false, "Old Expired <expired@example.org>", "有効期限切れ"},
      {"revoked, given", revoked, false, "Gone Revoked <revoked@example.org>", "失効済み"},
      {"revoked, chosen", revoked, true, "Gone Revoked <revoked@example.org>", "失効済み"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = out_.file("photo.gpg");
    StringList given({c.fpr, keys_.correspondent().fingerprint});
    MessageBoxes boxes;
    std::vector<Step> steps{save_step(out, 0)};
    if (c.chosen)
      steps.push_back([&](ModalWindow &w) {
        auto *list = w.find<QTreeWidget>("list1015");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
          std::string bare = list->topLevelItem(i)->text(1).toStdString();
          bare.erase(std::remove_if(bare.begin(), bare.end(), [](char ch) { return ch == ' ' || ch == '*'; }),
                     bare.end());
          list->topLevelItem(i)->setSelected(bare == c.fpr);
        }
        w.press("ok");
      });
    ModalRun run = run_modal([&] { return encrypt(targets, c.chosen ? nullptr : given.list, 0, 0); }, steps);
    EXPECT_EQ(run.hr, 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    const std::string text = boxes.boxes()[0].text;
    EXPECT_NE(text.find("何も暗号化していません"), std::string::npos) << text;
    EXPECT_NE(text.find(c.user_id), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // The usable correspondent is not named.
    EXPECT_EQ(text.find(keys_.correspondent().user_ids[0]), std::string::npos) << text;
    EXPECT_EQ(run.log, "") << "nothing ran";
    EXPECT_FALSE(zk::test::file_exists(out));
  }
}

// A selected item whose path does not fit MAX_PATH is refused, never cut
// to a shorter path that names another file.
TEST_F(EncryptFlowTest, ItemPathOfMaxPathBytesIsRefused) {
  std::string base = src_.path();
  while (base.size() < 200) {
    base += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  }
  const std::string name(MAX_PATH - base.size(), 'f');  // base + "/" + name is MAX_PATH + 1 bytes
  zk::test::write_file(base + "/" + name.substr(0, 60), kPhoto);
  Targets targets(base, {name});
  StringList own({keys_.own().fingerprint});
  MessageBoxes boxes;
  const std::string out = out_.file("long.gpg");
  ModalRun run = run_modal([&] { return encrypt(targets, own.list); }, {save_step(out, 0)});
  EXPECT_LT(run.hr, 0);
  EXPECT_EQ(run.log, "") << "nothing ran";
  EXPECT_FALSE(zk::test::file_exists(out));
}

}  // namespace

#include "support/qt_main.h"
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
