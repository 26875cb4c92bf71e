// After every job that unlocked the protected fixture key, and after
// zelkorw_release, gpg 2's agent holds no passphrase for it any more: an
// outside "gpg --batch --pinentry-mode error --detach-sign" in the same
// home, which can sign only with a passphrase the agent cached, fails.
// gpg 1.4 has no agent and keeps nothing after a job.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::Gpg;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::RunResult;
using zk::test::TempDir;

const bool kSigpipeIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

constexpr char kPass[] = "fixture-pass";

class UnlockTest : public ::testing::TestWithParam<Gpg> {
 protected:
  void SetUp() override {
    if (GetParam() == Gpg::v1) GTEST_SKIP() << "gpg 1.4 has no agent: no passphrase outlives its job";
    home_.import_secret(Key::protected_key);
    data_ = dir_.write("data.txt", "data to sign\n");
  }

  const zk::test::FixtureKey &key() const { return FixtureKeys::get().protected_key(); }
  const char *gpg() const { return home_.program().c_str(); }
  const char *home() const { return home_.path().c_str(); }

  // Another process of the user signs without giving a passphrase: it
  // succeeds only while the agent has the passphrase cached.
  bool outside_signs_without_passphrase() {
    std::string out = dir_.file("outside-" + std::to_string(++outside_) + ".sig");
    RunResult r = zk::test::run({home_.program(), "--homedir", home_.path(), "--batch", "--no-tty",
                                 "--pinentry-mode", "error", "--local-user", key().fingerprint, "--output",
                                 out, "--detach-sign", data_});
    return r.ok();
  }

  // The agent caches the passphrase as any use of the key would.
  void cache_passphrase() {
    zk::test::RunOptions pass;
    pass.input = std::string(kPass) + "\n";
    RunResult r = home_.gpg({"--passphrase-fd", "0", "--local-user", key().fingerprint, "--output",
                             dir_.file("cache-" + std::to_string(++outside_) + ".sig"), "--detach-sign", data_},
                            pass);
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(outside_signs_without_passphrase()) << "the agent did not cache the passphrase";
  }

  // A file encrypted to the protected key.
  std::string encrypted(const std::string &plain) {
    std::string out = dir_.file("enc-" + std::to_string(++outside_) + ".gpg");
    RunResult r = home_.gpg({"--always-trust", "--recipient", key().fingerprint, "--output", out, "--encrypt",
                             dir_.write("plain-" + std::to_string(outside_), plain)});
    if (!r.ok()) throw std::runtime_error("encrypting: " + r.describe());
    return out;
  }

  // Runs a job from the file at in into a new file; gpg's exit code.
  uint32_t run_job(const std::string &in, const std::function<HRESULT(HANDLE, HANDLE, zelkor_gpg **)> &build) {
    HANDLE hin = INVALID_HANDLE_VALUE, hout = INVALID_HANDLE_VALUE;
    EXPECT_EQ(zelkor_open_file_inherit_read(&hin, in.c_str()), 0);
    EXPECT_EQ(zelkor_open_file_inherit_write(&hout, dir_.file("job-" + std::to_string(++outside_)).c_str()), 0);
    zelkor_gpg *job = nullptr;
    HRESULT hr = build(hin, hout, &job);
    CloseHandleClean(&hin);
    CloseHandleClean(&hout);
    EXPECT_EQ(hr, 0);
    if (hr != 0) return 0xDEAD;
    EXPECT_EQ(zelkor_gpg_finish(job), 0);
    uint32_t code = zelkor_gpg_get_exitcode(job);
    zelkor_gpg_release(&job);
    return code;
  }

  GnupgHome home_{GetParam()};
  TempDir dir_{"zk-unlock-"};
  std::string data_;
  int outside_ = 0;
};

// The check itself: a passphrase the agent cached lets any process sign
// without it; forgetting takes that away.
TEST_P(UnlockTest, OutsideSignatureWorksOnlyWhileThePassphraseIsCached) {
  EXPECT_FALSE(outside_signs_without_passphrase());
  cache_passphrase();
  EXPECT_EQ(zelkor_gpg_forget_passphrases(gpg(), home()), 1);
  EXPECT_FALSE(outside_signs_without_passphrase());
}

