// For Your Eyes Only driven as a user would, offscreen, with real gpg and
// nkf: a message typed into the text window is encrypted into a file
// under the stored name "_CONSOLE" and shown again in the viewer, and the
// plaintext never lands in a file, a temporary file or the clipboard.
// Regression tests of the faults that a failed encryption left a broken
// file (or emptied an existing one), that a public-key row without
// recipients turned into symmetric encryption with the own key's
// passphrase, that the viewer showed what gpg wrote even when the
// decryption failed or the data was not encrypted at all, and that the
// text window's "CP932" was taken literally instead of as the engine's
// code page.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/op_helpers.h"
#include "support/program_formats.h"
#include "support/run.h"
#include "support/strings.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::Step;
using zk::test::crlf;
using zk::test::StringList;
using zk::test::TempDir;
using zk::test::read_file;
using zk::test::file_exists;

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";

// The main program's For Your Eyes Only table with an own key.
const format_entry *const kTable = zk::test::main_text_formats();
enum Row { kPubkey = 0, kPubkeyArmor = 1, kSymmetric = 2, kSymmetricArmor = 3 };

constexpr char kPassphrase[] = "secret-words-8";
// Japanese text with half-width katakana, a CP932 symbol, markup and a
// MIME-looking word that must stay text, and several lines.
const std::string kMessage =
    "秘密の伝言です。\n二行目 ｶﾀｶﾅ ① 〒\n<b>太字</b> &amp; <i>x</i> =?UTF-8?B?5pel5pys?=\n最後の行";

// ---- steps --------------------------------------------------------------------

// The text window: checks its form, types text, presses OK.
Step type_message(const std::string &text) {
  return [text](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog113fyeo");
    EXPECT_EQ(w.title(), "Processing");
    auto *edit = w.find<QPlainTextEdit>("edit1000");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(w.text("button1"), "OK");
    EXPECT_EQ(w.text("button2"), "Cancel");
    w.type("edit1000", text);
    ASSERT_EQ(w.text("edit1000"), text);
    w.press("button1");
  };
}

// The save dialog: the type row chosen, path pasted, accepted.
Step save_as(const std::string &path, int row) {
  return [path, row](ModalWindow &w) {
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr) << w.describe();
    w.choose("fileTypeCombo", row);
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(QString::fromStdString(path));
    if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton *accept = box->button(QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);
  };
}

Step cancel_save() {
  return [](ModalWindow &w) {
    ASSERT_NE(qobject_cast<QFileDialog *>(w.dialog()), nullptr) << w.describe();
    w.key(Qt::Key_Escape);
  };
}

// The key selection: the row of fpr chosen, OK.
Step choose_key(const std::string &fpr) {
  return [fpr](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog111");
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_NE(list, nullptr);
    list->clearSelection();
    bool found = false;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string shown = list->topLevelItem(i)->text(1).toStdString();
      shown.erase(std::remove_if(shown.begin(), shown.end(), [](char c) { return c == ' ' || c == '*'; }),
                  shown.end());
      if (shown == fpr) {
        list->topLevelItem(i)->setSelected(true);
        found = true;
      }
    }
    ASSERT_TRUE(found) << fpr;
    w.press("ok");
  };
}

// The input box: a passphrase typed (twice in the confirming box), OK.
Step give_passphrase(const std::string &pass, bool confirm) {
  return [pass, confirm](ModalWindow &w) {
    ASSERT_EQ(w.name(), confirm ? "dialog114" : "dialog112");
    EXPECT_EQ(w.title(), "Passphrase");
    w.type("edit1004", pass);
    if (confirm) w.type("edit1006", pass);
    w.press("ok");
  };
}

// The viewer: its form checked and its text kept; OK.
Step view(std::string &shown) {
  return [&shown](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog124");
    EXPECT_EQ(w.title(), "For Your Eyes Only");
    auto *edit = w.find<QPlainTextEdit>("edit1000");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.text("button1"), "OK");
    shown = edit->toPlainText().toStdString();
    w.press("button1");
  };
}

// ---- gpg's own view of a file ---------------------------------------------------

struct Decrypted {
  bool ok = false;
  std::string plain;
  std::string status;
};

Decrypted gpg_decrypt(const GnupgHome &home, const std::string &file, const std::string &pass = "") {
  std::vector<std::string> args = {"--status-fd", "2"};
  if (!pass.empty()) args.insert(args.end(), {"--passphrase", pass});
  args.insert(args.end(), {"--decrypt", file});
  auto r = home.gpg(args);
  return {r.ok(), r.out, r.err};
}

