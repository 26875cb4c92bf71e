// The key-edit dialogues and the general edit job, run against real gpg 2
// and gpg 1.4 on the fixture keys, each test in a GnuPG home of its own.
// Every result is proven with gpg itself: the user IDs and owner trust it
// lists, and signatures and decryptions with the old and new passphrases
// after the agent has been made to forget what it cached.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/processes.h"
#include "support/strings.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKey;
using zk::test::FixtureKeys;
using zk::test::Gpg;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::RunResult;
using zk::test::split;

constexpr char kPass[] = "fixture-pass";
constexpr char kNewPass[] = "changed-pass-1";
constexpr char kWrongPass[] = "not-the-pass";

// Process ids of gpg programs (not the agent) still serving home.
std::vector<int> gpg_pids(const std::string &home) {
  std::vector<int> pids;
  for (const zk::test::ProcessCmdline &p : zk::test::command_lines()) {
    std::vector<std::string> args = split(p.cmdline, '\0');
    std::string prog = args[0].substr(args[0].rfind('/') + 1);
    if (prog != "gpg" && prog != "gpg1") continue;
    if (p.cmdline.find(home) != std::string::npos) pids.push_back(static_cast<int>(p.pid));
  }
  return pids;
}

class EditTest : public ::testing::TestWithParam<Gpg> {
 protected:
  void SetUp() override { FixtureKeys::get(); }

  void TearDown() override {
    for (auto &h : homes_) {
      EXPECT_TRUE(gpg_pids(h->path()).empty()) << "a gpg is left running for " << h->path();
    }
    homes_.clear();
  }

  // A fresh home holding the secret key k.
  GnupgHome &home_with(Key k) {
    homes_.push_back(std::make_unique<GnupgHome>(GetParam()));
    homes_.back()->import_secret(k);
    return *homes_.back();
  }

  static const FixtureKey &key(Key k) { return FixtureKeys::get().key(k); }

  static std::vector<std::string> user_ids(const GnupgHome &home, const FixtureKey &k) {
    RunResult r = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", k.fingerprint});
    EXPECT_TRUE(r.ok()) << r.describe();
    std::vector<std::string> uids;
    for (const std::string &line : split(r.out, '\n')) {
      std::vector<std::string> f = split(line, ':');
      if (f.size() > 9 && f[0] == "uid") uids.push_back(f[9]);
    }
    return uids;
  }

  static std::string ownertrust(const GnupgHome &home, const FixtureKey &k) {
    RunResult r = home.gpg({"--export-ownertrust"});
    for (const std::string &line : split(r.out, '\n')) {
      if (line.rfind(k.fingerprint + ":", 0) == 0) return line.substr(k.fingerprint.size() + 1, 1);
    }
    return "";
  }

  // gpg 2: makes the agent forget every passphrase it holds for k.
  static void forget(const GnupgHome &home, const FixtureKey &k) {
    if (home.version() != Gpg::v2) return;
    RunResult r = home.gpg({"--with-colons", "--with-keygrip", "--list-secret-keys", k.fingerprint});
    std::vector<std::string> argv = {"gpg-connect-agent", "--homedir", home.path()};
    for (const std::string &line : split(r.out, '\n')) {
      std::vector<std::string> f = split(line, ':');
      if (f.size() > 9 && f[0] == "grp") argv.push_back("CLEAR_PASSPHRASE --mode=normal " + f[9]);
    }
    argv.push_back("/bye");
    RunResult c = zk::test::run(argv);
    ASSERT_TRUE(c.ok()) << c.describe();
  }

  // A signature by k made with passphrase alone, the agent's cache cleared.
  bool signs(const GnupgHome &home, const FixtureKey &k, const std::string &passphrase) {
    forget(home, k);
    zk::test::TempDir dir("zk-sig-");
    std::string pass = dir.write("pass", passphrase + "\n");
    std::string data = dir.write("data", "signed text\n");
    RunResult r = home.gpg({"--passphrase-file", pass, "--local-user", k.fingerprint, "--output",
                            dir.file("data.sig"), "--detach-sign", data});
    return r.ok() && zk::test::file_exists(dir.file("data.sig"));
  }

  // A message to k decrypted with passphrase alone, the agent's cache cleared.
  bool decrypts(const GnupgHome &home, const FixtureKey &k, const std::string &passphrase) {
    zk::test::TempDir dir("zk-dec-");
    std::string pass = dir.write("pass", passphrase + "\n");
    std::string data = dir.write("data", "secret text\n");
    RunResult e = home.gpg({"--trust-model", "always", "--recipient", k.fingerprint, "--output",
                            dir.file("data.gpg"), "--encrypt", data});
    EXPECT_TRUE(e.ok()) << e.describe();
    forget(home, k);
    RunResult d = home.gpg({"--passphrase-file", pass, "--output", dir.file("out"), "--decrypt",
                            dir.file("data.gpg")});
    return d.ok() && zk::test::read_file(dir.file("out")) == "secret text\n";
  }