// Every job that unlocks the key, run to its end.
TEST_P(UnlockTest, PassphraseIsForgottenAfterEachJobThatUnlockedTheKey) {
  const std::string fpr = key().fingerprint;
  struct Row {
    const char *what;
    std::function<void()> run;
  } rows[] = {
      {"sign", [&] {
         EXPECT_EQ(run_job(data_, [&](HANDLE in, HANDLE out, zelkor_gpg **job) {
                     return zelkor_gpg_create_sign(gpg(), home(), nullptr, nullptr, 0, kPass, 0, 1, in, out,
                                                   INVALID_HANDLE_VALUE, job);
                   }),
                   0u);
       }},
      {"public-key decrypt", [&] {
         std::string enc = encrypted("for the protected key\n");
         EXPECT_EQ(run_job(enc, [&](HANDLE in, HANDLE out, zelkor_gpg **job) {
                     return zelkor_gpg_create_decrypt(gpg(), home(), nullptr, nullptr, 0, 1, kPass, in, out,
                                                      INVALID_HANDLE_VALUE, job);
                   }),
                   0u);
       }},
      {"encrypt and sign", [&] {
         stringlist *rcpt = nullptr;
         ASSERT_EQ(stringlist_create(&rcpt), 0);
         stringlist_add_node(rcpt, fpr.c_str());
         EXPECT_EQ(run_job(data_, [&](HANDLE in, HANDLE out, zelkor_gpg **job) {
                     return zelkor_gpg_create_encrypt(gpg(), home(), nullptr, nullptr, 0, rcpt, kPass, 1, 0,
                                                      nullptr, in, out, INVALID_HANDLE_VALUE, job);
                   }),
                   0u);
         stringlist_release(&rcpt);
       }},
      {"decrypt-and-inspect", [&] {
         std::string enc = encrypted("inspected\n");
         char name[MAX_PATH] = "";
         EXPECT_EQ(zelkor_isdecryptverified(gpg(), zk::test::find_program("bsdtar").c_str(), home(), nullptr,
                                            nullptr, kPass, enc.c_str(), nullptr, nullptr, name, sizeof name,
                                            nullptr, nullptr),
                   0);
       }},
      {"user-ID change", [&] {
         EXPECT_EQ(zelkor_changeuserid(gpg(), home(), nullptr, nullptr, fpr.c_str(), "New Name",
                                       "new@example.org", "", kPass),
                   0);
       }},
      {"passphrase change", [&] {
         EXPECT_EQ(zelkor_changepassphrase(gpg(), home(), nullptr, nullptr, fpr.c_str(), kPass, "next-pass"), 0);
         EXPECT_EQ(zelkor_changepassphrase(gpg(), home(), nullptr, nullptr, fpr.c_str(), "next-pass", kPass), 0);
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    row.run();
    EXPECT_FALSE(outside_signs_without_passphrase());
  }
}

// The general edit job: what a caller's dialogue unlocked is forgotten at
// the finish, and at the release when the caller never finished.
TEST_P(UnlockTest, GeneralEditJobForgetsAtFinishAndAtRelease) {
  for (bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "released only");
    zelkor_gpg_editkey *job = nullptr;
    ASSERT_EQ(zelkor_gpg_editkey_create(gpg(), home(), nullptr, nullptr, 0, key().fingerprint.c_str(), &job), 0);
    ASSERT_EQ(zelkor_gpg_editkey_wait_write_command(job, ZELKOR_STATUS_GET_LINE, "keyedit.prompt"), 0);
    // Something unlocked the key while the editor ran.
    cache_passphrase();
    if (finish) {
      ASSERT_EQ(zelkor_gpg_editkey_write_command(job, "quit"), 0);
      EXPECT_EQ(zelkor_gpg_editkey_finish(job), 0);
      EXPECT_FALSE(outside_signs_without_passphrase());
    }
    EXPECT_EQ(zelkor_gpg_editkey_release(&job), 0);
    EXPECT_FALSE(outside_signs_without_passphrase());
  }
}

// A decryption released while gpg still runs (it has unlocked the key and
// waits on a full output pipe): the release ends gpg and the agent forgets.
TEST_P(UnlockTest, JobReleasedWhileGpgStillRunsForgets) {
  std::string plain(4 << 20, '\0');
  std::mt19937 rng(3);
  for (char &c : plain) c = static_cast<char>(rng());
  std::string enc = encrypted(plain);
  HANDLE hin = INVALID_HANDLE_VALUE;
  ASSERT_EQ(zelkor_open_file_inherit_read(&hin, enc.c_str()), 0);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  zelkor_gpg *job = nullptr;
  ASSERT_EQ(zelkor_gpg_create_decrypt(gpg(), home(), nullptr, nullptr, 0, 1, kPass, hin, out[1],
                                      INVALID_HANDLE_VALUE, &job),
            0);
  CloseHandleClean(&hin);
  ::close(out[1]);
  // The first plaintext byte means the key has been unlocked; the rest
  // stays in gpg, which blocks on the full pipe.
  char byte;
  ASSERT_EQ(::read(out[0], &byte, 1), 1);
  EXPECT_TRUE(outside_signs_without_passphrase()) << "the agent did not cache the passphrase";
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
  ::close(out[0]);
  EXPECT_FALSE(outside_signs_without_passphrase());
}

// The engine handle's release: whatever a flow left cached is forgotten.
TEST_P(UnlockTest, HandleReleaseForgets) {
  zelkorw_handle *h = nullptr;
  ASSERT_EQ(zelkorw_initialize(&h, gpg(), home(), nullptr), 0);
  cache_passphrase();
  EXPECT_EQ(zelkorw_release(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(outside_signs_without_passphrase());
}

INSTANTIATE_TEST_SUITE_P(Dialects, UnlockTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         ::testing::PrintToStringParamName());

}  // namespace