// The stored name of the literal data, as --list-packets prints it.
std::string stored_name(const GnupgHome &home, const std::string &file, const std::string &pass = "") {
  std::vector<std::string> args;
  if (!pass.empty()) args.insert(args.end(), {"--passphrase", pass});
  args.insert(args.end(), {"--list-packets", file});
  std::string out = home.gpg(args).out;
  size_t at = out.find("name=\"");
  if (at == std::string::npos) return "";
  size_t end = out.find('"', at + 6);
  return out.substr(at + 6, end - at - 6);
}

// A run of gpg that reads input.
zk::test::RunOptions fed(const std::string &input) {
  zk::test::RunOptions options;
  options.input = input;
  return options;
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> out;
  DIR *d = opendir(folder.c_str());
  while (struct dirent *e = d ? readdir(d) : nullptr)
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.emplace_back(e->d_name);
  if (d) closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// ---- the fixture ------------------------------------------------------------------

class FyeoTest : public ::testing::Test {
 protected:
  ~FyeoTest() override {
    zelkorw_force_codepage(nullptr);
    if (h_) zk::test::close_engine(&h_, *home_);
  }

  // A home with the own key (unprotected, or protected by the fixture
  // passphrase) and the correspondent's public key, and a handle over it.
  void open(Gpg version = Gpg::v2, Key own = Key::own) {
    home_ = std::make_unique<GnupgHome>(version);
    home_->import_secret(own);
    if (own != Key::own) home_->trust_ultimately(own);
    home_->import_public(Key::correspondent);
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h_, *home_));
    ASSERT_EQ(zelkorw_initialize_nkf(h_, kNkf.c_str()), 0);
  }

  HRESULT encrypt(stringlist *recipients = nullptr, int keyfile = 0, const format_entry *table = kTable) {
    return zelkorw_encrypt_fyeo(h_, nullptr, nullptr, nullptr, recipients, keyfile, 1, table);
  }

  // Types text and encrypts it into path with row (the steps of the row's
  // questions follow); returns what the flow returned.
  ModalRun encrypt_message(const std::string &text, const std::string &path, int row, stringlist *recipients,
                           std::vector<Step> more = {}) {
    std::vector<Step> steps = {type_message(text), save_as(path, row)};
    if (more.empty() && !recipients) {
      if (row == kSymmetric || row == kSymmetricArmor)
        more.push_back(give_passphrase(kPassphrase, true));
      else
        more.push_back(choose_key(keys_.own().fingerprint));
    }
    steps.insert(steps.end(), more.begin(), more.end());
    return run_modal([&] { return encrypt(recipients); }, steps);
  }

  // Opens path in the viewer with pass; the text it showed.
  std::string view_file(const std::string &path, const char *pass) {
    std::string shown = "(viewer never shown)";
    ModalRun run =
        run_modal([&] { return zelkorw_decrypt_fyeo(h_, nullptr, nullptr, nullptr, pass, path.c_str()); }, {view(shown)});
    EXPECT_EQ(run.hr, 0);
    return shown;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  std::unique_ptr<GnupgHome> home_;
  zelkorw_handle *h_ = nullptr;
};

// ---- the round trip -----------------------------------------------------------------

struct RoundTrip {
  const char *codepage;  // forced, or null for the locale's
  int row;
};

class FyeoRoundTrip : public FyeoTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(FyeoRoundTrip, JapaneseTextTypedEncryptedAndShownAgain) {
  ASSERT_NO_FATAL_FAILURE(open());
  const RoundTrip &c = GetParam();
  if (c.codepage) zelkorw_force_codepage(c.codepage);
  TempDir dir("zk-fyeo-");
  const bool symmetric = c.row == kSymmetric || c.row == kSymmetricArmor;
  const bool armored = c.row == kPubkeyArmor || c.row == kSymmetricArmor;
  const std::string out = dir.file(armored ? "message.txt" : "message.gpg");

  MessageBoxes boxes;
  ModalRun run = encrypt_message(kMessage, dir.file("message"), c.row, nullptr);
  ASSERT_EQ(run.hr, 0);
  ASSERT_EQ(boxes.count(), 1u) << (boxes.count() ? boxes.texts()[0] : "");
  EXPECT_EQ(boxes.boxes()[0].text, "Encryption Completed.");
  EXPECT_EQ(boxes.boxes()[0].caption, "Message");
  ASSERT_EQ(names_in(dir.path()), std::vector<std::string>{armored ? "message.txt" : "message.gpg"});

