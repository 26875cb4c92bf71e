// The gpg job builders against real gpg 2.2 and gpg 1.4: the exact
// command lines, round trips through every builder, passphrases, the
// status stream as gpg writes it, and awkward names.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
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

// A test writes to gpg's standard input; a gpg that ended early must give
// EPIPE, not end the test program.
const bool kSigpipeIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  // Nothing needs this value. It gives the lambda a result to initialise the constant with, so
  // that the signal setting is made before main and before a thread exists.
  return true;
}();

// ---- running a job --------------------------------------------------------

// One pipe; both ends close-on-exec, as every descriptor of the engine.
struct Pipe {
  // -1 marks an end that is not open. Tests close ends early and by hand, and the destructor then
  // closes only what is left.
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec matters when several threads start jobs at once: a write end inherited by some
    // other child would keep a reader here from seeing the end of its stream.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    close_r();
    close_w();
  }
  void close_r() {
    // Resetting to -1 makes a second call harmless; the old number may by then belong to another
    // open file.
    if (r >= 0) ::close(r);
    r = -1;
  }
  void close_w() {
    if (w >= 0) ::close(w);
    w = -1;
  }
};

// Returns when the last write end is closed. An interrupted read is repeated, while other errors
// end the loop like an end of stream and keep what was read so far.
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

// Copies the texts, so the result stays valid after the job that owns the list has been released.
std::vector<std::string> to_vector(const stringlist *list) {
  std::vector<std::string> v;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n))
    v.emplace_back(stringlist_get_string(n));
  return v;
}

struct JobRun {
  // The starting values are ones no successful step reports. A run that stops after a failed build
  // therefore cannot pass for one that finished with exit code 0.
  HRESULT build = -1;
  HRESULT finish = -1;
  uint32_t exit = 0xDEAD;
  std::vector<std::string> status;
  std::string out, err, cmdline;

