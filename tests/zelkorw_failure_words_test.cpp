// Failures the user can act on are said as sentences, never as source
// positions: a table of real failures of the decrypt flow and of the
// encryption, on real gpg, each with the sentence shown and no position
// in it (the position stays in the box's detailed text).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <functional>
#include <regex>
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
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::Step;
using zk::test::StringList;
using zk::test::TempDir;
using zk::test::read_file;
using zk::test::run_modal;

const archive_type_entry kTable[] = {{ARC_GPG, "gpg"}, {ARC_NONE, ""}};

std::string engine_string(uint32_t id) {
  char buffer[MAX_PATH];
  zelkorw_LoadString(id, buffer, sizeof buffer);
  return buffer;
}

// A source position as the trace writes it: "zelkorw/flows/x:12".
bool has_position(const std::string &text) {
  static const std::regex position(R"((zelkorw?|util|platform|Corvella|appcommon|appui)/[A-Za-z_/]+:[0-9]+)");
  return std::regex_search(text, position);
}

void check_run(const zk::test::RunResult &r, const std::string &what) {
  ASSERT_TRUE(r.ok()) << what << ": " << r.describe();
}

// The last 16 digits of a fingerprint in groups of four, as the sentences name keys.
std::string grouped_id(const std::string &fpr) {
  std::string id = fpr.substr(fpr.size() - 16);
  for (size_t at = 12; at > 0; at -= 4) id.insert(at, " ");
  return id;
}

class FailureWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
  }

  // plain encrypted by gpg of home_ with args (recipients or --symmetric).
  std::string encrypted(const std::string &file, const std::vector<std::string> &how) {
    std::string plain = work_.write("plain-" + file, "the message\n");
    std::string out = in_.file(file);
    std::vector<std::string> args = {"--always-trust", "-o", out};
    args.insert(args.end(), how.begin(), how.end());
    args.push_back(plain);
    check_run(home_.gpg(args), "encrypting " + file);
    return out;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  TempDir in_{"zk-words-in-"};
  TempDir work_{"zk-words-work-"};
};

// The decrypt flow's failures: each said in one box whose text is the
// sentence and whose detailed text holds the trace's position.
TEST_F(FailureWordsTest, DecryptFailuresAreSaidAsSentences) {
  struct Row {
    const char *what;
    std::function<std::string()> input;
    std::string starts;               // the sentence's start
    std::vector<std::string> names;   // what it names besides
    std::string caption = "Error";
  };
  const auto &other = keys_.correspondent();
  std::vector<Row> rows;
  rows.push_back({"file for another key",
                  [&] { return encrypted("other.gpg", {"-r", other.fingerprint, "--encrypt"}); },
                  engine_string(300),
                  {grouped_id(other.subkey_fingerprint), other.user_ids[0]}});
  rows.push_back({"damaged data",
                  [&] {
                    std::string path = encrypted("damaged.gpg", {"-r", keys_.own().fingerprint, "--encrypt"});
                    std::string bytes = read_file(path);
                    // A byte of the encrypted packet's body changed.
                    bytes[bytes.size() - 30] = static_cast<char>(bytes[bytes.size() - 30] ^ 0x55);
                    zk::test::write_file(path, bytes);
                    return path;
                  },
                  engine_string(303),
                  {}});
  rows.push_back({"not OpenPGP data",
                  [&] { return in_.write("notes.gpg", "plain notes, never encrypted\n"); },
                  engine_string(149),
                  {},
                  "Decryption Failed"});
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string input = row.input();
    zelkorw_handle *h = nullptr;
    ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home_));
    MessageBoxes boxes;
    HRESULT hr = zk::test::without_window(
        [&] { return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable); });
    zk::test::close_engine(&h, home_);
    EXPECT_NE(hr, 0);
    ASSERT_EQ(boxes.count(), 1u);
    const MessageBoxes::Box box = boxes.boxes()[0];
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.text.rfind(row.starts, 0), 0u) << box.text;
    for (const std::string &name : row.names) EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
    EXPECT_FALSE(has_position(box.text)) << box.text;
    if (row.caption == "Error") {
      EXPECT_TRUE(has_position(box.details)) << box.details;
    }
  }
}

// Wrong passphrase, then Cancel: the second prompt says the first was
// wrong ("attempt 2 of 3"); Cancel ends the flow quietly, with no
// "Incorrect Passphrase".
TEST_F(FailureWordsTest, WrongPassphraseThenCancelIsACancellation) {
  GnupgHome home;
  home.import_secret(Key::protected_key);
  const auto &key = keys_.protected_key();
  std::string plain = work_.write("p.txt", "protected\n");
  std::string input = in_.file("p.txt.gpg");
  check_run(home.gpg({"--always-trust", "-r", key.fingerprint, "-o", input, "--encrypt", plain}), "encrypting");
  zelkorw_handle *h = nullptr;
  ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&h, home));
  ASSERT_EQ(zelkorw_fNeedPassphrase(h), 1);
  MessageBoxes boxes;
  std::string second;
  ModalRun run = run_modal(
      [&] { return zelkorw_zgpdecrypt(h, nullptr, input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable); },
      {[&](ModalWindow &w) {
         EXPECT_NE(w.text("static1018").find(key.user_ids[0]), std::string::npos) << w.text("static1018");
         EXPECT_NE(w.text("static1018").find(grouped_id(key.fingerprint)), std::string::npos);
         w.type("edit1004", "not-the-passphrase");
         w.press("ok");
       },
       [&](ModalWindow &w) {
         second = w.text("static1018");
         w.press("cancel");
       }});
  zk::test::close_engine(&h, home);
  EXPECT_EQ(run.hr, 0);  // the user gave up: no failure
  EXPECT_EQ(second.rfind("パスフレーズが違います。2 回目 / 全 3 回\n", 0), 0u) << second;
  EXPECT_EQ(boxes.count(), 0u) << (boxes.count() ? boxes.boxes()[0].text : "");
}

