// The key generation job: the exact parameter block and argument list
// (recorded by this test program started in gpg's place), and real key
// generation with gpg 2 and gpg 1.4 proven by gpg's own listing and by
// signatures and decryptions with the new key.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/strings.h"
#include "zelkorw.h"

// write_key_parameters is exported only once the library's export list
// names it; until then the tests that need it are skipped.
#pragma weak write_key_parameters

namespace {

// A weak symbol that nothing defines has a null address, so this comparison works at run time
// without breaking the link. GTEST_SKIP returns from the enclosing function, so the macro belongs
// directly in a test body, ahead of the first call to write_key_parameters.
#define ZK_NEED_BLOCK_WRITER()                                                       \
  do {                                                                               \
    if (&write_key_parameters == nullptr) GTEST_SKIP() << "write_key_parameters not exported"; \
  } while (0)

// ---- the recorder -----------------------------------------------------------
//
// Started under the name "gpg2-recorder" or "gpg1-recorder" (a symbolic
// link to this program), the program answers "--version" as that gpg
// would, and otherwise writes its arguments (one per line) to "args" and
// its standard input to "params" in the folder of its "--homedir=", and
// writes one KEY_CREATED line to the descriptor of its "--status-fd=".

std::vector<std::string> own_arguments() {
  // This runs during static initialisation, before main has been handed its arguments, so they are
  // taken from the kernel's copy. An empty result means that copy could not be read.
  std::vector<std::string> args;
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string all;
  char buf[4096];
  for (long n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t start = 0;
  // The kernel ends each argument with a zero byte: "gpg2-recorder\0--version\0" gives two
  // entries. Two zero bytes in a row give an empty entry, and a last argument without its zero
  // byte runs to the end of the data.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Truncating means a second start in the same home replaces the earlier record instead of adding
// to it. Failures are silent here, as the recorder process has no test result to report into.
void write_file_raw(const std::string &path, const std::string &data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, data.data(), data.size());
  (void)ignored;
  ::close(fd);
}

// Returns false when the program was started under its ordinary name, so that the tests go on.
// Returns true once the recorder's part has been played and the process should end.
bool act_as_recorder() {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) return false;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is taken whole.
  // "/tmp/x/gpg1-recorder" gives "gpg1-recorder".
  std::string name = args[0].substr(args[0].rfind('/') + 1);
  if (name != "gpg2-recorder" && name != "gpg1-recorder") return false;
  std::string home, recorded;
  int status_fd = -1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string &a = args[i];
    // A version question is answered before anything is stored, so it leaves the args and params
    // files of a real start untouched.
    if (a == "--version") {
      std::string line = name == "gpg2-recorder" ? "gpg (GnuPG) 2.2.40\n" : "gpg (GnuPG) 1.4.23\n";
      ssize_t ignored = ::write(1, line.data(), line.size());
      (void)ignored;
      return true;
    }
    // rfind with position 0 is a prefix test. The offsets 10 and 12 are the lengths of the two
    // option prefixes, so "--status-fd=7" gives 7.
    if (a.rfind("--homedir=", 0) == 0) home = a.substr(10);
    if (a.rfind("--status-fd=", 0) == 0) status_fd = std::atoi(a.c_str() + 12);
    // The loop began at 1, so the program's own path is not recorded and the record opens with the
    // first real argument.
    recorded += a + "\n";
  }
  // The arguments are stored before standard input is read, so they do not depend on the parent
  // ever closing its end.
  write_file_raw(home + "/args", recorded);
  std::string input;
  char buf[4096];
  // Reads to end of input, so the recorder stays alive until the write end of its standard input
  // is closed. The tests close it before they wait for status lines, and the release test uses
  // this wait to have a child still running.
  for (long n; (n = ::read(0, buf, sizeof buf)) > 0;) input.append(buf, static_cast<size_t>(n));
  write_file_raw(home + "/params", input);
  // The status line comes last: whoever has read it can rely on args and params having been
  // written. Without a "--status-fd=" option the value is still -1 and nothing is sent.
  if (status_fd >= 0) {
    std::string line = "[GNUPG:] KEY_CREATED B RECORDED\n";
    ssize_t ignored = ::write(status_fd, line.data(), line.size());
    (void)ignored;
  }
  return true;
}