  // Inside: the stored name "_CONSOLE" and UTF-8 text with CR LF line
  // ends, whatever the code page of the window; public-key rows signed by
  // the own key.
  const std::string pass = symmetric ? kPassphrase : "";
  if (armored) {
    EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  }
  EXPECT_EQ(stored_name(*home_, out, pass), "_CONSOLE");
  Decrypted d = gpg_decrypt(*home_, out, pass);
  ASSERT_TRUE(d.ok) << d.status;
  EXPECT_EQ(d.plain, crlf(kMessage));
  EXPECT_EQ(d.status.find("VALIDSIG") != std::string::npos, !symmetric) << d.status;

  EXPECT_EQ(view_file(out, symmetric ? kPassphrase : nullptr), kMessage);
  EXPECT_EQ(boxes.count(), 1u);
}

std::string round_trip_name(const ::testing::TestParamInfo<RoundTrip> &info) {
  static const char *const rows[] = {"Pubkey", "PubkeyArmor", "Symmetric", "SymmetricArmor"};
  return std::string(info.param.codepage ? "ShiftJis" : "Locale") + rows[info.param.row];
}

INSTANTIATE_TEST_SUITE_P(Rows, FyeoRoundTrip,
                         ::testing::Values(RoundTrip{nullptr, kPubkey}, RoundTrip{nullptr, kSymmetric},
                                           RoundTrip{nullptr, kPubkeyArmor}, RoundTrip{nullptr, kSymmetricArmor},
                                           RoundTrip{"SHIFT_JIS", kPubkey}, RoundTrip{"SHIFT_JIS", kSymmetric}),
                         round_trip_name);

// Under Shift_JIS the viewer shows the text in the engine's code page: a
// character Shift_JIS cannot hold is not passed through as UTF-8.
TEST_F(FyeoTest, ViewerConvertsIntoTheEnginesCodePage) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  const std::string file = dir.file("m.gpg");
  const std::string text = "日本語 \xF0\x9F\x98\x80 end\r\n";  // an emoji beyond Shift_JIS
  auto r = home_->gpg({"--symmetric", "--passphrase", kPassphrase, "--set-filename", "_CONSOLE", "-o", file},
                      fed(text));
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(view_file(file, kPassphrase), "日本語 \xF0\x9F\x98\x80 end\n");
  zelkorw_force_codepage("SHIFT_JIS");
  std::string shown = view_file(file, kPassphrase);
  EXPECT_EQ(shown.rfind("日本語 ", 0), 0u) << shown;
  EXPECT_EQ(shown.find("\xF0\x9F\x98\x80"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" end\n"), std::string::npos) << shown;
}

// ---- nothing written but the encrypted file ------------------------------------------

// Every file under a folder: path -> what identifies its contents.
struct Entry {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
};
using Snapshot = std::map<std::string, Entry>;

void snap(const std::string &folder, Snapshot &out, const std::vector<std::string> &skip) {
  DIR *d = opendir(folder.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = folder + "/" + e->d_name;
    if (std::find(skip.begin(), skip.end(), path) != skip.end()) continue;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISSOCK(st.st_mode)) continue;  // the agent's sockets
    out[path] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    if (S_ISDIR(st.st_mode)) snap(path, out, skip);
  }
  closedir(d);
}

// Sets an environment variable for the test's span.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char *name_;
  std::optional<std::string> old_;
};

// The plaintext in the forms a leak of it could take.
std::vector<std::string> forms_of(const std::string &token) {
  std::string utf16;
  for (char c : token) utf16 += std::string{c, '\0'};
  return {token, utf16};
}

bool holds_any(const std::string &path, const std::vector<std::string> &forms) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  try {
    const std::string content = read_file(path);
    for (const std::string &f : forms)
      if (content.find(f) != std::string::npos) return true;
  } catch (const std::exception &) {
    // gone again: another program's short-lived file
  }
  return false;
}