  std::string gpg_program(const GnupgHome &home) const { return home.program(); }

 private:
  std::vector<std::unique_ptr<GnupgHome>> homes_;
};

// ---- replacing the user ID --------------------------------------------------

struct UserIdRow {
  const char *what;
  Key key;
  const char *passphrase;
  const char *comment;
  HRESULT result;
  const char *user_id;  // the only user ID afterwards; null: unchanged
};

const UserIdRow kUserIdRows[] = {
    {"unprotected key, with comment", Key::own, nullptr, "home", 0, "New Owner (home) <new@example.org>"},
    {"unprotected key, empty comment", Key::own, nullptr, "", 0, "New Owner <new@example.org>"},
    {"protected key, with comment", Key::protected_key, kPass, "work", 0, "New Owner (work) <new@example.org>"},
    {"protected key, empty comment", Key::protected_key, kPass, "", 0, "New Owner <new@example.org>"},
    // gpg asks for the passphrase where the dialogue expects the next command.
    {"protected key without passphrase", Key::protected_key, nullptr, "", ZK_E_INVALID_DATA, nullptr},
    // gpg 1.4 asks again; gpg 2 reports "ERROR keysig" and goes on, which
    // must not lead to the old user ID being deleted with no new one.
    {"protected key, wrong passphrase", Key::protected_key, kWrongPass, "", ZK_E_INVALID_DATA, nullptr},
};

TEST_P(EditTest, ChangeUserIdReplacesTheUserIdAndTrustsUltimately) {
  for (const UserIdRow &row : kUserIdRows) {
    SCOPED_TRACE(row.what);
    GnupgHome &home = home_with(row.key);
    const FixtureKey &k = key(row.key);
    HRESULT hr = zelkor_changeuserid(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                     k.fingerprint.c_str(), "New Owner", "new@example.org", row.comment,
                                     row.passphrase);
    EXPECT_EQ(hr, row.result);
    if (row.user_id) {
      EXPECT_EQ(user_ids(home, k), std::vector<std::string>{row.user_id});
      EXPECT_EQ(ownertrust(home, k), "6");
    } else {
      EXPECT_EQ(user_ids(home, k), k.user_ids);
    }
  }
}

TEST_P(EditTest, ChangeUserIdDeletesOnlyTheFirstUserId) {
  GnupgHome &home = home_with(Key::two_uids);
  const FixtureKey &k = key(Key::two_uids);
  ASSERT_EQ(k.user_ids.size(), 2u);
  ASSERT_EQ(zelkor_changeuserid(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                k.fingerprint.c_str(), "New Twin", "new.twin@example.org", "", nullptr),
            0);
  std::vector<std::string> uids = user_ids(home, k);
  std::sort(uids.begin(), uids.end());
  std::vector<std::string> expected = {k.user_ids[1], "New Twin <new.twin@example.org>"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uids, expected);
}

TEST_P(EditTest, ChangeUserIdRefusesLineBreaksBeforeStartingGpg) {
  GnupgHome &home = home_with(Key::own);
  const FixtureKey &k = key(Key::own);
  // A line break would turn one answer into two ("save" among them).
  for (const char *name : {"Eve\nsave", "Eve\rsave"}) {
    EXPECT_EQ(zelkor_changeuserid(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                  k.fingerprint.c_str(), name, "eve@example.org", "", nullptr),
              ZK_E_INVALIDARG);
  }
  EXPECT_EQ(zelkor_changeuserid(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                k.fingerprint.c_str(), "Eve Example", "eve@example.org", "a\nb", nullptr),
            ZK_E_INVALIDARG);
  EXPECT_EQ(user_ids(home, k), k.user_ids);
}

// gpg 2's agent keeps a passphrase after a use of the key and then does
// not ask for it in the user-ID dialogue: the question is left out.
TEST_P(EditTest, ChangeUserIdWithThePassphraseCachedByTheAgent) {
  if (GetParam() != Gpg::v2) GTEST_SKIP() << "gpg 1.4 has no agent cache";
  GnupgHome &home = home_with(Key::protected_key);
  const FixtureKey &k = key(Key::protected_key);
  zk::test::TempDir dir("zk-sig-");
  std::string pass = dir.write("pass", std::string(kPass) + "\n");
  ASSERT_TRUE(home.gpg({"--passphrase-file", pass, "--local-user", k.fingerprint, "--output",
                        dir.file("s"), "--detach-sign", dir.write("d", "x")})
                  .ok());
  EXPECT_EQ(zelkor_changeuserid(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                k.fingerprint.c_str(), "New Owner", "new@example.org", "", kPass),
            0);
  EXPECT_EQ(user_ids(home, k), std::vector<std::string>{"New Owner <new@example.org>"});
}