// Runs before the tests: as the recorder the program ends here.
const bool kIsRecorder = [] {
  // _exit skips static destructors and exit handlers, which suits a process that never reached
  // main. Nothing is lost by it, since the recorder writes with plain system calls and leaves no
  // buffered output.
  if (act_as_recorder()) ::_exit(0);
  return false;
}();

// readlink adds no terminating zero, so the string is built from the returned length. The kernel
// link names the real program file even when the process was started through a symbolic link.
std::string self_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A folder with the recorder links; it doubles as the recorder's home.
class Recorder {
 public:
  // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
  // constructor does not allow. An empty self_path makes symlink fail and shows up here.
  Recorder() {
    for (const char *name : {"gpg2-recorder", "gpg1-recorder"}) {
      EXPECT_EQ(::symlink(self_path().c_str(), dir_.file(name).c_str()), 0) << name;
    }
  }
  std::string program(bool gpg2) const { return dir_.file(gpg2 ? "gpg2-recorder" : "gpg1-recorder"); }
  const std::string &home() const { return dir_.path(); }
  // Complete only after the job has finished, because the recorder writes this file at the end of
  // its input.
  std::string params() const { return zk::test::read_file(dir_.file("params")); }
  std::string args() const { return zk::test::read_file(dir_.file("args")); }

 private:
  zk::test::TempDir dir_{"zk-rec-"};
};

// The status lines of a job until gpg closes the stream.
std::vector<std::string> read_status(HANDLE status) {
  // Blocks until the last write end of the pipe is closed, so a caller has to close its own copy
  // of the child's end first. A stream that ends without a line comes back as one empty entry.
  std::vector<std::string> lines;
  ReadFileBuff *reader = nullptr;
  EXPECT_EQ(CreateReadFileBuff(&reader, status), 0);
  char line[1024];
  // The test of reader covers a failed create: the loop is skipped and the result is empty.
  while (reader && !fEofFileLine(reader)) {
    if (ReadFileLine(reader, line, sizeof line) != 0) break;
    lines.emplace_back(line);
  }
  ReleaseReadFileBuff(&reader);
  return lines;
}

// ---- the parameter block ----------------------------------------------------

struct BlockRow {
  // For the four texts null and "" mean the same: the line is left out. The block is compared byte
  // for byte, line ends included.
  const char *what;
  bool gpg2;
  const char *name, *email, *comment, *passphrase;
  const char *block;
  // The default lets rows that do not care about the algorithm leave it out.
  int algorithm = ZELKOR_KEYALGO_RSA3072;
};

// A macro and not a constant, so that the rows can join it to their own text as adjacent string
// literals. Parameter lines end in CRLF, while the "%" commands after them end in a bare line
// feed.
#define ZK_TYPES                                                                               \
  "Key-Type: RSA\r\nKey-Length: 3072\r\nKey-Usage: sign\r\nSubkey-Type: RSA\r\nSubkey-Length: 3072\r\n" \
  "Subkey-Usage: encrypt\r\n"
// The curve lines take the place of the length lines. Ed25519 only signs, so the encryption subkey
// is an ECDH key on cv25519.
#define ZK_ED25519_TYPES                                                                            \
  "Key-Type: EDDSA\r\nKey-Curve: ed25519\r\nKey-Usage: sign\r\nSubkey-Type: ECDH\r\nSubkey-Curve: cv25519\r\n" \
  "Subkey-Usage: encrypt\r\n"