TEST_F(FyeoTest, NoFileButTheEncryptedOneAppearsAnywhere) {
  // HOME, TMPDIR and the working folder are the test's own, so every file
  // that appears there is ours: none but the encrypted one may.  The
  // GnuPG home lies in TMPDIR (its agent's sockets are left out, and gpg
  // makes its random seed file before the count starts).  Qt's file
  // dialog keeps its history (the last folder, not the message) in its
  // settings file ~/.config/QtProject.conf, which is left out of the
  // count but not of the search.  /tmp
  // and /var/tmp are shared with every other program of the machine:
  // there, and in every file that changed, no trace of the message may
  // be found (a token that exists nowhere else is part of it).
  TempDir root("zk-fyeo-root-");
  const std::string home = root.file("home"), tmp = root.file("tmp"), work = root.file("work");
  for (const std::string &d : {home, tmp, work}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ScopedEnv home_env("HOME", home), tmp_env("TMPDIR", tmp);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);
  struct Back {
    const char *cwd;
    ~Back() { (void)chdir(cwd); }
  } back{old_cwd};
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(home_->path().rfind(tmp, 0), 0u) << home_->path();
  ASSERT_TRUE(home_->gpg({"--symmetric", "--passphrase", kPassphrase, "-o", root.file("seed.gpg")}, fed("seed"))
                  .ok());
  ASSERT_TRUE(file_exists(home_->path() + "/random_seed"));
  QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"));

  std::string token = "fyeo-token-";
  for (char c : zk::test::random_bytes(16, static_cast<unsigned>(getpid()))) token += "0123456789abcdef"[c & 15];
  const std::string message = kMessage + "\n" + token;
  const std::vector<std::string> forms = forms_of(token);

  auto take = [&](const std::vector<std::string> &roots) {
    Snapshot s;
    for (const std::string &r : roots) snap(r, s, {root.path()});
    return s;
  };
  const std::vector<std::string> own = {root.path()}, shared = {"/tmp", "/var/tmp"};
  const Snapshot own_before = take(own), shared_before = take(shared);

  MessageBoxes boxes;
  const std::string out = work + "/note.gpg";
  ModalRun run = encrypt_message(message, work + "/note", kPubkey, nullptr);
  ASSERT_EQ(run.hr, 0);
  ASSERT_TRUE(file_exists(out));
  EXPECT_EQ(view_file(out, nullptr), message);
  const Snapshot own_after = take(own), shared_after = take(shared);

  auto changed = [](const Entry &a, const Entry &b) {
    return a.ino != b.ino || a.size != b.size || a.mtime.tv_sec != b.mtime.tv_sec ||
           a.mtime.tv_nsec != b.mtime.tv_nsec;
  };
  std::vector<std::string> appeared, leaked;
  for (const auto &[path, e] : own_after) {
    auto was = own_before.find(path);
    const bool qt_settings = path == home + "/.config" || path == home + "/.config/QtProject.conf";
    if (was == own_before.end() && path != out && !qt_settings) appeared.push_back(path);
    if ((was == own_before.end() || changed(was->second, e)) && holds_any(path, forms)) leaked.push_back(path);
  }
  for (const auto &[path, e] : shared_after) {
    auto was = shared_before.find(path);
    if ((was == shared_before.end() || changed(was->second, e)) && holds_any(path, forms)) leaked.push_back(path);
  }
  EXPECT_EQ(appeared, std::vector<std::string>{}) << "files that appeared";
  EXPECT_EQ(leaked, std::vector<std::string>{}) << "files that hold the message";
  EXPECT_FALSE(holds_any(out, forms)) << "the encrypted file holds the message in the clear";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "clipboard before");
}

// ---- recipients ---------------------------------------------------------------------------

TEST_F(FyeoTest, PresetRecipientsSkipEveryKeyQuestion) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  StringList to({keys_.correspondent().fingerprint});
  MessageBoxes boxes;
  // Only the text window and the save dialog: no key selection, no key file.
  ModalRun run = run_modal([&] { return encrypt(to.list, 1); },
                           {type_message("宛先は決まっている"), save_as(dir.file("m"), kPubkey)});
  ASSERT_EQ(run.hr, 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Encryption Completed."});
  // Encrypted to the correspondent alone: the home holds its public key
  // only, so gpg here cannot decrypt it, and says to whom it was made.
  Decrypted d = gpg_decrypt(*home_, dir.file("m.gpg"));
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.status.find("ENC_TO " + keys_.correspondent().subkey_fingerprint.substr(24)), std::string::npos)
      << d.status;
}