// ---- changing the passphrase --------------------------------------------------

struct PassphraseRow {
  const char *what;
  Key key;
  const char *old_passphrase;
  const char *new_passphrase;
  HRESULT result;
  const char *works;   // the passphrase the key pair takes afterwards
  const char *fails;   // one it refuses afterwards, or null
};

const PassphraseRow kPassphraseRows[] = {
    {"protected to protected", Key::protected_key, kPass, kNewPass, 0, kNewPass, kPass},
    {"protected to empty", Key::protected_key, kPass, "", 0, "", nullptr},
    {"protected to null", Key::protected_key, kPass, nullptr, 0, "", nullptr},
    {"empty to protected", Key::own, "", kNewPass, 0, kNewPass, ""},
    {"null to protected", Key::own, nullptr, kNewPass, 0, kNewPass, ""},
    {"empty to empty", Key::own, "", "", 0, "", nullptr},
    // gpg 1.4 asks for the old passphrase again where the new one is
    // expected; gpg 2 is caught before the dialogue.
    {"wrong old passphrase", Key::protected_key, kWrongPass, kNewPass, ZK_E_INVALID_DATA, kPass, kNewPass},
    {"protected key, no old passphrase", Key::protected_key, nullptr, kNewPass, ZK_E_INVALID_DATA, kPass,
     kNewPass},
};

TEST_P(EditTest, ChangePassphraseReprotectsEverySecretKey) {
  for (const PassphraseRow &row : kPassphraseRows) {
    SCOPED_TRACE(row.what);
    GnupgHome &home = home_with(row.key);
    const FixtureKey &k = key(row.key);
    HRESULT hr = zelkor_changepassphrase(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                         k.fingerprint.c_str(), row.old_passphrase, row.new_passphrase);
    EXPECT_EQ(hr, row.result);
    // The primary key signs, the subkey decrypts: both must take it.
    EXPECT_TRUE(signs(home, k, row.works));
    EXPECT_TRUE(decrypts(home, k, row.works));
    if (row.fails) {
      EXPECT_FALSE(signs(home, k, row.fails));
      EXPECT_FALSE(decrypts(home, k, row.fails));
    }
  }
}

// After a signature gpg 2's agent holds the old passphrase and would not
// ask for it; the change must still come out right.
TEST_P(EditTest, ChangePassphraseWithTheOldOneCachedByTheAgent) {
  GnupgHome &home = home_with(Key::protected_key);
  const FixtureKey &k = key(Key::protected_key);
  zk::test::TempDir dir("zk-sig-");
  std::string pass = dir.write("pass", std::string(kPass) + "\n");
  ASSERT_TRUE(home.gpg({"--passphrase-file", pass, "--local-user", k.fingerprint, "--output",
                        dir.file("s"), "--detach-sign", dir.write("d", "x")})
                  .ok());
  EXPECT_EQ(zelkor_changepassphrase(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                    k.fingerprint.c_str(), kPass, kNewPass),
            0);
  EXPECT_TRUE(signs(home, k, kNewPass));
  EXPECT_TRUE(decrypts(home, k, kNewPass));
  EXPECT_FALSE(signs(home, k, kPass));
}

TEST_P(EditTest, ChangePassphraseRefusesLineBreaks) {
  GnupgHome &home = home_with(Key::protected_key);
  const FixtureKey &k = key(Key::protected_key);
  EXPECT_EQ(zelkor_changepassphrase(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                    k.fingerprint.c_str(), kPass, "new\npass"),
            ZK_E_INVALIDARG);
  EXPECT_TRUE(signs(home, k, kPass));
}