// The order is fixed: key types, name lines, Expire-Date, protection, "%commit". Without a
// passphrase gpg 2 gets "%no-protection" while gpg 1.4 gets no protection line at all, which the
// second and third rows show with otherwise equal input.
const BlockRow kBlockRows[] = {
    {"everything given", true, "Taro Yamada", "taro@example.jp", "work", "secret pass",
     ZK_TYPES "Name-Real: Taro Yamada\r\nName-Email: taro@example.jp\r\nName-Comment: work\r\n"
              "Expire-Date: 0\r\nPassphrase: secret pass\r\n%commit\n"},
    {"empty comment, no passphrase, gpg 2", true, "Taro Yamada", "taro@example.jp", "", nullptr,
     ZK_TYPES "Name-Real: Taro Yamada\r\nName-Email: taro@example.jp\r\nExpire-Date: 0\r\n"
              "%no-protection\n%commit\n"},
    {"empty comment, no passphrase, gpg 1.4", false, "Taro Yamada", "taro@example.jp", "", nullptr,
     ZK_TYPES "Name-Real: Taro Yamada\r\nName-Email: taro@example.jp\r\nExpire-Date: 0\r\n%commit\n"},
    {"nothing but the key types, gpg 2", true, nullptr, "", nullptr, "",
     ZK_TYPES "Expire-Date: 0\r\n%no-protection\n%commit\n"},
    {"UTF-8 name and comment pass unchanged", true, "\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e", nullptr,
     "\xe4\xbb\x95\xe4\xba\x8b", "p",
     ZK_TYPES "Name-Real: \xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e\r\nName-Comment: "
              "\xe4\xbb\x95\xe4\xba\x8b\r\nExpire-Date: 0\r\nPassphrase: p\r\n%commit\n"},
    {"Ed25519 chosen, gpg 2", true, "Taro Yamada", nullptr, nullptr, "secret pass",
     ZK_ED25519_TYPES "Name-Real: Taro Yamada\r\nExpire-Date: 0\r\nPassphrase: secret pass\r\n%commit\n",
     ZELKOR_KEYALGO_ED25519},
    {"Ed25519 chosen, gpg 1.4 makes RSA 3072", false, "Taro Yamada", nullptr, nullptr, "secret pass",
     ZK_TYPES "Name-Real: Taro Yamada\r\nExpire-Date: 0\r\nPassphrase: secret pass\r\n%commit\n",
     ZELKOR_KEYALGO_ED25519},
};

TEST(ZelkorGenkeyBlock, WritesTheParameterBlockExactly) {
  ZK_NEED_BLOCK_WRITER();
  for (const BlockRow &row : kBlockRows) {
    SCOPED_TRACE(row.what);
    // A new recorder per row, so the params file read at the end can only come from this row's
    // job.
    Recorder rec;
    zelkor_genkey *job = nullptr;
    ASSERT_EQ(zelkor_genkey_create(rec.program(row.gpg2).c_str(), rec.home().c_str(), nullptr, nullptr,
                                   INVALID_HANDLE_VALUE, &job),
              0);
    // Has to come before the block is written, because the key type lines stand at its head.
    EXPECT_EQ(zelkor_genkey_set_algorithm(job, row.algorithm), 0);
    EXPECT_EQ(write_key_parameters(job, row.name, row.email, row.comment, row.passphrase), 0);
    // Gives the recorder its end of input; only then does it write the params file.
    EXPECT_EQ(zelkor_genkey_close_write(job), 0);
    EXPECT_EQ(zelkor_genkey_finish(job), 0);
    EXPECT_EQ(zelkor_genkey_get_exitcode(job), 0u);
    EXPECT_EQ(zelkor_genkey_release(&job), 0);
    // Read after finish, when the recorder has exited and the file is complete.
    EXPECT_EQ(rec.params(), row.block);
  }
}

// A line break inside a value would add parameters of its own (a
// "Passphrase:" or an early "%commit").
TEST(ZelkorGenkeyBlock, RefusesValuesWithLineBreaks) {
  ZK_NEED_BLOCK_WRITER();
  Recorder rec;
  zelkor_genkey *job = nullptr;
  ASSERT_EQ(zelkor_genkey_create(rec.program(true).c_str(), rec.home().c_str(), nullptr, nullptr,
                                 INVALID_HANDLE_VALUE, &job),
            0);
  // Written out, this value would put "%commit" on a line of its own and start key generation
  // early.
  EXPECT_EQ(zelkor_genkey_write_param(job, "Name-Real:", "Eve\r\n%commit"), ZK_E_INVALIDARG);
  // Only the comment is bad, and a lone line feed is enough: one unfit value makes the whole call
  // fail.
  EXPECT_EQ(write_key_parameters(job, "Eve", "eve@example.org", "x\ny", nullptr), ZK_E_INVALIDARG);
  EXPECT_EQ(zelkor_genkey_write_cmd(job, "%echo a\n%commit"), ZK_E_INVALIDARG);
  zelkor_genkey_close_write(job);
  EXPECT_EQ(zelkor_genkey_finish(job), 0);
  zelkor_genkey_release(&job);
  // The absence of "%commit" shows two things: no refused text reached the child, and
  // write_key_parameters did not go on to its closing command after the failure.
  EXPECT_EQ(rec.params().find("%commit"), std::string::npos);
}