TEST_F(FyeoTest, KeyFileGivesTheRecipients) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  // The correspondent's key as a binary key file, outside the keyring.
  const std::string keyfile = dir.file("friend.gpg");
  auto r = home_->gpg({"--export", "-o", keyfile, keys_.correspondent().fingerprint});
  ASSERT_TRUE(r.ok()) << r.describe();
  home_->gpg({"--yes", "--delete-key", keys_.correspondent().fingerprint});
  MessageBoxes boxes;
  Step pick = [&](ModalWindow &w) {
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr) << w.describe();
    EXPECT_EQ(w.title(), "Select Public Key File");
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    edit->selectAll();
    edit->insert(QString::fromStdString(keyfile));
    if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open),
                      Qt::LeftButton);
  };
  ModalRun run = run_modal([&] { return encrypt(nullptr, 1); },
                           {type_message("鍵ファイルの相手へ"), save_as(dir.file("m"), kPubkey), pick});
  ASSERT_EQ(run.hr, 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Encryption Completed."});
  Decrypted d = gpg_decrypt(*home_, dir.file("m.gpg"));
  EXPECT_NE(d.status.find("ENC_TO " + keys_.correspondent().subkey_fingerprint.substr(24)), std::string::npos)
      << d.status;
}

// Regression: a public-key row without any recipient became symmetric
// encryption with the handle's passphrase (the own secret key's).
TEST_F(FyeoTest, PublicKeyRowWithoutRecipientsIsRefused) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-"), keys("zk-fyeo-keys-");
  const std::string empty_keyfile = keys.write("nothing.gpg", "not a key at all\n");
  struct Case {
    const char *what;
    bool preset_empty;
  } cases[] = {{"an empty preset list", true}, {"a key file holding no key", false}};
  for (const Case &c : cases) {
    StringList none(std::vector<std::string>{});
    MessageBoxes boxes;
    std::vector<Step> steps = {type_message("誰にも届かない"), save_as(dir.file("m"), kPubkey)};
    if (!c.preset_empty)
      steps.push_back([&](ModalWindow &w) {
        auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
        ASSERT_NE(dialog, nullptr) << w.describe();
        auto *edit = w.find<QLineEdit>("fileNameEdit");
        edit->selectAll();
        edit->insert(QString::fromStdString(empty_keyfile));
        if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
        QTest::mouseClick(
            dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open),
            Qt::LeftButton);
      });
    ModalRun run = run_modal([&] { return encrypt(c.preset_empty ? none.list : nullptr, c.preset_empty ? 0 : 1); },
                             steps);
    EXPECT_EQ(run.hr, 0) << c.what;
    std::vector<MessageBoxes::Box> shown = boxes.boxes();
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back().caption, "Error") << c.what;
    EXPECT_EQ(shown.back().text, "暗号化の相手の公開鍵がありません。中止します") << c.what;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{}) << c.what;
  }
}

// A handle without own key (the companion program's) encrypts to the
// preset recipient without signing, where signing could only fail.
TEST_F(FyeoTest, WithoutOwnKeyPublicKeyRowsAreNotSigned) {
  home_ = std::make_unique<GnupgHome>();
  home_->import_public(Key::correspondent);
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h_, *home_));
  ASSERT_EQ(zelkorw_initialize_nkf(h_, kNkf.c_str()), 0);
  ASSERT_EQ(zelkorw_getMyFpr(h_), nullptr);
  TempDir dir("zk-fyeo-");
  StringList to({keys_.correspondent().fingerprint});
  MessageBoxes boxes;
  ModalRun run = run_modal([&] { return encrypt(to.list); },
                           {type_message("署名なし"), save_as(dir.file("m"), kPubkey)});
  ASSERT_EQ(run.hr, 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Encryption Completed."});
  std::string packets = home_->gpg({"--list-packets", dir.file("m.gpg")}).out;
  EXPECT_NE(packets.find(":pubkey enc packet:"), std::string::npos) << packets;
}