// A small file system for as long as it lives, mounted as root (else
// not made: mounted() is false): full (a tmpfs of 64 KiB), or read-only.
class SmallDisk {
 public:
  explicit SmallDisk(bool read_only) {
    if (::geteuid() != 0) return;
    const unsigned long flags = read_only ? MS_RDONLY : 0;
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, "size=64k,mode=0700") != 0) return;
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string file(const std::string &name) const { return dir_.file(name); }

 private:
  TempDir dir_{"zk-disk-"};
  bool mounted_ = false;
};

// The encryption's failures: an expired recipient key (with its reason
// and user ID) and a full disk (which gpg tells in no status line) said in
// the progress window before its closing line; a folder without
// permission and a missing gpg said in the error box, the position in its
// detailed text.
TEST_F(FailureWordsTest, EncryptionFailuresAreSaidAsSentences) {
  // A key made in the past that expired a day later.
  check_run(home_.gpg({"--faked-system-time", "20200101T000000", "--passphrase", "", "--quick-gen-key",
                       "Expired Recipient <expired@example.org>", "rsa1024", "default", "1d"}),
            "making an expired key");
  zk::test::RunResult listed = home_.gpg({"--with-colons", "--list-keys", "expired@example.org"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listed.out, m, std::regex("fpr:+([0-9A-F]{40}):"))) << listed.out;
  const std::string expired = m[1];
  // A gpg that is gone by the time the encryption starts.
  TempDir bin("zk-words-bin-");
  const std::string gone = bin.file("gpg");

  SmallDisk full(false), read_only(true);
  struct Row {
    const char *what;
    std::string recipient, output, said;
    std::vector<std::string> names;
    bool in_box;  // said in the error box, not in the window
    std::string gpg;  // the handle's gpg ("": the home's)
  };
  std::vector<Row> rows = {
      {"expired recipient", expired, work_.file("to-expired.gpg"), "次の鍵は暗号化に使えません (有効期限切れ):",
       {grouped_id(expired), "Expired Recipient <expired@example.org>"}, false, ""},
      {"missing gpg", keys_.own().fingerprint, work_.file("no-gpg.gpg"), engine_string(319), {gone}, true, gone},
  };
  std::vector<std::string> skipped;
  if (full.mounted())
    rows.push_back({"full disk", keys_.own().fingerprint, full.file("big.gpg"), engine_string(314), {}, false, ""});
  else
    skipped.push_back("full disk");
  if (read_only.mounted())
    rows.push_back({"no permission", keys_.own().fingerprint, read_only.file("out.gpg"), engine_string(316),
                    {read_only.file("out.gpg")}, true, ""});
  else
    skipped.push_back("no permission");
  std::string input = work_.write("big.bin", zk::test::random_bytes(512 * 1024, 3));
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    zk::test::Handle handle;
    if (row.gpg.empty()) {
      ASSERT_NO_FATAL_FAILURE(zk::test::open_engine(&handle.h, home_));
    } else {
      ASSERT_EQ(::symlink(home_.program().c_str(), row.gpg.c_str()), 0);
      ASSERT_EQ(zelkorw_initialize(&handle.h, row.gpg.c_str(), home_.path().c_str(), nullptr), 0);
      ASSERT_EQ(::unlink(row.gpg.c_str()), 0);
    }
    StringList to{row.recipient};
    MessageBoxes boxes;
    ModalRun o = run_modal([&] {
      return zelkorw_encrypt(handle.h, nullptr, nullptr, nullptr, input.c_str(), row.output.c_str(), to.list, nullptr,
                             0, 0);
    });
    EXPECT_EQ(o.hr, 0);
    EXPECT_FALSE(has_position(o.log)) << o.log;
    if (row.in_box) {
      ASSERT_EQ(boxes.count(), 1u);
      const MessageBoxes::Box box = boxes.boxes()[0];
      EXPECT_EQ(box.caption, "Error");
      EXPECT_EQ(box.text.rfind(row.said, 0), 0u) << box.text;
      for (const std::string &name : row.names) EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
      EXPECT_FALSE(has_position(box.text)) << box.text;
      EXPECT_TRUE(has_position(box.details)) << box.details;
    } else {
      EXPECT_NE(o.log.find(row.said), std::string::npos) << o.log;
      for (const std::string &name : row.names) EXPECT_NE(o.log.find(name), std::string::npos) << o.log;
      EXPECT_TRUE(zk::test::ends_with(o.log, "\nEncryption Failed\n")) << o.log;
      EXPECT_EQ(boxes.count(), 0u);
    }
    home_.kill_agent();
  }
  if (!skipped.empty())
    GTEST_SKIP() << "the full and the read-only disk are tmpfs mounts, made only as root; not root here";
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