struct ArgsRow {
  const char *what;
  bool gpg2;
  bool status;
  const char *args;  // after "--homedir=<home>\n"; "@" stands for the status descriptor
};

// Without a status handle the "--status-fd=" option is missing altogether, not passed with an
// invalid number.
const ArgsRow kArgsRows[] = {
    {"gpg 2 with status", true, true,
     "--cipher-algo=aes256\n--batch\n--no-tty\n--yes\n--always-trust\n--status-fd=@\n--gen-key\n"},
    {"gpg 2 without status", true, false, "--cipher-algo=aes256\n--batch\n--no-tty\n--yes\n--always-trust\n--gen-key\n"},
    // gpg 1.4 with "--always-trust" fails in a home without trust database.
    {"gpg 1.4 with status", false, true, "--cipher-algo=aes256\n--batch\n--no-tty\n--yes\n--status-fd=@\n--gen-key\n"},
};

TEST(ZelkorGenkeyJob, StartsGpgWithItsArgumentsAndStatusHandle) {
  for (const ArgsRow &row : kArgsRows) {
    SCOPED_TRACE(row.what);
    Recorder rec;
    HANDLE status = INVALID_HANDLE_VALUE, status_child = INVALID_HANDLE_VALUE;
    // The pipe is made for the row without status too. There the child never gets the write end,
    // and the stream must end without a line.
    ASSERT_EQ(util_create_read_pipe(&status, &status_child), 0);
    zelkor_genkey *job = nullptr;
    ASSERT_EQ(zelkor_genkey_create(rec.program(row.gpg2).c_str(), rec.home().c_str(), nullptr, nullptr,
                                   row.status ? status_child : INVALID_HANDLE_VALUE, &job),
              0);
    EXPECT_GE(zelkor_genkey_get_process_handle(job), 0);
    // As long as this copy stays open, read_status below cannot see the end of the stream.
    CloseHandleClean(&status_child);
    EXPECT_EQ(zelkor_genkey_write_cmd(job, "%commit"), 0);
    // Closing is idempotent; a write afterwards fails.
    EXPECT_EQ(zelkor_genkey_close_write(job), 0);
    EXPECT_EQ(zelkor_genkey_close_write(job), 0);
    EXPECT_NE(zelkor_genkey_write_cmd(job, "%commit"), 0);
    // Reading comes after close_write because the recorder sends its status line only at the end
    // of its input; in the opposite order both sides would wait for each other.
    std::vector<std::string> lines = read_status(status);
    CloseHandleClean(&status);
    EXPECT_EQ(zelkor_genkey_finish(job), 0);
    EXPECT_EQ(zelkor_genkey_get_process_handle(job), INVALID_HANDLE_VALUE);
    EXPECT_EQ(zelkor_genkey_release(&job), 0);
    EXPECT_EQ(job, nullptr);
    // The pointer is null by now, and releasing null counts as success.
    EXPECT_EQ(zelkor_genkey_release(&job), 0);

    std::string expected = "--homedir=" + rec.home() + "\n" + row.args;
    if (size_t at = expected.find('@'); at != std::string::npos) {
      // The descriptor number the child got is the one named.
      std::string args = rec.args();
      // The number starts 12 characters after pos and ends at the line feed. With pos 60 and
      // "--status-fd=7" the line feed is at 73, so the length is 73 - 60 - 12 = 1.
      size_t pos = args.find("--status-fd=");
      ASSERT_NE(pos, std::string::npos);
      expected.replace(at, 1, args.substr(pos + 12, args.find('\n', pos) - pos - 12));
      // Receiving the line proves the number names a working descriptor in the child. The size
      // check turns an empty list into a failed comparison, not a read past its end.
      EXPECT_EQ(lines.size() >= 1 ? lines[0] : "", "[GNUPG:] KEY_CREATED B RECORDED");
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{""});
    }
    EXPECT_EQ(rec.args(), expected);
  }
}