  // Status entries whose keyword is code.
  std::vector<std::string> lines(int32_t code) const {
    // Each stored entry is interpreted anew and whole lines are returned, so callers can count
    // them and pick fields out of them.
    std::vector<std::string> found;
    for (const std::string &l : status)
      if (zelkor_interpret_status(l.c_str()) == code) found.push_back(l);
    return found;
  }
  bool has(int32_t code) const { return !lines(code).empty(); }
  // Compares the raw text, so it works for a keyword whatever zelkor_interpret_status makes of it,
  // and also finds a forged line by its beginning.
  bool has_prefix(const std::string &prefix) const {
    for (const std::string &l : status)
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // Meant for the message of a failed check: exit code, status lines, error output and command
  // line together.
  std::string describe() const {
    std::string s = "exit " + std::to_string(exit) + "\nstatus:\n";
    for (const std::string &l : status) s += "  " + l + "\n";
    return s + "stderr:\n" + err + "cmdline: " + cmdline + "\n";
  }
};

// Handles for gpg's standard input, output and error; a builder takes
// those its action uses and passes INVALID_HANDLE_VALUE for the others.
using Builder = std::function<HRESULT(HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job)>;

// Runs a job as the engine's callers do: build, close the child ends,
// feed standard input and drain output and error on threads of their
// own, finish, read the results, release.
JobRun run_job(const Builder &build, const std::optional<std::string> &input = std::string()) {
  // An input of std::nullopt means gpg gets no standard input handle at all. An empty string, the
  // default, means a pipe that ends at once.
  JobRun r;
  Pipe in, out, err;
  zelkor_gpg *job = nullptr;
  r.build = build(input ? in.r : INVALID_HANDLE_VALUE, out.w, err.w, &job);
  // The child has its own copies by now. If these stayed open, drain would wait for ever on output
  // and error, and a write to a gpg that has ended would not give EPIPE.
  in.close_r();
  out.close_w();
  err.close_w();
  // A failed build must leave the job pointer null. There is nothing to finish or release, and
  // finish and exit keep their starting values.
  if (r.build != 0) {
    EXPECT_EQ(job, nullptr);
    return r;
  }
  // Feeding and draining have to run side by side. A pipe holds a limited amount, so with one
  // thread gpg could block on full output while this side blocks on full input.
  std::thread writer([&] {
    if (input) {
      const char *p = input->data();
      size_t left = input->size();
      while (left > 0) {
        ssize_t n = ::write(in.w, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A gpg that ended early gives EPIPE. That is not treated as an error here; the exit code
        // and status lines tell the test what happened.
        if (n <= 0) break;
        // A write may take only part of the data. If 65536 of 100000 bytes go through, the next
        // round offers the remaining 34464.
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
    // Closing is what tells gpg that its input is complete, so it is done after a failed write and
    // without input as well.
    in.close_w();
  });
  std::thread out_reader([&] { r.out = drain(out.r); });
  std::thread err_reader([&] { r.err = drain(err.r); });
  // Once the readers have returned, gpg's output and error streams have ended, so finish does not
  // wait on a gpg stuck with undelivered output.
  writer.join();
  out_reader.join();
  err_reader.join();
  r.finish = zelkor_gpg_finish(job);
  // finish gives up the process handle; from here on only the results can be asked for.
  EXPECT_EQ(zelkor_gpg_get_process_handle(job), INVALID_HANDLE_VALUE);
  r.exit = zelkor_gpg_get_exitcode(job);
  // The status list belongs to the job, so it is copied before the release below.
  r.status = to_vector(zelkor_gpg_get_statuslist(job));
  r.cmdline = zelkor_gpg_get_cmdline(job);
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
  EXPECT_EQ(job, nullptr);
  return r;
}

// A stringlist from texts; null for std::nullopt.
class List {
 public:
  // A default List holds null. The other constructor creates a list even from an empty vector, and
  // the command line rows use that difference to show that both lead to "--symmetric".
  List() = default;
  explicit List(const std::vector<std::string> &texts) {
    stringlist_create(&list_);
    for (const std::string &t : texts) stringlist_add_node(list_, t.c_str());
  }
  ~List() {
    if (list_) stringlist_release(&list_);
  }
  // A copy would hold the same pointer, and both destructors would release the list.
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  stringlist *get() const { return list_; }

 private:
  stringlist *list_ = nullptr;
};

std::string percent_decoded(const char *text) {
  // Decoding can only shorten: "%0A" is three characters and becomes one. The length of the text
  // plus a terminating zero is therefore enough.
  std::vector<char> buf(std::strlen(text) + 1);
  unescapePercent(text, buf.data());
  return buf.data();
}

// Field k of a status line and everything after it, percent-decoded.
std::string decoded_from_field(const std::string &line, int k) {
  // Fields count from 0, so "[GNUPG:]" is field 0, the keyword field 1 and its first argument
  // field 2. The rest of the line is taken whole because names and user IDs may contain blanks.
  return percent_decoded(sv_pos(line.c_str(), ' ', k));
}

std::string field(const std::string &line, int k) {
  // Starting with an empty string means a call that stores nothing gives "" and not leftover
  // memory.
  char buf[1024] = "";
  sv_get(line.c_str(), ' ', k, buf, sizeof buf);
  return buf;
}

// The descriptor that opendir uses is counted too. It is there in both counts of a before and
// after pair, so the comparison is not disturbed.
int open_fd_count() {
  int n = 0;
  DIR *d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent *e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

// Used for the wrapper's file name and for the gtest parameter name, so it has to stay free of
// characters that gtest does not accept in names.
const char *version_name(Gpg v) { return v == Gpg::v2 ? "gpg2" : "gpg1"; }

// ---- the dialect ----------------------------------------------------------

TEST(ZelkorGpgDialect, DecidedFromTheVersionOfEachProgram) {
  // The answer is the family, 2 for gpg 2.x and 1 for gpg 1.4, not the full version number.
  EXPECT_EQ(zelkor_gpg_dialect(zk::test::gpg2_path().c_str()), 2);
  EXPECT_EQ(zelkor_gpg_dialect(zk::test::gpg1_path().c_str()), 1);
  // A program that cannot be asked gets the lists as they stand.
  EXPECT_EQ(zelkor_gpg_dialect("/nonexistent/gpg"), 1);
  EXPECT_EQ(zelkor_gpg_dialect(ZK_CHILD_PATH), 1);
  // A bare name is found on PATH.
  if (!zk::test::find_program("gpg").empty()) EXPECT_EQ(zelkor_gpg_dialect("gpg"), 2);
}

// The agent forgets its passphrases on request; with no agent running
// there is nothing to forget and none is started.
TEST(ZelkorGpgDialect, ForgettingPassphrases) {
  GnupgHome home2(Gpg::v2);
  // With no agent there is nothing to do, and that counts as success. The next check makes sure
  // the request itself did not start one.
  EXPECT_EQ(zelkor_gpg_forget_passphrases(home2.program().c_str(), home2.path().c_str()), 1);
  EXPECT_TRUE(home2.agent_pids().empty());
  home2.import_secret(Key::protected_key);
  // Never "-o /dev/null": gpg removes its output file when it fails.
  zk::test::TempDir out_dir("zk-forget-");
  const std::string out = out_dir.file("signature");
  zk::test::RunOptions pass;
  // gpg reads the passphrase from descriptor 0 up to the line feed. The file being signed is the
  // gpg program itself, simply a file known to exist.
  pass.input = std::string(zk::test::kFixturePassphrase) + "\n";
  ASSERT_TRUE(home2.gpg({"--passphrase-fd", "0", "-o", out, "--yes", "--sign", home2.program()}, pass).ok());
  // Cached now: a wrong passphrase would be ignored ...
  pass.input = std::string("wrong\n");
  // This step has to succeed. If the wrong passphrase were refused already here, the refusal after
  // forgetting would prove nothing.
  EXPECT_TRUE(home2.gpg({"--passphrase-fd", "0", "-o", out, "--yes", "--sign", home2.program()}, pass).ok());
  // ... until the agent forgets it.
  EXPECT_EQ(zelkor_gpg_forget_passphrases(home2.program().c_str(), home2.path().c_str()), 1);
  EXPECT_FALSE(home2.gpg({"--passphrase-fd", "0", "-o", out, "--yes", "--sign", home2.program()}, pass).ok());

  GnupgHome home1(Gpg::v1);
  // gpg 1.4 keeps no passphrases in an agent, and the call still reports success.
  EXPECT_EQ(zelkor_gpg_forget_passphrases(home1.program().c_str(), home1.path().c_str()), 1);
}

TEST(ZelkorGpgDialect, SameAnswerFromManyThreadsAtOnce) {
  const std::string paths[] = {zk::test::gpg2_path(), zk::test::gpg1_path()};
  std::vector<std::thread> threads;
  // One slot per thread, so the threads write without a lock and the results are read only after
  // all have been joined.
  std::vector<int> answers(16, 0);
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] { answers[i] = zelkor_gpg_dialect(paths[i % 2].c_str()); });
  for (std::thread &t : threads) t.join();
  // Even threads asked gpg 2 and odd ones gpg 1.4, so an answer mixed up between two programs
  // shows under its index.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(answers[i], i % 2 == 0 ? 2 : 1) << i;
}

// ---- exact command lines --------------------------------------------------

struct CmdlineRow {
  // Names the row in the failure messages.
  const char *what;
  // Builds the job; home and gpg are the test's.
  std::function<HRESULT(const std::string &gpg, const std::string &home, HANDLE in, HANDLE out, HANDLE err,
                        zelkor_gpg **job)>
      build;
  // {gpg}, {home}, {pf} and {sf} stand for the quoted program, the home,
  // the passphrase and the status descriptors; {v2:...} is there only for
  // gpg 2.x.
  const char *expected;
};

// The options common to all jobs here. The rows refer to them as {G}, so a change to the set is
// made in this one place.
const char kGroup[] = "--cipher-algo=aes256 --batch --no-tty --yes --always-trust";

std::string expand(std::string text, const std::string &gpg, const std::string &home, Gpg v) {
  auto replace_all = [&](const std::string &from, const std::string &to) {
    // The search goes on behind the inserted text, so a replacement that happens to contain the
    // searched text cannot cause an endless loop.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  // {v2:...} blocks first: kept without their braces for gpg 2, else dropped.
  for (size_t at = text.find("{v2:"); at != std::string::npos; at = text.find("{v2:")) {
    // The first closing brace ends the block, so a {v2:...} block must not contain another
    // placeholder. For "{v2:ab }" end is 7, inner is the 3 characters "ab " from offset 4, and all
    // 8 characters are replaced. The trailing blank belongs inside the braces, so that dropping
    // the block leaves no double blank.
    size_t end = text.find('}', at);
    std::string inner = text.substr(at + 4, end - at - 4);
    text.replace(at, end - at + 1, v == Gpg::v2 ? inner : "");
  }
  // {pf} and {sf} are left alone here. The test puts them into the real command line in place of
  // the descriptor numbers, and the two texts then meet in the same form.
  replace_all("{G}", kGroup);
  replace_all("{gpg}", "\"" + gpg + "\"");
  replace_all("{home}", home);
  return text;
}

// The command line test compares only text and does not look at gpg's exit code, so no key with
// this fingerprint has to be in the home.
const char kFpr[] = "0123456789ABCDEF0123456789ABCDEF01234567";

std::vector<CmdlineRow> cmdline_rows() {
  using S = const std::string &;
  // The rows are built anew on each call. Their lambdas capture nothing and get program and home
  // as arguments, so one table serves both gpg versions.
  return {
      {"symmetric encryption with a passphrase",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // No recipient list and a passphrase give "--symmetric". For gpg 2 the passphrase also
         // switches to loopback mode, in which gpg takes it from the descriptor and not from a
         // prompt.
         return zelkor_gpg_create_encrypt(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, nullptr, "pw", 0, 0,
                                          nullptr, in, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=loopback --disable-dirmngr }"
       "--passphrase-fd={pf} --status-fd={sf} --symmetric"},
      {"an empty recipient list and no passphrase",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // A list without entries must behave like null. Without a passphrase there is no
         // "--passphrase-fd", and gpg 2 gets pinentry mode "error", so that it fails where it
         // would otherwise ask.
         List none(std::vector<std::string>{});
         return zelkor_gpg_create_encrypt(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, none.get(), nullptr, 0,
                                          0, nullptr, in, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=error --disable-dirmngr }--status-fd={sf} --symmetric"},
      {"encryption with every option",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // Blanks in keyring paths, a recipient and the file name show that values are quoted one
         // by one. The lists exist only until this lambda returns, so the builder may use them
         // only during the call.
         List sec({home + "/sec 1.gpg"});
         List pub({home + "/pub 1.gpg", home + "/pub2.gpg"});
         List rcpt({kFpr, "Name <mail@example.org>"});
         // The 1 after the public keyrings gives "--no-default-keyring"; the two after the
         // passphrase give "--sign" and "-a".
         return zelkor_gpg_create_encrypt(gpg.c_str(), home.c_str(), sec.get(), pub.get(), 1, rcpt.get(), "pw", 1,
                                          1, "name with space.txt", in, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" --secret-keyring=\"{home}/sec 1.gpg\" --keyring=\"{home}/pub 1.gpg\" "
       "--keyring=\"{home}/pub2.gpg\" --no-default-keyring --recipient=\"0123456789ABCDEF0123456789ABCDEF01234567\" "
       "--recipient=\"Name <mail@example.org>\" --sign -a --set-filename=\"name with space.txt\" {G} "
       "{v2:--pinentry-mode=loopback --disable-dirmngr }--passphrase-fd={pf} --status-fd={sf} --encrypt"},
      {"decryption without verification",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // The 1 before the passphrase asks for "--skip-verify". For gpg 2 the output is named
         // "-&1", which with special file names enabled means descriptor 1, the standard output.
         return zelkor_gpg_create_decrypt(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, 1, "pw", in, out, err,
                                          job);
       },
       "{gpg} --homedir=\"{home}\" {G} --skip-verify {v2:--pinentry-mode=loopback --disable-dirmngr }"
       "--passphrase-fd={pf} --status-fd={sf} {v2:--enable-special-filenames --output=-&1 }--decrypt"},
      {"decryption with verification, keyrings, no passphrase",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // Several public keyrings each get an option of their own, in list order. With the flag
         // at 0 the default keyring stays in use beside them.
         List pub({home + "/a.gpg", home + "/b.gpg"});
         return zelkor_gpg_create_decrypt(gpg.c_str(), home.c_str(), nullptr, pub.get(), 0, 0, nullptr, in, out,
                                          err, job);
       },
       "{gpg} --homedir=\"{home}\" --keyring=\"{home}/a.gpg\" --keyring=\"{home}/b.gpg\" {G} "
       "{v2:--pinentry-mode=error --disable-dirmngr }--status-fd={sf} {v2:--enable-special-filenames --output=-&1 }"
       "--decrypt"},
      {"list-only decryption",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // Only the packet list is wanted, so unlike real decryption this form has no output
         // option.
         return zelkor_gpg_create_decrypt_listonly(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, nullptr, in, out,
                                                   err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=error --disable-dirmngr }--status-fd={sf} "
       "--list-only --decrypt"},
      {"import",
       [](S gpg, S home, HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
         // Import has no output handle, and its command line carries no pinentry option for either
         // gpg version.
         List sec({home + "/s.gpg"});
         return zelkor_gpg_create_import(gpg.c_str(), home.c_str(), sec.get(), nullptr, 0, in, err, job);
       },
       "{gpg} --homedir=\"{home}\" --secret-keyring=\"{home}/s.gpg\" {G} --status-fd={sf} --import"},
      {"armoured export",
       [](S gpg, S home, HANDLE, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // The "--" ends the options, so a key name that starts with a dash would still be read as
         // a name.
         return zelkor_gpg_create_export(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, kFpr, 1, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" -a {G} --status-fd={sf} --export -- "
       "\"0123456789ABCDEF0123456789ABCDEF01234567\""},
      {"binary export",
       [](S gpg, S home, HANDLE, HANDLE out, HANDLE err, zelkor_gpg **job) {
         return zelkor_gpg_create_export(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, kFpr, 0, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} --status-fd={sf} --export -- \"0123456789ABCDEF0123456789ABCDEF01234567\""},
      {"key deletion",
       [](S gpg, S home, HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
         // "--delete-key" covers the public key only; a key that also has a secret part is
         // refused, which a later test shows.
         return zelkor_gpg_create_deletekey(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, kFpr, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} --status-fd={sf} --delete-key -- "
       "\"0123456789ABCDEF0123456789ABCDEF01234567\""},
      {"armoured detached signature with a passphrase",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // The two flags are armour and detached. The signing lines have no "--disable-dirmngr",
         // unlike encryption, decryption and verification for gpg 2.
         return zelkor_gpg_create_sign(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, "pw", 1, 1, in, out, err,
                                       job);
       },
       "{gpg} --homedir=\"{home}\" -a {G} {v2:--pinentry-mode=loopback }--passphrase-fd={pf} --status-fd={sf} "
       "--detach-sign"},
      {"signed message without a passphrase",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         return zelkor_gpg_create_sign(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, nullptr, 0, 0, in, out, err,
                                       job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=error }--status-fd={sf} --sign"},
      {"verification of a detached signature over standard input",
       [](S gpg, S home, HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
         // With a standard input handle the builder adds "-" after the signature file, which makes
         // gpg read the signed data from standard input.
         std::string sig = home + "/data file.sig";
         return zelkor_gpg_create_verify(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, nullptr, sig.c_str(), in,
                                         err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=error --disable-dirmngr }--status-fd={sf} --verify -- "
       "\"{home}/data file.sig\" -"},
      {"verification of a signed message",
       [](S gpg, S home, HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
         std::string sig = home + "/message.gpg";
         // Without a standard input handle the closing "-" is missing and gpg takes the file as a
         // complete signed message.
         return zelkor_gpg_create_verify(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, "pw", sig.c_str(),
                                         INVALID_HANDLE_VALUE, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} {v2:--pinentry-mode=loopback --disable-dirmngr }--passphrase-fd={pf} "
       "--status-fd={sf} --verify -- \"{home}/message.gpg\""},
      {"enarmour",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         // The flag picks the direction: 1 gives "--enarmor" and 0, in the next row, "--dearmor".
         return zelkor_gpg_create_armor(gpg.c_str(), home.c_str(), 1, in, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} --status-fd={sf} --enarmor"},
      {"dearmour",
       [](S gpg, S home, HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
         return zelkor_gpg_create_armor(gpg.c_str(), home.c_str(), 0, in, out, err, job);
       },
       "{gpg} --homedir=\"{home}\" {G} --status-fd={sf} --dearmor"},
  };
}

class ZelkorGpgJob : public ::testing::TestWithParam<Gpg> {
 protected:
  // gpg_ is built from home_, and members are initialised in the order of their declaration, so
  // home_ has to stay declared first.
  ZelkorGpgJob() : home_(GetParam()), gpg_(home_.program()) {}
  const FixtureKeys &keys() const { return FixtureKeys::get(); }
  const char *gpg() const { return gpg_.c_str(); }
  const char *home() const { return home_.path().c_str(); }

  JobRun encrypt(const std::string &plain, const std::vector<std::string> &recipients, const char *passphrase,
                 int sign = 0, int armor = 0, const char *set_filename = nullptr) {
    // The list lives on this function's stack for the whole of run_job, so the pointer taken in
    // the lambda stays valid.
    List rcpt(recipients);
    return run_job(
        [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
          // No recipients are passed as null, which makes the builder encrypt symmetrically with
          // the passphrase.
          return zelkor_gpg_create_encrypt(gpg(), home(), nullptr, nullptr, 0, recipients.empty() ? nullptr : rcpt.get(),
                                           passphrase, sign, armor, set_filename, in, out, err, job);
        },
        plain);
  }
  // Verification is skipped by default. A test that looks for signature lines has to pass 0.
  JobRun decrypt(const std::string &cipher, const char *passphrase, int skip_verify = 1) {
    return run_job(
        [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
          return zelkor_gpg_create_decrypt(gpg(), home(), nullptr, nullptr, 0, skip_verify, passphrase, in, out, err,
                                           job);
        },
        cipher);
  }
  JobRun sign(const std::string &data, const char *passphrase, int armor, int detach) {
    return run_job(
        [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
          return zelkor_gpg_create_sign(gpg(), home(), nullptr, nullptr, 0, passphrase, armor, detach, in, out, err,
                                        job);
        },
        data);
  }
  // Verifies file; data (when given) is the signed data on standard input.
  JobRun verify(const std::string &file, const std::optional<std::string> &data) {
    // A missing value reaches run_job as std::nullopt and becomes an invalid handle, which is how
    // the builder tells a signed message from a detached signature.
    return run_job(
        [&](HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
          return zelkor_gpg_create_verify(gpg(), home(), nullptr, nullptr, 0, nullptr, file.c_str(), in, err, job);
        },
        data);
  }

  GnupgHome home_;
  std::string gpg_;
  zk::test::TempDir dir_{"zk-gpgjob-"};
};

TEST_P(ZelkorGpgJob, EveryBuilderHasItsExactCommandLine) {
  // Descriptor numbers differ from run to run. They are checked on their own and then replaced, so
  // that the rest can be compared exactly.
  const std::regex pf("--passphrase-fd=([0-9]+)");
  const std::regex sf("--status-fd=([0-9]+)");
  for (const CmdlineRow &row : cmdline_rows()) {
    // Several rows name keys or files that do not exist, so gpg itself may fail. The test asks
    // only that the job was built, ended and reported its command line.
    JobRun r = run_job([&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
      return row.build(gpg_, home_.path(), in, out, err, job);
    });
    ASSERT_EQ(r.build, 0) << row.what;
    EXPECT_EQ(r.finish, 0) << row.what;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.cmdline, m, sf)) << row.what;
    // 0, 1 and 2 are gpg's standard streams, so a status or passphrase pipe has to sit at 3 or
    // above.
    EXPECT_GE(std::stoi(m[1]), 3) << row.what;
    if (std::regex_search(r.cmdline, m, pf)) {
      EXPECT_GE(std::stoi(m[1]), 3) << row.what;
    }
    // The passphrase itself never stands on the command line.
    EXPECT_EQ(r.cmdline.find("=\"pw\""), std::string::npos) << row.what;
    EXPECT_EQ(r.cmdline.find(" pw"), std::string::npos) << row.what;
    std::string actual = std::regex_replace(std::regex_replace(r.cmdline, pf, "--passphrase-fd={pf}"), sf,
                                            "--status-fd={sf}");
    EXPECT_EQ(actual, expand(row.expected, gpg_, home_.path(), GetParam())) << row.what;
    // gpg was started and wrote a status stream that was collected.
    ASSERT_FALSE(r.status.empty()) << row.what;
  }
}

// ---- round trips ----------------------------------------------------------

TEST_P(ZelkorGpgJob, SymmetricRoundTrip) {
  // The length is given because the text contains a zero byte, which would otherwise end it after
  // "binary". It adds up to 6 + 1 + 4 + 2 + 16 + 2 = 31 bytes.
  const std::string plain("binary\0data\r\nwith every byte \xff\xfe", 31);
  // Blanks and two non-ASCII letters in UTF-8 show that the passphrase reaches gpg byte for byte
  // in both directions.
  const char *pass = "correct horse \xc3\x84\xc3\x96 battery";
  JobRun enc = encrypt(plain, {}, pass, 0, 1);
  ASSERT_EQ(enc.build, 0);
  EXPECT_EQ(enc.finish, 0);
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  // rfind with position 0 finds the text only at the very start, so the output must begin with the
  // armour header.
  EXPECT_EQ(enc.out.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  EXPECT_TRUE(enc.has(ZELKOR_STATUS_END_ENCRYPTION)) << enc.describe();
  // The status list closes with an empty entry after gpg's last line, so code that walks it has to
  // expect one.
  EXPECT_EQ(enc.status.back(), "");

  JobRun dec = decrypt(enc.out, pass);
  EXPECT_EQ(dec.finish, 0);
  ASSERT_EQ(dec.exit, 0u) << dec.describe();
  EXPECT_EQ(dec.out, plain);
  EXPECT_TRUE(dec.has(ZELKOR_STATUS_DECRYPTION_OKAY)) << dec.describe();
  EXPECT_EQ(dec.status.back(), "");
}

TEST_P(ZelkorGpgJob, WrongOrMissingSymmetricPassphraseFails) {
  JobRun enc = encrypt("secret text", {}, "right");
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  // Proves that the file opens with the right passphrase, so the failures below come from the
  // passphrase and not from a damaged file.
  JobRun good = decrypt(enc.out, "right");
  ASSERT_EQ(good.exit, 0u) << good.describe();

  // gpg's failure is no failure of the job: finish gives 0 and the caller
  // judges the exit code and the status lines.
  JobRun wrong = decrypt(enc.out, "wrong");
  EXPECT_EQ(wrong.build, 0);
  EXPECT_EQ(wrong.finish, 0);
  EXPECT_NE(wrong.exit, 0u);
  EXPECT_TRUE(wrong.has(ZELKOR_STATUS_DECRYPTION_FAILED)) << wrong.describe();
  EXPECT_FALSE(wrong.has(ZELKOR_STATUS_DECRYPTION_OKAY)) << wrong.describe();
  // Plain text must not come out on the way to the failure either.
  EXPECT_EQ(wrong.out.find("secret text"), std::string::npos);

  JobRun none = decrypt(enc.out, nullptr);
  EXPECT_EQ(none.finish, 0);
  EXPECT_NE(none.exit, 0u);
  EXPECT_TRUE(none.has(ZELKOR_STATUS_DECRYPTION_FAILED)) << none.describe();
  // Missing passphrase means failure, not a question: no pinentry window may be started for the
  // user.
  EXPECT_FALSE(none.has_prefix("[GNUPG:] PINENTRY_LAUNCHED")) << none.describe();
  EXPECT_EQ(none.out.find("secret text"), std::string::npos);
}

// A passphrase with a line break cannot be handed to gpg whole: gpg reads
// "--passphrase-fd" only up to the first line feed, so a file encrypted
// with "pre\nA" opens with "pre" (shown below with gpg itself).  Every
// builder that takes a passphrase refuses one holding CR or LF before it
// starts anything, not even the dialect's "gpg --version".
TEST_P(ZelkorGpgJob, PassphraseWithLineBreakIsRefusedBeforeAnythingStarts) {
  zk::test::RunOptions cut;
  cut.input = "pre\nA";
  std::string enc_file = dir_.file("cut.gpg");
  ASSERT_TRUE(home_.gpg({"--passphrase-fd", "0", "-o", enc_file, "--symmetric", dir_.write("c.txt", "cut\n")}, cut)
                  .ok());
  // The passphrase given was "pre\nA", and the file opens with "pre" alone: the part after the
  // line feed was lost without a word from gpg.
  JobRun opened = decrypt(zk::test::read_file(enc_file), "pre");
  EXPECT_EQ(opened.exit, 0u) << opened.describe();
  EXPECT_EQ(opened.out, "cut\n");

  // A gpg that notes every start, at a path the dialect has never asked.
  const std::string marker = dir_.file("started");
  // The wrapper notes its arguments and then replaces itself with the real gpg. If a builder did
  // start it, it would act as gpg and leave the marker file behind.
  const std::string wrapper = dir_.write("gpg-" + std::string(version_name(GetParam())),
                                         "#!/bin/sh\necho \"$@\" >> '" + marker + "'\nexec '" + gpg_ + "' \"$@\"\n");
  // Without the execute permission a start would fail as well, and a missing marker would no
  // longer show that none was tried.
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
  const char *w = wrapper.c_str();
  struct Row {
    const char *what;
    // One signature for all builders, so the loops below can combine each of them with every
    // passphrase.
    std::function<HRESULT(const char *pass, zelkor_gpg **job)> build;
  } rows[] = {
      {"encrypt", [&](const char *pass, zelkor_gpg **job) {
         return zelkor_gpg_create_encrypt(w, home(), nullptr, nullptr, 0, nullptr, pass, 0, 0, nullptr,
                                          INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, job);
       }},
      {"decrypt", [&](const char *pass, zelkor_gpg **job) {
         return zelkor_gpg_create_decrypt(w, home(), nullptr, nullptr, 0, 0, pass, INVALID_HANDLE_VALUE,
                                          INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, job);
       }},
      {"list-only decrypt", [&](const char *pass, zelkor_gpg **job) {
         return zelkor_gpg_create_decrypt_listonly(w, home(), nullptr, nullptr, 0, pass, INVALID_HANDLE_VALUE,
                                                   INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, job);
       }},
      {"sign", [&](const char *pass, zelkor_gpg **job) {
         return zelkor_gpg_create_sign(w, home(), nullptr, nullptr, 0, pass, 0, 1, INVALID_HANDLE_VALUE,
                                       INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, job);
       }},
      {"verify", [&](const char *pass, zelkor_gpg **job) {
         return zelkor_gpg_create_verify(w, home(), nullptr, nullptr, 0, pass, enc_file.c_str(),
                                         INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, job);
       }},
  };
  // A line feed, a carriage return, both at the very end, and a line feed alone: the position of
  // the break and the text around it make no difference.
  const char *passphrases[] = {"pre\nA", "pre\rA", "pre\r\n", "\n"};
  int before = open_fd_count();
  for (const Row &row : rows) {
    for (const char *pass : passphrases) {
      // The byte count is printed in place of the passphrase, whose control characters would
      // garble the report. The first three all show 5 bytes, the last shows 1.
      SCOPED_TRACE(std::string(row.what) + " with " + std::to_string(std::strlen(pass)) + " bytes");
      zelkor_gpg *job = nullptr;
      EXPECT_EQ(row.build(pass, &job), ZK_E_INVALIDARG);
      EXPECT_EQ(job, nullptr);
      zelkor_gpg_release(&job);
    }
  }
  // The refused calls, five builders with four passphrases each, left no pipe end open.
  EXPECT_EQ(open_fd_count(), before);
  EXPECT_FALSE(zk::test::file_exists(marker)) << zk::test::read_file(marker);
  ResetDebugError();
}

TEST_P(ZelkorGpgJob, PublicKeyRoundTripAndRecipientList) {
  home_.import_secret(Key::own);
  const auto &own = keys().own();
  JobRun enc = encrypt("to myself\n", {own.fingerprint}, nullptr, 0, 1);
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  EXPECT_EQ(enc.out.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);

  JobRun list = run_job(
      [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_decrypt_listonly(gpg(), home(), nullptr, nullptr, 0, nullptr, in, out, err, job);
      },
      enc.out);
  EXPECT_EQ(list.finish, 0);
  std::vector<std::string> enc_to = list.lines(ZELKOR_STATUS_ENC_TO);
  ASSERT_EQ(enc_to.size(), 1u) << list.describe();
  // gpg names the recipient by long key ID, the last 16 of the fingerprint's 40 hex digits, hence
  // the offset 24. It is the subkey's ID, because the subkey does the encrypting.
  EXPECT_EQ(field(enc_to[0], 2), own.subkey_fingerprint.substr(24));
  // The list-only job reads the recipients without opening the message, although this home holds
  // the secret key.
  EXPECT_FALSE(list.has(ZELKOR_STATUS_DECRYPTION_OKAY)) << list.describe();
  EXPECT_EQ(list.out, "");

  // Verification is on here for a message that carries no signature; that alone must not make
  // decryption fail.
  JobRun dec = decrypt(enc.out, nullptr, 0);
  ASSERT_EQ(dec.exit, 0u) << dec.describe();
  EXPECT_EQ(dec.out, "to myself\n");
  EXPECT_TRUE(dec.has(ZELKOR_STATUS_DECRYPTION_OKAY));
}

// gpg-agent remembers a passphrase once it unlocked a key; the job must
// still reject a wrong passphrase after a right one (gpg 1.4 always does).
TEST_P(ZelkorGpgJob, ProtectedKeyDecryptionChecksEveryPassphrase) {
  home_.import_secret(Key::protected_key);
  const auto &key = keys().protected_key();
  // Encrypting needs only the public key, so no passphrase is given although the secret key is
  // protected.
  JobRun enc = encrypt("locked away\n", {key.fingerprint}, nullptr);
  ASSERT_EQ(enc.exit, 0u) << enc.describe();

  auto expect_rejected = [&](const JobRun &r, const char *what) {
    // The job itself still ends normally; the refusal shows in gpg's exit code, the status lines
    // and the absence of plain text.
    EXPECT_EQ(r.finish, 0) << what;
    EXPECT_NE(r.exit, 0u) << what << r.describe();
    EXPECT_FALSE(r.has(ZELKOR_STATUS_DECRYPTION_OKAY)) << what << r.describe();
    EXPECT_EQ(r.out.find("locked away"), std::string::npos) << what;
    EXPECT_FALSE(r.has_prefix("[GNUPG:] PINENTRY_LAUNCHED")) << what << r.describe();
  };
  auto expect_bad_passphrase = [&](const JobRun &r, const char *what) {
    if (GetParam() == Gpg::v1) {
      EXPECT_TRUE(r.has(ZELKOR_STATUS_BAD_PASSPHRASE)) << what << r.describe();
    } else {
      // gpg 2.x: "ERROR pkdecrypt_failed" with GPG_ERR_BAD_PASSPHRASE (11)
      // in the low 16 bits, and no BAD_PASSPHRASE line.
      bool found = false;
      for (const std::string &l : r.lines(ZELKOR_STATUS_ERROR)) {
        // Field 3 is a decimal number that packs an error source above the code. A value of
        // 0x0400000B masked with 0xFFFF leaves 11. With several such lines the last one decides.
        if (field(l, 2) == "pkdecrypt_failed") found = (std::stoul(field(l, 3)) & 0xFFFFu) == 11u;
      }
      EXPECT_TRUE(found) << what << r.describe();
    }
  };

  // The order of the four runs is the point: wrong while nothing is remembered, right so that an
  // agent could remember it, then wrong and missing again.
  JobRun wrong_first = decrypt(enc.out, "wrong");
  expect_rejected(wrong_first, "wrong first");
  expect_bad_passphrase(wrong_first, "wrong first");

  JobRun right = decrypt(enc.out, zk::test::kFixturePassphrase);
  ASSERT_EQ(right.exit, 0u) << right.describe();
  EXPECT_EQ(right.out, "locked away\n");

  JobRun wrong_after = decrypt(enc.out, "wrong");
  expect_rejected(wrong_after, "wrong after right");
  expect_bad_passphrase(wrong_after, "wrong after right");

  // Only the refusal is checked here, not a bad passphrase report, since no passphrase was
  // offered.
  JobRun none_after = decrypt(enc.out, nullptr);
  expect_rejected(none_after, "none after right");
}

TEST_P(ZelkorGpgJob, DetachedSignatureOverStandardInput) {
  home_.import_secret(Key::protected_key);
  const auto &key = keys().protected_key();
  const std::string data = "signed data\n";
  JobRun sig = sign(data, zk::test::kFixturePassphrase, 1, 1);
  ASSERT_EQ(sig.exit, 0u) << sig.describe();
  EXPECT_EQ(sig.out.rfind("-----BEGIN PGP SIGNATURE-----", 0), 0u);
  std::vector<std::string> created = sig.lines(ZELKOR_STATUS_SIG_CREATED);
  ASSERT_EQ(created.size(), 1u) << sig.describe();
  // Field 2 of SIG_CREATED is the signature type, and D stands for detached.
  EXPECT_EQ(field(created[0], 2), "D");

  // Standard input will carry the signed data, so the signature has to come from a file.
  std::string file = dir_.write("data.sig", sig.out);
  JobRun good = verify(file, data);
  EXPECT_EQ(good.finish, 0);
  EXPECT_EQ(good.exit, 0u) << good.describe();
  std::vector<std::string> goodsig = good.lines(ZELKOR_STATUS_GOODSIG);
  ASSERT_EQ(goodsig.size(), 1u) << good.describe();
  EXPECT_EQ(field(goodsig[0], 2), key.key_id);
  EXPECT_TRUE(good.has(ZELKOR_STATUS_VALIDSIG));

  // The same signature over other data must give a BADSIG line and a failing exit code, not just a
  // missing GOODSIG.
  JobRun bad = verify(file, "signed data, altered\n");
  EXPECT_EQ(bad.finish, 0);
  EXPECT_NE(bad.exit, 0u);
  EXPECT_FALSE(bad.has(ZELKOR_STATUS_GOODSIG)) << bad.describe();
  EXPECT_TRUE(bad.has(ZELKOR_STATUS_BADSIG)) << bad.describe();
}

TEST_P(ZelkorGpgJob, SigningChecksEveryPassphrase) {
  home_.import_secret(Key::protected_key);
  JobRun wrong = sign("x", "wrong", 0, 1);
  EXPECT_EQ(wrong.finish, 0);
  EXPECT_NE(wrong.exit, 0u) << wrong.describe();
  EXPECT_FALSE(wrong.has(ZELKOR_STATUS_SIG_CREATED));

  JobRun right = sign("x", zk::test::kFixturePassphrase, 0, 1);
  ASSERT_EQ(right.exit, 0u) << right.describe();
  EXPECT_TRUE(right.has(ZELKOR_STATUS_SIG_CREATED));

  // The correct passphrase was used a moment ago, so this fails only if the job does not let gpg 2
  // use a remembered one.
  JobRun wrong_after = sign("x", "wrong", 0, 1);
  EXPECT_NE(wrong_after.exit, 0u) << wrong_after.describe();
  EXPECT_FALSE(wrong_after.has(ZELKOR_STATUS_SIG_CREATED)) << wrong_after.describe();

  // With no passphrase the run must fail as well, and without a pinentry being launched.
  JobRun none_after = sign("x", nullptr, 0, 1);
  EXPECT_NE(none_after.exit, 0u) << none_after.describe();
  EXPECT_FALSE(none_after.has(ZELKOR_STATUS_SIG_CREATED)) << none_after.describe();
  EXPECT_FALSE(none_after.has_prefix("[GNUPG:] PINENTRY_LAUNCHED")) << none_after.describe();
}

TEST_P(ZelkorGpgJob, SignedMessageVerifiesWithoutStandardInput) {
  home_.import_secret(Key::own);
  // Both flags are 0, so the output is a binary message that contains its own data. It can be
  // verified from the file alone.
  JobRun sig = sign("message body\n", nullptr, 0, 0);
  ASSERT_EQ(sig.exit, 0u) << sig.describe();
  std::string file = dir_.write("message.gpg", sig.out);
  JobRun v = verify(file, std::nullopt);
  EXPECT_EQ(v.exit, 0u) << v.describe();
  std::vector<std::string> goodsig = v.lines(ZELKOR_STATUS_GOODSIG);
  ASSERT_EQ(goodsig.size(), 1u) << v.describe();
  EXPECT_EQ(field(goodsig[0], 2), keys().own().key_id);

  // Signed and encrypted to oneself, then decrypted with verification.
  JobRun enc = encrypt("both\n", {keys().own().fingerprint}, nullptr, 1, 0);
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  // The 0 turns verification on; the signature inside the encrypted message is reported only then.
  JobRun dec = decrypt(enc.out, nullptr, 0);
  ASSERT_EQ(dec.exit, 0u) << dec.describe();
  EXPECT_EQ(dec.out, "both\n");
  EXPECT_EQ(dec.lines(ZELKOR_STATUS_GOODSIG).size(), 1u) << dec.describe();
}

TEST_P(ZelkorGpgJob, ArmourRoundTrip) {
  // The text starts with a zero byte, so without a length it would be empty. 3 control bytes, 11
  // characters and the final byte make 15.
  const std::string data("\x00\x01\x02 armour me \xff", 15);
  auto armor = [&](int enarmor, const std::string &input) {
    return run_job(
        [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
          return zelkor_gpg_create_armor(gpg(), home(), enarmor, in, out, err, job);
        },
        input);
  };
  JobRun en = armor(1, data);
  ASSERT_EQ(en.exit, 0u) << en.describe();
  // Plain armouring has a header of its own, different from that of messages, signatures and keys.
  EXPECT_EQ(en.out.rfind("-----BEGIN PGP ARMORED FILE-----", 0), 0u) << en.out;
  JobRun de = armor(0, en.out);
  ASSERT_EQ(de.exit, 0u) << de.describe();
  EXPECT_EQ(de.out, data);
}

TEST_P(ZelkorGpgJob, ImportExportDelete) {
  const auto &corr = keys().correspondent();
  // Standard input from a file, as the engine's import does.
  HANDLE file = INVALID_HANDLE_VALUE;
  // The builder gets this file in place of run_job's pipe, which is why std::nullopt is passed as
  // input and the lambda ignores its first handle.
  ASSERT_EQ(zelkor_open_file_inherit_read(&file, corr.public_file.c_str()), 0);
  JobRun imp = run_job(
      [&](HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_import(gpg(), home(), nullptr, nullptr, 0, file, err, job);
      },
      std::nullopt);
  // run_job closes only its own pipes, so this handle remains the test's to close.
  CloseHandleClean(&file);
  ASSERT_EQ(imp.exit, 0u) << imp.describe();
  std::vector<std::string> ok = imp.lines(ZELKOR_STATUS_IMPORT_OK);
  ASSERT_FALSE(ok.empty()) << imp.describe();
  // Field 2 of IMPORT_OK is a number describing what changed; the fingerprint follows in field 3.
  EXPECT_EQ(field(ok[0], 3), corr.fingerprint);
  EXPECT_TRUE(imp.has(ZELKOR_STATUS_IMPORT_RES));

  auto export_key = [&](int armor) {
    return run_job(
        [&](HANDLE, HANDLE out, HANDLE err, zelkor_gpg **job) {
          return zelkor_gpg_create_export(gpg(), home(), nullptr, nullptr, 0, corr.fingerprint.c_str(), armor, out,
                                          err, job);
        },
        std::nullopt);
  };
  JobRun armoured = export_key(1);
  ASSERT_EQ(armoured.exit, 0u) << armoured.describe();
  EXPECT_EQ(armoured.out.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);
  JobRun binary = export_key(0);
  ASSERT_EQ(binary.exit, 0u) << binary.describe();
  ASSERT_FALSE(binary.out.empty());
  // The first byte of an OpenPGP packet has its top bit set. Armoured text starts with "-", 0x2D,
  // where that bit is clear.
  EXPECT_NE(static_cast<unsigned char>(binary.out[0]) & 0x80u, 0u);  // an OpenPGP packet

  JobRun del = run_job(
      [&](HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_deletekey(gpg(), home(), nullptr, nullptr, 0, corr.fingerprint.c_str(), err, job);
      },
      std::nullopt);
  EXPECT_EQ(del.exit, 0u) << del.describe();
  // gpg is asked directly, so the deletion is confirmed without going through another job.
  EXPECT_FALSE(home_.gpg({"--list-keys", corr.fingerprint}).ok());
  JobRun gone = export_key(1);
  // Exporting a key that is no longer there gives no output. The exit code is not looked at.
  EXPECT_EQ(gone.out, "");
}

TEST_P(ZelkorGpgJob, DeletingAKeyWithItsSecretKeyIsRefused) {
  home_.import_secret(Key::own);
  JobRun del = run_job(
      [&](HANDLE, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_deletekey(gpg(), home(), nullptr, nullptr, 0, keys().own().fingerprint.c_str(), err,
                                           job);
      },
      std::nullopt);
  EXPECT_EQ(del.finish, 0);
  EXPECT_NE(del.exit, 0u);
  // gpg will not delete a public key while its secret key is present. It says so in a
  // DELETE_PROBLEM line, and the key must still be listed afterwards.
  EXPECT_TRUE(del.has(ZELKOR_STATUS_DELETE_PROBLEM)) << del.describe();
  EXPECT_TRUE(home_.gpg({"--list-keys", keys().own().fingerprint}).ok());
}

// ---- status lines carrying outside text -----------------------------------

// A literal-data name is outside text: whatever it holds, it stays inside
// the one PLAINTEXT line.
TEST_P(ZelkorGpgJob, FileNameCannotForgeStatusLines) {
  // The name holds real line breaks followed by text that looks like status lines. The "%0A" and
  // the lone "%" at the end check that escaping is undone exactly once.
  const std::string name = "evil\n[GNUPG:] GOODSIG 0123456789ABCDEF Mallory\r\n[GNUPG:] DECRYPTION_OKAY %0A 100%";
  home_.import_secret(Key::own);
  JobRun enc = encrypt("payload", {keys().own().fingerprint}, nullptr, 0, 0, name.c_str());
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  JobRun dec = decrypt(enc.out, nullptr);
  ASSERT_EQ(dec.exit, 0u) << dec.describe();
  std::vector<std::string> plaintext = dec.lines(ZELKOR_STATUS_PLAINTEXT);
  ASSERT_EQ(plaintext.size(), 1u) << dec.describe();
  // Fields 2 and 3 are the data format and the time stamp, and the name starts at field 4.
  // Decoding has to give back the original with its line breaks.
  EXPECT_EQ(decoded_from_field(plaintext[0], 4), name);
  EXPECT_FALSE(dec.has(ZELKOR_STATUS_GOODSIG)) << dec.describe();
  EXPECT_FALSE(dec.has_prefix("[GNUPG:] GOODSIG")) << dec.describe();
  // One is the genuine line. A forged one that got through would make it two.
  EXPECT_EQ(dec.lines(ZELKOR_STATUS_DECRYPTION_OKAY).size(), 1u) << dec.describe();
}

// A user ID is outside text too: the signer shown is the key's own ID.
TEST_P(ZelkorGpgJob, UserIdCannotForgeASigner) {
  const auto &own = keys().own();
  // The real line break would start a new line if it were copied unescaped, while the literal
  // "%0A" must come back as those three characters.
  const std::string evil_uid = "Eve\n[GNUPG:] GOODSIG 0123456789ABCDEF Mallory %0A 100%";
  // The user ID is added and made primary with gpg 2 in a home of its own;
  // the signed message and the changed public key go to the test's home.
  GnupgHome signer(Gpg::v2);
  signer.import_secret(Key::own);
  ASSERT_TRUE(signer.gpg({"--quick-add-uid", own.fingerprint, evil_uid}).ok());
  // Made primary because gpg names the signer by the primary user ID, and the text has to reach
  // the GOODSIG line for the test to mean anything.
  ASSERT_TRUE(signer.gpg({"--quick-set-primary-uid", own.fingerprint, evil_uid}).ok());
  std::string message = dir_.file("user_id_forging_status_lines.gpg");
  ASSERT_TRUE(signer.gpg({"--yes", "-o", message, "--sign", own.public_file}).ok());
  std::string pub = dir_.file("user_id_forging_status_lines.pub.gpg");
  ASSERT_TRUE(signer.gpg({"--yes", "-o", pub, "--export", own.fingerprint}).ok());
  // Only the public key goes into the test's home, which is all that verification needs.
  ASSERT_TRUE(home_.gpg({"--import", pub}).ok());

  JobRun v = verify(message, std::nullopt);
  EXPECT_EQ(v.exit, 0u) << v.describe();
  std::vector<std::string> goodsig = v.lines(ZELKOR_STATUS_GOODSIG);
  ASSERT_EQ(goodsig.size(), 1u) << v.describe();
  EXPECT_EQ(field(goodsig[0], 2), own.key_id);
  // The user ID runs from field 3 to the end of the line, blanks included.
  EXPECT_EQ(decoded_from_field(goodsig[0], 3), evil_uid);
  for (const std::string &l : v.status) {
    // These two checks look at how each entry begins, so they catch the text if it was split off
    // into entries of its own.
    EXPECT_NE(l.rfind("[GNUPG:] GOODSIG 0123456789ABCDEF", 0), 0u) << l;
    EXPECT_NE(l.rfind("Mallory", 0), 0u) << l;
  }
}

// ---- names ----------------------------------------------------------------

const char *const kAwkwardNames[] = {
    "with space.sig",
    "quote\"inside.sig",
    "back\\slash.sig",
    "trailing backslash\\",
    "-o leading dash.sig",
    "--output=option.sig",
    "-",
    "@at sign.sig",
    "star*and?.sig",
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe7\xbd\xb2\xe5\x90\x8d.sig",  // 日本語の署名.sig
    "%percent%20.sig",
};

TEST_P(ZelkorGpgJob, FileNamesReachGpgAsOneArgument) {
  home_.import_secret(Key::own);
  const std::string data = "named data\n";
  // One signature serves all names: the data does not change, only the file the signature is
  // stored in.
  JobRun sig = sign(data, nullptr, 0, 1);
  ASSERT_EQ(sig.exit, 0u) << sig.describe();
  for (const char *name : kAwkwardNames) {
    // These paths begin with the folder, so quoting is tested here but not a leading dash; the
    // relative name below does that.
    std::string path = dir_.write(name, sig.out);
    JobRun v = verify(path, data);
    EXPECT_EQ(v.exit, 0u) << name << "\n" << v.describe();
    EXPECT_EQ(v.lines(ZELKOR_STATUS_GOODSIG).size(), 1u) << name << "\n" << v.describe();
  }
  // The same names as a file operand of their own folder: relative names,
  // so that a leading "-" stands first in the argument.
  JobRun rel = run_job(
      [&](HANDLE in, HANDLE, HANDLE err, zelkor_gpg **job) {
        return zelkor_gpg_create_verify(gpg(), home(), nullptr, nullptr, 0, nullptr, "-o leading dash.sig", in, err,
                                        job);
      },
      data);
  // gpg's working folder is the caller's, so the relative name is not
  // found there; what matters is that it was taken as a name.
  EXPECT_NE(rel.exit, 0u);
  // Had gpg read the name as the option "-o", the rest of the argument, with its leading blank,
  // would have become the output file.
  EXPECT_FALSE(zk::test::file_exists(" leading dash.sig"));
  // The error text mentions the name, so gpg did try to open it as a file.
  EXPECT_NE(rel.err.find("leading dash.sig"), std::string::npos) << rel.err;
}

TEST_P(ZelkorGpgJob, LiteralDataNamesRoundTrip) {
  // To a key without passphrase: gpg 2's symmetric key derivation takes a
  // second or more per run.
  home_.import_secret(Key::own);
  for (const char *name : kAwkwardNames) {
    // gpg 2 stores "-" as no name at all; gpg 1.4 keeps it.
    if (std::strcmp(name, "-") == 0) continue;
    JobRun enc = encrypt("x", {keys().own().fingerprint}, nullptr, 0, 0, name);
    ASSERT_EQ(enc.exit, 0u) << name << "\n" << enc.describe();
    JobRun dec = decrypt(enc.out, nullptr);
    ASSERT_EQ(dec.exit, 0u) << name << "\n" << dec.describe();
    std::vector<std::string> plaintext = dec.lines(ZELKOR_STATUS_PLAINTEXT);
    ASSERT_EQ(plaintext.size(), 1u) << name;
    // The names contain blanks, quotes and percent signs. All of them have to survive the command
    // line, gpg's storage and the escaping in the status line.
    EXPECT_EQ(decoded_from_field(plaintext[0], 4), name);
  }
}

TEST_P(ZelkorGpgJob, FilesOpenedForGpgUnderAwkwardNames) {
  for (const char *name : kAwkwardNames) {
    std::string path = dir_.file(name);
    HANDLE w = INVALID_HANDLE_VALUE;
    // Opening for writing creates the file; none of these names is treated as a pattern or an
    // option.
    ASSERT_EQ(zelkor_open_file_inherit_write(&w, path.c_str()), 0) << name;
    ASSERT_EQ(::write(w, "abc", 3), 3);
    EXPECT_EQ(CloseHandleClean(&w), 0);
    HANDLE r = INVALID_HANDLE_VALUE;
    ASSERT_EQ(zelkor_open_file_inherit_read(&r, path.c_str()), 0) << name;
    EXPECT_EQ(drain(r), "abc");
    EXPECT_EQ(CloseHandleClean(&r), 0);
    // Creating again empties the file.
    ASSERT_EQ(zelkor_open_file_inherit_write(&w, path.c_str()), 0);
    EXPECT_EQ(CloseHandleClean(&w), 0);
    // The file held "abc" before, so an empty result shows that the second opening truncated it.
    EXPECT_EQ(zk::test::read_file(path), "");
  }
  // A value other than the invalid handle is put in first, to show that a failed open overwrites
  // it. A caller that closes the handle regardless then does not hit a foreign descriptor.
  HANDLE h = 123;
  EXPECT_EQ(zelkor_open_file_inherit_read(&h, dir_.file("missing").c_str()), ZK_E_FILE_NOT_FOUND);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  h = 123;
  // A missing parent folder gives the same error code as a missing file.
  EXPECT_EQ(zelkor_open_file_inherit_write(&h, dir_.file("no/such/folder").c_str()), ZK_E_FILE_NOT_FOUND);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

// ---- the job's life -------------------------------------------------------

// A job released while gpg still waits for input and its reader still
// runs: gpg is ended, the reader joined, nothing is left behind.
TEST_P(ZelkorGpgJob, ReleaseWhileGpgAndTheReaderStillRun) {
  // Counted before the pipes are made, so the count at the end has to match once their last ends
  // are closed too.
  int before = open_fd_count();
  Pipe in, err;
  zelkor_gpg *job = nullptr;
  ASSERT_EQ(zelkor_gpg_create_decrypt(gpg(), home(), nullptr, nullptr, 0, 1, "pw", in.r, INVALID_HANDLE_VALUE,
                                      err.w, &job),
            0);
  // Without these two calls the test itself would hold a reader on gpg's input and a writer on its
  // error stream, and neither check after the release could work.
  in.close_r();
  err.close_w();
  EXPECT_NE(zelkor_gpg_get_process_handle(job), INVALID_HANDLE_VALUE);
  // 14 bytes, an armour header cut short: gpg has begun to read and goes on waiting for the rest.
  ASSERT_EQ(::write(in.w, "-----BEGIN PGP", 14), 14);
  auto start = std::chrono::steady_clock::now();
  // in.w stays open, so gpg gets no end of input. A release that merely waited for gpg to end by
  // itself would not return.
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
  EXPECT_EQ(job, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // gpg is gone: its standard input has no reader and its error stream ends.
  EXPECT_EQ(drain(err.r).find("decryption"), std::string::npos);
  // Gives an error return only because SIGPIPE is ignored at the top; otherwise this write would
  // end the test program.
  EXPECT_EQ(::write(in.w, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  in.close_w();
  err.close_r();
  EXPECT_EQ(open_fd_count(), before);
}

// Processes whose command line names both words (a daemon serving a home).
int processes_with(const std::string &a, const std::string &b) {
  int n = 0;
  DIR *d = ::opendir("/proc");
  if (!d) return -1;
  while (dirent *e = ::readdir(d)) {
    // Process folders have purely numeric names, so the first character is enough to pass over the
    // other entries of /proc.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string cmdline;
    try {
      cmdline = zk::test::read_file(std::string("/proc/") + e->d_name + "/cmdline");
    } catch (const std::exception &) {
      // A process may end between the listing and the read. It is skipped, as it no longer counts.
      continue;
    }
    // The arguments are separated by zero bytes, which do not stop a search in a std::string.
    if (cmdline.find(a) != std::string::npos && cmdline.find(b) != std::string::npos) ++n;
  }
  ::closedir(d);
  return n;
}

// A recipient named by mail address that the keyring lacks is not looked
// up on the network: gpg 2 would ask dirmngr for the web key directory.
TEST_P(ZelkorGpgJob, UnknownMailRecipientIsNotLookedUp) {
  JobRun enc = encrypt("x", {"nobody@example.com"}, nullptr);
  EXPECT_EQ(enc.finish, 0);
  EXPECT_NE(enc.exit, 0u);
  EXPECT_TRUE(enc.has(ZELKOR_STATUS_INV_RECP)) << enc.describe();
  EXPECT_EQ(enc.out, "");
  // The home's path is unique to this test, so a dirmngr serving some other home is not counted.
  EXPECT_EQ(processes_with("dirmngr", home_.path()), 0);
}

// Cancel: the caller ends gpg through its process handle; the job then
// finishes normally with the exit code of a killed process.
TEST_P(ZelkorGpgJob, CancelThroughTheProcessHandle) {
  Pipe in;
  zelkor_gpg *job = nullptr;
  ASSERT_EQ(zelkor_gpg_create_decrypt(gpg(), home(), nullptr, nullptr, 0, 1, "pw", in.r, INVALID_HANDLE_VALUE,
                                      INVALID_HANDLE_VALUE, &job),
            0);
  // Only the child's end is closed. in.w stays open to the end of the test, so gpg is still
  // waiting for input when it is terminated.
  in.close_r();
  // Has to be fetched before finish, after which the job gives out an invalid handle.
  HANDLE process = zelkor_gpg_get_process_handle(job);
  ASSERT_NE(process, INVALID_HANDLE_VALUE);
  EXPECT_EQ(cmdez_terminate_process(process), 0);
  EXPECT_EQ(zelkor_gpg_finish(job), 0);
  // The exit code of a terminated process is all 32 bits set, which is -1 when read as a signed
  // number.
  EXPECT_EQ(zelkor_gpg_get_exitcode(job), 0xFFFFFFFFu);
  EXPECT_EQ(zelkor_gpg_get_process_handle(job), INVALID_HANDLE_VALUE);
  // The list exists even though gpg was killed, so callers can walk it without a special case for
  // cancelling.
  ASSERT_NE(zelkor_gpg_get_statuslist(job), nullptr);
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
}

// Jobs started from many threads at once: each gets its own pipes and its
// own status stream, and none holds another's pipe open.
TEST_P(ZelkorGpgJob, ManyJobsAtOnce) {
  // 8 threads with 4 rounds of 2 jobs make 64 gpg runs in one shared home. Armouring uses no key,
  // so the runs do not depend on the home's keyrings.
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  std::vector<std::thread> threads;
  // Each thread counts in its own element, and the counts are read after the join, so no lock is
  // needed.
  std::vector<int> good(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // The text differs for each thread and round, so output that strayed from one job into
        // another makes the comparison fail.
        std::string data = "thread " + std::to_string(t) + " round " + std::to_string(i) + "\n";
        JobRun en = run_job(
            [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
              return zelkor_gpg_create_armor(gpg(), home(), 1, in, out, err, job);
            },
            data);
        JobRun de = run_job(
            [&](HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job) {
              return zelkor_gpg_create_armor(gpg(), home(), 0, in, out, err, job);
            },
            en.out);
        if (en.exit == 0 && de.exit == 0 && de.out == data) ++good[t];
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kRounds) << t;
}

TEST_P(ZelkorGpgJob, StatusLogHoldsTheLatestJob) {
  std::string log = dir_.file("gpgstatus.log");
  zelkor_setstatuslog(log.c_str());
  home_.import_secret(Key::own);
  JobRun enc = encrypt("logged", {keys().own().fingerprint}, nullptr);
  // Reset before the first ASSERT, which could leave the test early with the log still pointing
  // into this test's folder.
  zelkor_setstatuslog("");
  ASSERT_EQ(enc.exit, 0u) << enc.describe();
  std::string expected;
  // The list's closing empty entry adds a line feed of its own, so the log is expected to end with
  // an empty line.
  for (const std::string &l : enc.status) expected += l + "\n";
  EXPECT_EQ(zk::test::read_file(log), expected);
  EXPECT_NE(expected.find("[GNUPG:] END_ENCRYPTION\n"), std::string::npos);
}

TEST_P(ZelkorGpgJob, MissingProgramFailsWithoutLeavingAnythingOpen) {
  int before = open_fd_count();
  zelkor_gpg *job = nullptr;
  // A passphrase is given on purpose of coverage: the count below then also speaks for a job that
  // would have needed a passphrase pipe.
  HRESULT hr = zelkor_gpg_create_encrypt("/nonexistent/bin/gpg", home(), nullptr, nullptr, 0, nullptr, "pw", 0, 0,
                                         nullptr, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                         &job);
  EXPECT_EQ(hr, ZK_E_FILE_NOT_FOUND);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(open_fd_count(), before);
  // Releasing a pointer that is still null succeeds, so callers can clean up the same way after a
  // failed build.
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
}

TEST_P(ZelkorGpgJob, BuilderRefusesAJobPointerThatIsNotNull) {
  zelkor_gpg *job = nullptr;
  ASSERT_EQ(zelkor_gpg_create_armor(gpg(), home(), 1, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                    INVALID_HANDLE_VALUE, &job),
            0);
  zelkor_gpg *first = job;
  // If the builder overwrote the pointer, the first job could no longer be finished or released.
  // It refuses and leaves the pointer as it was.
  EXPECT_EQ(zelkor_gpg_create_armor(gpg(), home(), 1, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                    INVALID_HANDLE_VALUE, &job),
            ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(job, first);
  // The refused call must not have harmed the first job, which still finishes with exit code 0.
  EXPECT_EQ(zelkor_gpg_finish(job), 0);
  EXPECT_EQ(zelkor_gpg_get_exitcode(job), 0u);
  EXPECT_EQ(zelkor_gpg_release(&job), 0);
}

// Runs each TEST_P above once with gpg 2 and once with gpg 1.4. The plain TEST cases for the
// dialect are not repeated.
INSTANTIATE_TEST_SUITE_P(BothDialects, ZelkorGpgJob, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const ::testing::TestParamInfo<Gpg> &info) { return version_name(info.param); });

}  // namespace
