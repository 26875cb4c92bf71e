// The shared test support itself: the scripted child, run(), TempDir and
// the GnuPG fixture on gpg 2 and gpg 1.4.
#include <cctype>
#include <cerrno>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/gnupg_fixture.h"

namespace zk::test {
namespace {

std::vector<std::string> child(std::vector<std::string> args) {
  args.insert(args.begin(), ZK_CHILD_PATH);
  return args;
}

// ---- run() and the scripted child ------------------------------------------

struct ChildCase {
  const char *what;
  std::vector<std::string> args;
  std::optional<std::string> input;
  std::string out;
  std::string err;
  int exit_code;
  int signal;
};

// Keeps the test names short where ctest lists the parameter.
void PrintTo(const ChildCase &c, std::ostream *os) { *os << c.what; }

class RunChild : public ::testing::TestWithParam<ChildCase> {};

TEST_P(RunChild, GivesStreamsAndExitCode) {
  const ChildCase &c = GetParam();
  RunOptions opts;
  opts.input = c.input;
  RunResult r = run(child(c.args), opts);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.spawn_errno, 0);
  EXPECT_FALSE(r.timed_out);
}

INSTANTIATE_TEST_SUITE_P(
    Support, RunChild,
    ::testing::Values(
        ChildCase{"args keep blanks, quotes and empty ones",
                  {"args", "a b", "", "\"q\"", "\xE3\x81\x82"}, {},
                  "4:args\n3:a b\n0:\n3:\"q\"\n3:\xE3\x81\x82\n", "", 0, 0},
        ChildCase{"args-hex escapes what a line cannot show", {"args-hex", "a b\\", "\n"}, {},
                  "args-hex\na\\x20b\\x5C\n\\x0A\n", "", 0, 0},
        ChildCase{"exit code", {"exit", "7"}, {}, "", "", 7, 0},
        ChildCase{"steps run in order", {"print", "a\\n", "stderr", "b\\r\\n", "exit", "3"}, {},
                  "a\n", "b\r\n", 3, 0},
        ChildCase{"echo copies standard input", {"echo"}, std::string("line\nno end"),
                  "line\nno end", "", 0, 0},
        ChildCase{"no input reads the null device", {"echo"}, {}, "", "", 0, 0},
        ChildCase{"cat-to-stderr", {"cat-to-stderr"}, std::string("x\xFFy"), "", "x\xFFy", 0, 0},
        ChildCase{"hex escape", {"print", "\\x41\\x00B"}, {}, std::string("A\0B", 3), "", 0, 0},
        ChildCase{"partial dies by SIGKILL after its text", {"partial", "half"}, {}, "half", "",
                  -1, SIGKILL},
        ChildCase{"child that ignores its input", {"exit", "0"}, std::string(1 << 20, 'x'), "",
                  "", 0, 0},
        ChildCase{"unknown verb", {"no-such-verb"}, {}, "",
                  "zk_child: unknown verb: no-such-verb\n", 2, 0}),
    [](const ::testing::TestParamInfo<ChildCase> &info) {
      std::string name;
      for (const char *p = info.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(SupportRun, BothStreamsFullAtOnceDoNotDeadlock) {
  constexpr size_t kBytes = 4 << 20;
  RunResult r = run(child({"write-all-streams", std::to_string(kBytes)}));
  ASSERT_TRUE(r.ok()) << r.describe();
  ASSERT_EQ(r.out.size(), kBytes);
  ASSERT_EQ(r.err.size(), kBytes);
  for (size_t i : {size_t{0}, size_t{25}, size_t{26}, kBytes - 1}) {
    EXPECT_EQ(r.out[i], static_cast<char>('a' + i % 26));
    EXPECT_EQ(r.err[i], static_cast<char>('A' + i % 26));
  }
}

TEST(SupportRun, ChildSeesOnlyStandardAndPassedDescriptors) {
  int leak = ::open("/dev/null", O_RDONLY);  // not close-on-exec on purpose
  ASSERT_GE(leak, 3);
  int passed = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(passed, 3);
  RunOptions opts;
  opts.pass_fds = {passed};
  RunResult r = run(child({"fds"}), opts);
  ::close(leak);
  ::close(passed);
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(r.out, "0\n1\n2\n" + std::to_string(passed) + "\n");
}

TEST(SupportRun, WritesToAPassedDescriptor) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  RunOptions opts;
  opts.pass_fds = {p[1]};
  RunResult r = run(child({"write-fd", std::to_string(p[1]), "status\\n"}), opts);
  ::close(p[1]);
  char buf[64] = {};
  ssize_t n = ::read(p[0], buf, sizeof buf);
  ::close(p[0]);
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "status\n");
}

TEST(SupportRun, WorkdirAndEnvironment) {
  TempDir dir;
  RunOptions opts;
  opts.workdir = dir.path();
  opts.env = {"ZK_SUPPORT_PROBE=yes", "HOME"};
  RunResult r = run(child({"pwd", "env", "ZK_SUPPORT_PROBE"}), opts);
  EXPECT_EQ(r.out, dir.path() + "\nyes\n");
  RunResult unset = run(child({"env", "HOME"}), opts);
  EXPECT_EQ(unset.exit_code, 4);
}

TEST(SupportRun, MissingProgramIsASpawnError) {
  RunResult r = run({"/nonexistent/zk-no-such-program"});
  EXPECT_EQ(r.spawn_errno, ENOENT);
  EXPECT_FALSE(r.ok());
  RunOptions opts;
  opts.workdir = "/nonexistent/zk-no-such-folder";
  RunResult bad_dir = run(child({"pwd"}), opts);
  EXPECT_EQ(bad_dir.spawn_errno, ENOENT);
}

TEST(SupportRun, TimeoutKillsTheChild) {
  RunOptions opts;
  opts.timeout_ms = 200;
  RunResult r = run(child({"sleep", "30"}), opts);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST(SupportTempDir, RemovesEverythingItHolds) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    EXPECT_EQ(path.rfind(temp_base() + "/zk-", 0), 0u);
    dir.write("a.txt", "hello");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    write_file(dir.file("sub/b.txt"), "x");
    ::chmod(dir.file("sub").c_str(), 0500);
    EXPECT_EQ(read_file(dir.file("a.txt")), "hello");
  }
  EXPECT_FALSE(file_exists(path));
}

// ---- the fixture keys ------------------------------------------------------

TEST(SupportFixtureKeys, AreCompleteAndDistinct) {
  const FixtureKeys &keys = FixtureKeys::get();
  std::set<std::string> fingerprints;
  for (Key k : {Key::own, Key::correspondent, Key::two_uids, Key::protected_key}) {
    const FixtureKey &key = keys.key(k);
    SCOPED_TRACE(key.name);
    EXPECT_EQ(key.fingerprint.size(), 40u);
    EXPECT_EQ(key.fingerprint.substr(24), key.key_id);
    EXPECT_EQ(key.subkey_fingerprint.size(), 40u);
    EXPECT_NE(key.subkey_fingerprint, key.fingerprint);
    fingerprints.insert(key.fingerprint);
    EXPECT_NE(read_file(key.public_file).find("-----BEGIN PGP PUBLIC KEY BLOCK-----"),
              std::string::npos);
    EXPECT_NE(read_file(key.secret_file).find("-----BEGIN PGP PRIVATE KEY BLOCK-----"),
              std::string::npos);
  }
  EXPECT_EQ(fingerprints.size(), 4u);
  EXPECT_EQ(keys.own().user_ids, std::vector<std::string>{"Fixture Owner <owner@example.org>"});
  EXPECT_EQ(keys.two_uids().user_ids,
            (std::vector<std::string>{"Fixture Twin <twin@example.org>",
                                      "Fixture Twin Second <twin.second@example.net>"}));
  EXPECT_EQ(keys.protected_key().passphrase, "fixture-pass");
  EXPECT_EQ(keys.own().passphrase, "");
}

// ---- GnuPG homes, on both versions ------------------------------------------

std::string version_name(Gpg v) { return v == Gpg::v2 ? "gpg2" : "gpg1"; }

class SupportGnupgHome : public ::testing::TestWithParam<Gpg> {};

bool has_status(const std::string &status, const std::string &prefix) {
  return status.find("[GNUPG:] " + prefix) != std::string::npos;
}

TEST_P(SupportGnupgHome, ImportsTrustsAndSignsWithTheProtectedKey) {
  const FixtureKeys &keys = FixtureKeys::get();
  std::string home_path;
  {
    GnupgHome home(GetParam());
    home_path = home.path();
    EXPECT_LT(home_path.size(), 40u);
    struct stat st;
    ASSERT_EQ(::stat(home_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    home.import_secret(Key::own);
    home.import_secret(Key::protected_key);
    home.import_public(Key::correspondent);

    RunResult secret = home.gpg({"--with-colons", "--list-secret-keys"});
    ASSERT_TRUE(secret.ok()) << secret.describe();
    EXPECT_NE(secret.out.find(keys.own().key_id), std::string::npos);
    EXPECT_NE(secret.out.find(keys.protected_key().key_id), std::string::npos);
    EXPECT_EQ(secret.out.find(keys.correspondent().key_id), std::string::npos);

    RunResult pub = home.gpg({"--with-colons", "--list-keys", keys.own().fingerprint});
    ASSERT_TRUE(pub.ok()) << pub.describe();
    EXPECT_EQ(pub.out.find("\npub:u:") != std::string::npos || pub.out.rfind("pub:u:", 0) == 0,
              true)
        << pub.out;

    TempDir work;
    std::string message = work.write("message.txt", "signed by the fixture\n");
    auto sign = [&](const std::string &passphrase, const std::string &out_name) {
      RunOptions opts;
      opts.input = passphrase + "\n";
      return home.gpg({"--status-fd", "2", "--passphrase-fd", "0", "--local-user",
                       keys.protected_key().fingerprint, "--output", work.file(out_name),
                       "--sign", message},
                      opts);
    };
    // The wrong passphrase first: a good one would sit in the agent's cache.
    RunResult wrong = sign("not-the-passphrase", "wrong.gpg");
    EXPECT_NE(wrong.exit_code, 0) << wrong.err;
    RunResult good = sign(kFixturePassphrase, "good.gpg");
    ASSERT_TRUE(good.ok()) << good.describe();
    EXPECT_TRUE(has_status(good.err, "SIG_CREATED")) << good.err;

    RunResult verify = home.gpg({"--status-fd", "1", "--verify", work.file("good.gpg")});
    ASSERT_TRUE(verify.ok()) << verify.describe();
    EXPECT_TRUE(has_status(verify.out, "GOODSIG " + keys.protected_key().key_id)) << verify.out;
    EXPECT_TRUE(has_status(verify.out, "VALIDSIG " + keys.protected_key().fingerprint))
        << verify.out;

    if (GetParam() == Gpg::v2) {
      EXPECT_FALSE(home.agent_pids().empty()) << "gpg 2 signs through its agent";
    } else {
      EXPECT_TRUE(file_exists(home_path + "/secring.gpg"));
      EXPECT_TRUE(home.agent_pids().empty()) << "gpg 1.4 has no agent";
    }
  }
  EXPECT_TRUE(gpg_agent_pids(home_path).empty());
  EXPECT_FALSE(file_exists(home_path));
}

TEST_P(SupportGnupgHome, EncryptsToTheCorrespondentAndDecryptsWithItsKey) {
  const FixtureKeys &keys = FixtureKeys::get();
  GnupgHome sender(GetParam());
  sender.import_public(Key::correspondent);
  GnupgHome receiver(GetParam());
  receiver.import_secret(Key::correspondent);

  RunOptions plain;
  plain.input = "for the correspondent";
  RunResult enc = sender.gpg({"--trust-model", "always", "--armor", "--recipient",
                              keys.correspondent().fingerprint, "--encrypt"},
                             plain);
  ASSERT_TRUE(enc.ok()) << enc.describe();
  RunOptions cipher;
  cipher.input = enc.out;
  RunResult dec = receiver.gpg({"--decrypt"}, cipher);
  ASSERT_TRUE(dec.ok()) << dec.describe();
  EXPECT_EQ(dec.out, "for the correspondent");
}

TEST_P(SupportGnupgHome, TwoUserIdKeyListsItsFirstUserIdAsPrimary) {
  const FixtureKey &twin = FixtureKeys::get().two_uids();
  GnupgHome home(GetParam());
  home.import_public(Key::two_uids);
  RunResult list = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", twin.fingerprint});
  ASSERT_TRUE(list.ok()) << list.describe();
  std::vector<std::string> uids;
  size_t pos = 0;
  while ((pos = list.out.find("\nuid:", pos)) != std::string::npos) {
    size_t end = list.out.find('\n', pos + 1);
    std::string line = list.out.substr(pos + 1, end - pos - 1);
    size_t field = 0, start = 0;
    for (; field < 9; ++field) start = line.find(':', start) + 1;
    uids.push_back(line.substr(start, line.find(':', start) - start));
    pos = end;
  }
  EXPECT_EQ(uids, twin.user_ids) << list.out;
}

// A failing gpg deletes its output file: "-o /dev/null" run as root once
// replaced the machine's null device with a regular file.
TEST(SupportGnupgHomeGuard, RefusesTheNullDeviceAsOutput) {
  GnupgHome home;
  EXPECT_THROW(home.gpg({"-o", "/dev/null", "--sign", "x"}), std::invalid_argument);
  EXPECT_THROW(home.gpg({"--output", "/dev/null", "--sign", "x"}), std::invalid_argument);
  EXPECT_THROW(home.gpg({"--output=/dev/null", "--sign", "x"}), std::invalid_argument);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Versions, SupportGnupgHome, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const ::testing::TestParamInfo<Gpg> &info) {
                           return version_name(info.param);
                         });

}  // namespace
}  // namespace zk::test