TEST(ZelkorGenkeyJob, ReleaseOfARunningJobLeavesNoChild) {
  Recorder rec;
  zelkor_genkey *job = nullptr;
  ASSERT_EQ(zelkor_genkey_create(rec.program(true).c_str(), rec.home().c_str(), nullptr, nullptr,
                                 INVALID_HANDLE_VALUE, &job),
            0);
  // Kept in a variable of its own, because after release the job can no longer be asked for it.
  int pidfd = zelkor_genkey_get_process_handle(job);
  ASSERT_GE(pidfd, 0);
  // Neither close_write nor finish has been called, so release has to deal with a recorder still
  // waiting for input.
  EXPECT_EQ(zelkor_genkey_release(&job), 0);
  EXPECT_EQ(job, nullptr);
  // The process handle is gone with the job.
  EXPECT_EQ(::fcntl(pidfd, F_GETFD), -1);
}

TEST(ZelkorGenkeyJob, CreateWithoutGpgLeavesNoJob) {
  zk::test::TempDir dir("zk-none-");
  zelkor_genkey *job = nullptr;
  EXPECT_NE(zelkor_genkey_create(dir.file("no-such-gpg").c_str(), dir.path().c_str(), nullptr, nullptr,
                                 INVALID_HANDLE_VALUE, &job),
            0);
  // After a failed create the caller has nothing to release.
  EXPECT_EQ(job, nullptr);
}

// ---- real key generation ----------------------------------------------------

using zk::test::Gpg;
using zk::test::GnupgHome;
using zk::test::RunResult;
using zk::test::split;

struct GenRow {
  const char *what;
  const char *name, *email, *comment, *passphrase;
  // The user ID as gpg puts it together from the parts given: name, comment in parentheses,
  // address in angle brackets.
  const char *user_id;
};

class GenkeyTest : public ::testing::TestWithParam<Gpg> {
 protected:
  // Generates a key in home; the fingerprint of KEY_CREATED, or "".
  static std::string generate(const GnupgHome &home, const GenRow &row, std::vector<std::string> *status,
                              const char *expiry = nullptr) {
    // The checks in this function are EXPECT, because it returns a string and an ASSERT needs a
    // void function.
    HANDLE st = INVALID_HANDLE_VALUE, st_child = INVALID_HANDLE_VALUE;
    EXPECT_EQ(util_create_read_pipe(&st, &st_child), 0);
    zelkor_genkey *job = nullptr;
    EXPECT_EQ(zelkor_genkey_create(home.program().c_str(), home.path().c_str(), nullptr, nullptr, st_child, &job),
              0);
    // Closed before the check of job, so the early return does not leave the child's end open.
    CloseHandleClean(&st_child);
    if (!job) return "";
    EXPECT_EQ(zelkor_genkey_set_expiry(job, expiry), 0);
    EXPECT_EQ(write_key_parameters(job, row.name, row.email, row.comment, row.passphrase), 0);
    EXPECT_EQ(zelkor_genkey_close_write(job), 0);
    *status = read_status(st);
    CloseHandleClean(&st);
    EXPECT_EQ(zelkor_genkey_finish(job), 0);
    EXPECT_EQ(zelkor_genkey_get_exitcode(job), 0u);
    zelkor_genkey_release(&job);
    // The line reads "[GNUPG:] KEY_CREATED B" and then the fingerprint, which makes the
    // fingerprint entry 3 after splitting at blanks.
    for (const std::string &line : *status) {
      std::vector<std::string> f = split(line, ' ');
      if (f.size() > 3 && f[0] == "[GNUPG:]" && f[1] == "KEY_CREATED") return f[3];
    }
    return "";
  }

  // The fingerprint of every secret key and the user IDs of the home.
  static void secret_keys(const GnupgHome &home, std::vector<std::string> *fprs, std::vector<std::string> *uids) {
    RunResult r = home.gpg({"--with-colons", "--fixed-list-mode", "--with-fingerprint", "--list-secret-keys"});
    ASSERT_TRUE(r.ok()) << r.describe();
    // A fingerprint record does not say which key it belongs to; it follows its "sec" or "ssb"
    // record. This flag remembers the latest of the two, so subkey fingerprints are left out.
    bool primary = false;
    for (const std::string &line : split(r.out, '\n')) {
      std::vector<std::string> f = split(line, ':');
      if (f.size() < 10) continue;
      if (f[0] == "sec") primary = true;
      if (f[0] == "ssb") primary = false;
      if (f[0] == "fpr" && primary) fprs->push_back(f[9]);
      if (f[0] == "uid") uids->push_back(f[9]);
    }
  }