// Every child the change starts (the key listing, gpg-connect-agent, the
// proof signature, the editor) gets the passphrases on pipes only.
TEST_P(EditTest, ChangePassphrasePutsNoPassphraseOnACommandLine) {
  GnupgHome &home = home_with(Key::protected_key);
  const FixtureKey &k = key(Key::protected_key);
  std::atomic<bool> done{false};
  std::atomic<int> seen{0}, samples{0};
  std::thread watcher([&] {
    while (!done) {
      DIR *proc = ::opendir("/proc");
      while (dirent *e = proc ? ::readdir(proc) : nullptr) {
        std::string cmdline;
        try {
          cmdline = zk::test::read_file(std::string("/proc/") + e->d_name + "/cmdline");
        } catch (const std::exception &) {
          continue;
        }
        if (cmdline.find(home.path()) == std::string::npos) continue;
        ++samples;
        if (cmdline.find(kPass) != std::string::npos || cmdline.find(kNewPass) != std::string::npos) ++seen;
      }
      if (proc) ::closedir(proc);
    }
  });
  HRESULT hr = zelkor_changepassphrase(home.program().c_str(), home.path().c_str(), nullptr, nullptr,
                                       k.fingerprint.c_str(), kPass, kNewPass);
  done = true;
  watcher.join();
  EXPECT_EQ(hr, 0);
  EXPECT_GT(samples.load(), 0);
  EXPECT_EQ(seen.load(), 0);
}

// ---- the general edit job -----------------------------------------------------

struct JobStep {
  int32_t code;
  const char *keyword;
  const char *answer;
};

TEST_P(EditTest, EditJobRunsACallersDialogue) {
  GnupgHome &home = home_with(Key::protected_key);
  const FixtureKey &k = key(Key::protected_key);
  ASSERT_NE(ownertrust(home, k), "6");
  const JobStep steps[] = {
      {ZELKOR_STATUS_GET_LINE, "keyedit.prompt", "trust"},
      {ZELKOR_STATUS_GET_LINE, "edit_ownertrust.value", "5"},
      {ZELKOR_STATUS_GET_BOOL, "edit_ownertrust.set_ultimate", "y"},
      {ZELKOR_STATUS_GET_LINE, nullptr, "save"},
  };
  zelkor_gpg_editkey *job = nullptr;
  ASSERT_EQ(zelkor_gpg_editkey_create(home.program().c_str(), home.path().c_str(), nullptr, nullptr, 0,
                                      k.fingerprint.c_str(), &job),
            0);
  for (const JobStep &s : steps) {
    ASSERT_EQ(zelkor_gpg_editkey_wait_write_command(job, s.code, s.keyword), 0) << s.answer;
    ASSERT_EQ(zelkor_gpg_editkey_write_command(job, s.answer), 0);
  }
  EXPECT_EQ(zelkor_gpg_editkey_finish(job), 0);
  EXPECT_EQ(zelkor_gpg_editkey_release(&job), 0);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(ownertrust(home, k), "6");
}

TEST_P(EditTest, EditJobEndsAtAnUnexpectedQuestion) {
  GnupgHome &home = home_with(Key::own);
  const FixtureKey &k = key(Key::own);
  zelkor_gpg_editkey *job = nullptr;
  ASSERT_EQ(zelkor_gpg_editkey_create(home.program().c_str(), home.path().c_str(), nullptr, nullptr, 0,
                                      k.fingerprint.c_str(), &job),
            0);
  ASSERT_EQ(zelkor_gpg_editkey_wait_write_command(job, ZELKOR_STATUS_GET_LINE, "keyedit.prompt"), 0);
  ASSERT_EQ(zelkor_gpg_editkey_write_command(job, "adduid"), 0);
  // gpg asks for the name now, a question of the same kind but another keyword.
  EXPECT_EQ(zelkor_gpg_editkey_wait_write_command(job, ZELKOR_STATUS_GET_LINE, "keyedit.prompt"),
            ZK_E_INVALID_DATA);
  // Waiting for a question of another kind fails the same way.
  EXPECT_EQ(zelkor_gpg_editkey_release(&job), 0);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(user_ids(home, k), k.user_ids);

  ASSERT_EQ(zelkor_gpg_editkey_create(home.program().c_str(), home.path().c_str(), nullptr, nullptr, 0,
                                      k.fingerprint.c_str(), &job),
            0);
  EXPECT_EQ(zelkor_gpg_editkey_wait_write_command(job, ZELKOR_STATUS_GET_BOOL, nullptr), ZK_E_INVALID_DATA);
  EXPECT_EQ(zelkor_gpg_editkey_release(&job), 0);
}

TEST_P(EditTest, EditJobThatCannotStartLeavesNoJob) {
  zk::test::TempDir dir("zk-none-");
  zelkor_gpg_editkey *job = nullptr;
  EXPECT_NE(zelkor_gpg_editkey_create(dir.file("no-such-gpg").c_str(), dir.path().c_str(), nullptr, nullptr,
                                      0, "0123", &job),
            0);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(zelkor_gpg_editkey_release(&job), 0);
}

INSTANTIATE_TEST_SUITE_P(Gpg, EditTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const ::testing::TestParamInfo<Gpg> &info) {
                           return info.param == Gpg::v2 ? std::string("gpg2") : std::string("gpg1");
                         });

}  // namespace