// The own key's passphrase is asked before the key selection when the
// key is protected; three wrong ones end with "Incorrect Passphrase".
TEST_F(FyeoTest, ProtectedOwnKeyAsksForItsPassphrase) {
  ASSERT_NO_FATAL_FAILURE(open(Gpg::v2, Key::protected_key));
  ASSERT_EQ(zelkorw_fNeedPassphrase(h_), 1);
  const std::string own = keys_.protected_key().fingerprint;
  TempDir dir("zk-fyeo-");
  {
    MessageBoxes boxes;
    Step wrong = give_passphrase("not-the-one", false);
    ModalRun run = run_modal([&] { return encrypt(); },
                             {type_message("鍵は守られている"), save_as(dir.file("bad"), kPubkey), wrong, wrong, wrong});
    EXPECT_EQ(run.hr, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Incorrect Passphrase");
    EXPECT_EQ(boxes.boxes()[0].caption, "Error");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  }
  MessageBoxes boxes;
  const std::string text = "鍵は守られている";
  ModalRun run = run_modal([&] { return encrypt(); },
                           {type_message(text), save_as(dir.file("good"), kPubkey),
                            give_passphrase(zk::test::kFixturePassphrase, false), choose_key(own)});
  ASSERT_EQ(run.hr, 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Encryption Completed."});
  Decrypted d = gpg_decrypt(*home_, dir.file("good.gpg"), zk::test::kFixturePassphrase);
  EXPECT_EQ(d.plain, crlf(text)) << d.status;
  EXPECT_NE(d.status.find("VALIDSIG"), std::string::npos) << d.status;
}

// ---- cancels -------------------------------------------------------------------------------

TEST_F(FyeoTest, CancelInTheSaveDialogEndsWithNothingWritten) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  MessageBoxes boxes;
  // Had the text window stayed open, the driver would close it and fail.
  ModalRun run = run_modal([&] { return encrypt(); }, {type_message("保存しない"), cancel_save()});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(FyeoTest, TextWindowCancelledOrClosedEncryptsNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    const char *what;
    std::function<void(ModalWindow &)> end;
  } cases[] = {
      {"Cancel", [](ModalWindow &w) { w.press("button2"); }},
      {"close box", [](ModalWindow &w) { w.close_box(); }},
      {"Escape", [](ModalWindow &w) { w.key(Qt::Key_Escape); }},
  };
  for (const Case &c : cases) {
    MessageBoxes boxes;
    ModalRun run = run_modal([&] { return encrypt(); }, {[&](ModalWindow &w) {
                               w.type("edit1000", "やめる");
                               c.end(w);
                             }});
    EXPECT_EQ(run.hr, ZK_E_CANCELLED) << c.what;
    EXPECT_EQ(boxes.count(), 0u) << c.what;
  }
}

// ---- the encrypted file ---------------------------------------------------------------------

// Regression: the file was created before gpg ran and stayed, broken, when
// gpg failed; an existing file was emptied.
TEST_F(FyeoTest, FailedEncryptionLeavesNoFileAndAnExistingOneUntouched) {
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  const std::string existing = dir.write("old.gpg", "precious contents\n");
  struct stat was;
  ASSERT_EQ(stat(existing.c_str(), &was), 0);
  StringList nobody({std::string(40, '0')});  // no such key: gpg fails
  for (const std::string &name : {std::string("new"), std::string("old")}) {
    MessageBoxes boxes(ZK_IDYES);  // yes to "replace?"
    ModalRun run = run_modal([&] { return encrypt(nobody.list); },
                             {type_message("届かない"), save_as(dir.file(name), kPubkey)});
    EXPECT_EQ(run.hr, ZK_E_ENCRYPTION_FAILED) << name;
    for (const std::string &t : boxes.texts()) EXPECT_NE(t, "Encryption Completed.") << name;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.gpg"}) << name;
  }
  struct stat now;
  ASSERT_EQ(stat(existing.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(read_file(existing), "precious contents\n");

  // A good run replaces it.
  MessageBoxes boxes(ZK_IDYES);
  ModalRun run = run_modal([&] { return encrypt(); },
                           {type_message("新しい内容"), save_as(dir.file("old"), kSymmetric),
                            give_passphrase(kPassphrase, true)});
  ASSERT_EQ(run.hr, 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.gpg"});
  EXPECT_EQ(gpg_decrypt(*home_, existing, kPassphrase).plain, crlf("新しい内容"));
}

// ---- the viewer ------------------------------------------------------------------------------

// Regression: the viewer showed whatever gpg wrote, also after a failed
// decryption and for data that was never encrypted.
class FyeoViewerFailures : public FyeoTest, public ::testing::WithParamInterface<Gpg> {};

TEST_P(FyeoViewerFailures, ViewerStaysEmptyUnlessTheDecryptionSucceeded) {
  ASSERT_NO_FATAL_FAILURE(open(GetParam()));
  TempDir dir("zk-fyeo-");
  const std::string text = "見せてはいけない\r\n";
  const std::string sealed = dir.file("sealed.gpg"), stored = dir.file("stored.gpg"), plain = dir.file("plain.gpg");
  auto r = home_->gpg({"--symmetric", "--passphrase", kPassphrase, "--set-filename", "_CONSOLE", "-o", sealed},
                      fed(text));
  ASSERT_TRUE(r.ok()) << r.describe();
  r = home_->gpg({"--store", "--set-filename", "_CONSOLE", "-o", stored}, fed(text));
  ASSERT_TRUE(r.ok()) << r.describe();
  zk::test::write_file(plain, text);
  struct Case {
    const char *what;
    std::string file;
    const char *pass;
  } cases[] = {
      {"wrong passphrase", sealed, "wrong-passphrase"},
      {"stored, not encrypted", stored, kPassphrase},
      {"not OpenPGP at all", plain, kPassphrase},
  };
  for (const Case &c : cases) {
    MessageBoxes boxes;
    EXPECT_EQ(view_file(c.file, c.pass), "") << c.what;
    ASSERT_FALSE(boxes.boxes().empty()) << c.what << ": the failure is traced";
    EXPECT_EQ(boxes.boxes()[0].caption, "Error") << c.what;
  }
  MessageBoxes boxes;
  EXPECT_EQ(view_file(sealed, kPassphrase), "見せてはいけない\n");
  EXPECT_EQ(boxes.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Gpg, FyeoViewerFailures, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const auto &info) { return info.param == Gpg::v2 ? "gpg2" : "gpg1"; });

// Off the user-interface thread no window can be shown: -1, traced, and
// no gpg is started.
TEST_F(FyeoTest, WindowsThatCannotBeShownGiveMinusOne) {
  ASSERT_NO_FATAL_FAILURE(open());
  MessageBoxes boxes;
  HRESULT encrypted = 0, viewed = 0;
  std::thread([&] {
    encrypted = encrypt();
    viewed = zelkorw_decrypt_fyeo(h_, nullptr, nullptr, nullptr, nullptr, "/nonexistent.gpg");
  }).join();
  EXPECT_EQ(encrypted, -1);
  EXPECT_EQ(viewed, -1);
  EXPECT_FALSE(boxes.boxes().empty());
}

// ---- the hand-over from the decrypt flow ----------------------------------------------------

const archive_type_entry kArchiveTable[] = {
    {ARC_GPG, "gpg"}, {ARC_ZIP, "zip"}, {ARC_7Z, "7z"}, {ARC_TAR, "tar"}, {ARC_NONE, nullptr},
};

TEST_F(FyeoTest, DecryptFlowShowsConsoleContentAndWritesNothing) {
  // Without a handle a built flow refuses before any window; the entry
  // that is not built yet answers E_NOTIMPL.
  if (zelkorw_zgpdecrypt(nullptr, nullptr, "x.gpg", nullptr, nullptr, nullptr, 0, 0, kArchiveTable) ==
      static_cast<HRESULT>(0x80004001))
    GTEST_SKIP() << "zelkorw_zgpdecrypt is not built yet (it answers E_NOTIMPL)";
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-"), dest("zk-fyeo-dest-"), tree("zk-fyeo-tree-");
  // A message, and one whose plaintext is a real tar archive.
  tree.write("inner.txt", "would be unpacked\n");
  auto tar = zk::test::run({zk::test::kTar, "-cf", "-", "-C", tree.path(), "inner.txt"});
  ASSERT_TRUE(tar.ok()) << tar.describe();
  ASSERT_EQ(tar.out.compare(257, 5, "ustar"), 0);
  struct Case {
    const char *what;
    std::string input;
    std::string plain;
    std::string shown;  // empty: only that the viewer showed it
  } cases[] = {
      {"text", dir.file("text.gpg"), "手渡しの伝言\r\n", "手渡しの伝言\n"},
      {"tar-looking plaintext", dir.file("tar.gpg"), tar.out, ""},
  };
  for (const Case &c : cases) {
    auto r = home_->gpg({"--encrypt", "--recipient", keys_.own().fingerprint, "--set-filename", "_CONSOLE", "-o",
                         c.input},
                        fed(c.plain));
    ASSERT_TRUE(r.ok()) << r.describe();
    const auto beside = names_in(dir.path());
    MessageBoxes boxes;
    std::string shown = "(viewer never shown)";
    ModalRun run = run_modal(
        [&] {
          return zelkorw_zgpdecrypt(h_, nullptr, c.input.c_str(), dest.path().c_str(), nullptr, nullptr, 0, 0,
                                    kArchiveTable);
        },
        {view(shown)});
    EXPECT_EQ(run.hr, 0) << c.what;
    if (c.shown.empty()) {
      EXPECT_NE(shown.find("would be unpacked"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(shown, c.shown) << c.what;
    }
    EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(names_in(dir.path()), beside) << c.what;
  }
}

// ---- the X11 selections ------------------------------------------------------------

// Set in the copy of this program that runs on a display of its own.
constexpr char kOnDisplay[] = "ZK_FYEO_ON_OWN_DISPLAY";

// The PRIMARY selection as another X client (xclip) reads it; "" when no
// program owns one.  Events are handled meanwhile, so that an owner in
// this very process can answer.
std::string primary_selection() {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
  if (!xclip.waitForStarted(5000)) return "(xclip did not start)";
  for (int i = 0; i < 250 && xclip.state() != QProcess::NotRunning; ++i) QTest::qWait(20);
  if (xclip.state() != QProcess::NotRunning) {
    xclip.kill();
    xclip.waitForFinished(2000);
    return "(xclip hung)";
  }
  return xclip.readAllStandardOutput().toStdString();
}

// For Your Eyes Only text never becomes a selection the program owns:
// selected with a double click and with Ctrl+A in the viewer, it is not
// in the PRIMARY selection another X client reads, neither while the
// viewer is open nor after it has closed.  Runs this test again on an X
// server of its own (the platform plugin xcb).
TEST_F(FyeoTest, ViewedTextNeverBecomesTheX11PrimarySelection) {
  if (!std::getenv(kOnDisplay)) {
    if (zk::test::find_program("Xvfb").empty() || zk::test::find_program("xclip").empty())
      GTEST_SKIP() << "needs Xvfb and xclip (scripts/setup.sh installs both)";
    zk::test::XServer display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Under the leak checker: the X platform's D-Bus library keeps a block
    // of its own until the end, which is no leak of ours.
    TempDir rules("zk-lsan-");
    const std::string suppressions = rules.write("dbus.supp", "leak:libdbus-1.so\n");
    const char *lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsan_options =
        std::string(lsan && *lsan ? std::string(lsan) + ":" : "") + "suppressions=" + suppressions;
    // Under the thread checker: xclip is started from a process whose Qt
    // threads already run, and the child it forks only executes xclip.
    const char *tsan = std::getenv("TSAN_OPTIONS");
    const std::string tsan_options = std::string(tsan && *tsan ? std::string(tsan) + ":" : "") + "die_after_fork=0";
    auto r = zk::test::run({self, "--gtest_filter=FyeoTest.ViewedTextNeverBecomesTheX11PrimarySelection"},
                           {.env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name(), std::string(kOnDisplay) + "=1",
                                    "LSAN_OPTIONS=" + lsan_options, "TSAN_OPTIONS=" + tsan_options},
                            .timeout_ms = 120000});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    return;
  }
  ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "the platform has no PRIMARY selection";
  ASSERT_NO_FATAL_FAILURE(open());
  TempDir dir("zk-fyeo-");
  const std::string secret = "secret words for the eyes only";
  auto r = home_->gpg({"--encrypt", "--recipient", keys_.own().fingerprint, "--set-filename", "_CONSOLE", "-o",
                       dir.file("m.gpg")},
                      fed(secret + "\r\n"));
  ASSERT_TRUE(r.ok()) << r.describe();
  QGuiApplication::clipboard()->clear(QClipboard::Selection);
  std::string shown, while_open = "(never read)";
  ModalRun run = run_modal(
      [&] { return zelkorw_decrypt_fyeo(h_, nullptr, nullptr, nullptr, nullptr, dir.file("m.gpg").c_str()); },
      {[&](ModalWindow &w) {
        auto *edit = w.find<QPlainTextEdit>("edit1000");
        ASSERT_NE(edit, nullptr);
        shown = edit->toPlainText().toStdString();
        QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 8));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 40));
        QTest::qWait(100);
        EXPECT_FALSE(QGuiApplication::clipboard()->ownsSelection());
        while_open = primary_selection();
        w.press("button1");
      }});
  EXPECT_EQ(run.hr, 0);
  EXPECT_NE(shown.find(secret), std::string::npos) << shown;
  EXPECT_EQ(while_open.find("secret"), std::string::npos) << while_open;
  QTest::qWait(100);
  EXPECT_FALSE(QGuiApplication::clipboard()->ownsSelection());
  const std::string after = primary_selection();
  EXPECT_EQ(after.find("secret"), std::string::npos) << after;
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().find("secret"), std::string::npos);
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