  // A signature and a decryption by the key, with only passphrase (the
  // agent's cache emptied first); no passphrase file when it is null.
  static bool usable(const GnupgHome &home, const std::string &fpr, const char *passphrase) {
    // gpg 2 leaves passphrases with its agent. Without the reload, a check with a wrong passphrase
    // could succeed from the agent's memory.
    if (home.version() == Gpg::v2) {
      RunResult r = zk::test::run({"gpg-connect-agent", "--homedir", home.path(), "RELOADAGENT", "/bye"});
      if (!r.ok()) return false;
    }
    // A new folder per call means none of the output files exists yet, so gpg has no overwrite
    // question to ask.
    zk::test::TempDir dir("zk-use-");
    std::vector<std::string> pass;
    if (passphrase) pass = {"--passphrase-file", dir.write("pass", std::string(passphrase) + "\n")};
    std::string data = dir.write("data", "text\n");
    std::vector<std::string> sign = pass;
    sign.insert(sign.end(), {"--local-user", fpr, "--output", dir.file("sig"), "--detach-sign", data});
    RunResult s = home.gpg(sign);
    // Encryption uses only the public key and therefore gets no passphrase options.
    RunResult e = home.gpg({"--trust-model", "always", "--recipient", fpr, "--output", dir.file("enc"),
                            "--encrypt", data});
    std::vector<std::string> decrypt = pass;
    decrypt.insert(decrypt.end(), {"--output", dir.file("out"), "--decrypt", dir.file("enc")});
    RunResult d = home.gpg(decrypt);
    return s.ok() && e.ok() && d.ok() && zk::test::read_file(dir.file("out")) == "text\n";
  }
};

// The second row is also used by the expiry test, for both gpg versions, and should remain one
// without a passphrase.
const GenRow kGpg2Rows[] = {
    {"name, e-mail, comment and passphrase", "Gen Owner", "gen@example.org", "test key", "gen-pass-1",
     "Gen Owner (test key) <gen@example.org>"},
    {"name only, no passphrase", "Gen Owner", nullptr, "", nullptr, "Gen Owner"},
};

const GenRow kGpg1Rows[] = {
    {"name and e-mail, empty comment, no passphrase", "Gen Owner", "gen@example.org", "", "",
     "Gen Owner <gen@example.org>"},
    {"e-mail and comment, passphrase", nullptr, "gen@example.org", "test key", "gen-pass-1",
     " (test key) <gen@example.org>"},  // gpg 1.4 keeps the blank
};

TEST_P(GenkeyTest, GeneratesTheKeyPairItReports) {
  ZK_NEED_BLOCK_WRITER();
  // Both tables must have the same number of rows. With different sizes the conditional would
  // yield a plain pointer, and the loop below would not compile.
  const auto &rows = GetParam() == Gpg::v2 ? kGpg2Rows : kGpg1Rows;
  for (const GenRow &row : rows) {
    SCOPED_TRACE(row.what);
    GnupgHome home(GetParam());
    std::vector<std::string> status;
    std::string fpr = generate(home, row, &status);
    std::vector<std::string> fprs, uids;
    secret_keys(home, &fprs, &uids);
    ASSERT_EQ(fprs.size(), 1u);
    EXPECT_EQ(fpr, fprs[0]);
    EXPECT_EQ(uids, std::vector<std::string>{row.user_id});
    // The tables write a missing passphrase both as null and as "".
    const bool has_pass = row.passphrase && *row.passphrase;
    if (has_pass) {
      EXPECT_TRUE(usable(home, fpr, row.passphrase));
      // Shows that the key really is protected; the success before it would also come from a key
      // that ignores the passphrase.
      EXPECT_FALSE(usable(home, fpr, "not-the-pass"));
    } else {
      // Usable at once, with no passphrase and no question.
      EXPECT_TRUE(usable(home, fpr, nullptr));
    }
    // gpg 2 starts an agent for the home, which is ended here while the home still exists.
    EXPECT_TRUE(home.kill_agent());
  }
}

// The expiry chosen for new keys is the one an outside gpg lists for the
// primary key and its subkey (field 7 of "pub" and "sub", seconds since
// 1970); a year is 365 days as gpg counts it.
TEST_P(GenkeyTest, NewKeyExpiresWhenTheSettingSays) {
  ZK_NEED_BLOCK_WRITER();
  struct Row {
    const char *expiry;
    int64_t seconds;  // from now; 0 for never
  };
  // A bare number counts days: "10" is 864000 seconds, and "2y" is 730 days or 63072000 seconds.
  const Row rows[] = {{"2y", 2 * 365 * 86400LL}, {"10", 10 * 86400LL}, {nullptr, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.expiry ? row.expiry : "never");
    GnupgHome home(GetParam());
    std::vector<std::string> status;
    // Taken before generation starts, so the key's creation time cannot be earlier.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    std::string fpr = generate(home, kGpg2Rows[1], &status, row.expiry);
    ASSERT_FALSE(fpr.empty());
    RunResult r = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", fpr});
    ASSERT_TRUE(r.ok()) << r.describe();
    int records = 0;
    for (const std::string &line : split(r.out, '\n')) {
      std::vector<std::string> f = split(line, ':');
      if (f.size() < 7 || (f[0] != "pub" && f[0] != "sub")) continue;
      ++records;
      if (row.seconds == 0) {
        EXPECT_EQ(f[6], "") << line;
      } else {
        ASSERT_FALSE(f[6].empty()) << line;
        const int64_t expires = std::stoll(f[6]);
        // The window runs from one day below to two days above the nominal time. For "10" that is
        // before + 777600 to before + 1036800, wide enough to absorb the time generation takes.
        EXPECT_GE(expires, before + row.seconds - 86400) << line;
        EXPECT_LE(expires, before + row.seconds + 2 * 86400) << line;
      }
    }
    // One primary key and one subkey. Without this count the loop would also pass on a listing
    // that has neither record.
    EXPECT_EQ(records, 2);
    EXPECT_TRUE(home.kill_agent());
  }
}

// Only gpg's own forms of an expiry reach the parameter block.
TEST(ZelkorGenkeyBlock, TakesOnlyGpgsExpiryForms) {
  ZK_NEED_BLOCK_WRITER();
  struct Row {
    const char *expiry;
    HRESULT result;
    const char *line;  // the Expire-Date line written afterwards
  };
  // An accepted empty string or "0" means no expiry. The refused forms expect "0" as well, because
  // a refused value leaves a new job at its default.
  const Row rows[] = {
      {"2y", 0, "Expire-Date: 2y"},     {"6m", 0, "Expire-Date: 6m"},   {"8w", 0, "Expire-Date: 8w"},
      {"90", 0, "Expire-Date: 90"},     {"", 0, "Expire-Date: 0"},      {"0", 0, "Expire-Date: 0"},
      {"y", ZK_E_INVALIDARG, "Expire-Date: 0"},   {"2 y", ZK_E_INVALIDARG, "Expire-Date: 0"},
      {"-1", ZK_E_INVALIDARG, "Expire-Date: 0"},  {"2y\r\n%commit", ZK_E_INVALIDARG, "Expire-Date: 0"},
      {"99999", ZK_E_INVALIDARG, "Expire-Date: 0"}, {"2yy", ZK_E_INVALIDARG, "Expire-Date: 0"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.expiry);
    Recorder rec;
    zelkor_genkey *job = nullptr;
    ASSERT_EQ(zelkor_genkey_create(rec.program(true).c_str(), rec.home().c_str(), nullptr, nullptr,
                                   INVALID_HANDLE_VALUE, &job),
              0);
    EXPECT_EQ(zelkor_genkey_set_expiry(job, row.expiry), row.result);
    // A refused expiry does not spoil the job: the block is still written.
    EXPECT_EQ(write_key_parameters(job, "Taro Yamada", nullptr, nullptr, "p"), 0);
    zelkor_genkey_close_write(job);
    EXPECT_EQ(zelkor_genkey_finish(job), 0);
    zelkor_genkey_release(&job);
    // The line end is part of the search, so "Expire-Date: 2y" could not be satisfied by a longer
    // value such as "2yy".
    EXPECT_NE(rec.params().find(std::string(row.line) + "\r\n"), std::string::npos) << rec.params();
  }
}

INSTANTIATE_TEST_SUITE_P(Gpg, GenkeyTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const ::testing::TestParamInfo<Gpg> &info) {
                           // The text becomes part of the test name, where gtest allows only
                           // letters, digits and underscores.
                           return info.param == Gpg::v2 ? std::string("gpg2") : std::string("gpg1");
                         });

}  // namespace
