// The command runner: command-line text, Windows quoting and splitting,
// and real children with exactly the handles they are given.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/trace_boxes.h"
#include "support/processes.h"
#include "zelkorw.h"

namespace {

using zk::test::count_open_fds;

const char *const kChild = ZK_CHILD_PATH;

// Copies each argument before freeing it. The array and its texts are separate allocations, and
// both go back through util_free.
std::vector<std::string> split(const std::string &line) {
  int argc = 0;
  char **argv = cmdez_split_cmdline(line.c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    out.push_back(argv[i]);
    util_free(argv[i]);
  }
  util_free(argv);
  return out;
}

// Returns "<null>" when quoting is refused, so a refusal shows up in a comparison instead of
// building a string from a null pointer.
std::string dq(const std::string &text) {
  char *q = enclose_dq(text.c_str());
  std::string out = q ? q : "<null>";
  util_free(q);
  return out;
}

// Runs cmd with standard output on a pipe and returns what it wrote.
std::string run_capture(cmdez *cmd, uint32_t *exit_code = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The write end becomes the child's standard output; this has to be set before the start, which
  // hands over the handles.
  EXPECT_EQ(cmdez_set_handle(cmd, 1, fds[1]), 0);
  EXPECT_EQ(cmdez_execute(cmd), 0);
  // The parent's copy of the write end must go before reading: while it stays open, the read loop
  // would never see the end of the output.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // Waiting comes after the pipe is drained. A child with more output than the pipe holds would
  // otherwise block on its write while the parent waited for it to end.
  EXPECT_EQ(cmdez_finish(cmd), 0);
  if (exit_code) *exit_code = cmdez_get_exitcode(cmd);
  return out;
}

// "args" output of zk_child back into the argument texts.
std::vector<std::string> parse_args(const std::string &out) {
  std::vector<std::string> args;
  size_t i = 0;
  // Each record is a length, a colon, the text and one closing byte: "3:a b\n" gives "a b". The
  // length decides where a text ends, so texts may themselves contain colons or line feeds.
  while (i < out.size()) {
    size_t colon = out.find(':', i);
    size_t len = std::stoul(out.substr(i, colon - i));
    args.push_back(out.substr(colon + 1, len));
    // Steps over the colon, the text and the closing byte to the next record's length.
    i = colon + 1 + len + 1;
  }
  return args;
}

// Gives each test a command record that is released even when an assertion ends the test early,
// and boxes that collect the traces. Release accepts a pointer that is already null, as
// RecordRules checks.
class Runner : public ::testing::Test {
 protected:
  void TearDown() override { cmdez_release(&cmd_); }
  zk::test::TraceBoxes boxes_;
  cmdez *cmd_ = nullptr;
};

TEST_F(Runner, CommandLineText) {
  struct Case {
    const char *what;
    void (*build)(cmdez *);
    const char *line;
  } const cases[] = {
      {"just the program", [](cmdez *) {}, "\"bin/gpg\""},
      {"option with quoted value",
       [](cmdez *c) { cmdez_add_option(c, "--homedir", "/home/u/conf", 1); },
       "\"bin/gpg\" --homedir=\"/home/u/conf\""},
      {"bare option and several words",
       [](cmdez *c) {
         cmdez_add_option(c, "--cipher-algo=aes256 --batch --no-tty --yes --always-trust", nullptr, 1);
       },
       "\"bin/gpg\" --cipher-algo=aes256 --batch --no-tty --yes --always-trust"},
      {"option2 with blank and quote",
       [](cmdez *c) { cmdez_add_option2(c, "-o", "out file", " ", 1); },
       "\"bin/gpg\" -o \"out file\""},
      {"option2 with empty separator and no quote",
       [](cmdez *c) { cmdez_add_option2(c, "-t", "zip", "", 0); }, "\"bin/gpg\" -tzip"},
      {"option2 null separator means empty",
       [](cmdez *c) { cmdez_add_option2(c, "-mx", "9", nullptr, 0); }, "\"bin/gpg\" -mx9"},
      {"options come before operands",
       [](cmdez *c) {
         // The operand is added before the option on purpose: the expected line still has --armor
         // first, so the two kinds are kept apart until the line is built.
         cmdez_add_operand(c, "a.txt", 1);
         cmdez_add_option(c, "--armor", nullptr, 0);
         cmdez_add_operand(c, "b", 0);
       },
       "\"bin/gpg\" --armor \"a.txt\" b"},
      {"folder ending in a backslash",
       [](cmdez *c) { cmdez_add_operand(c, "C:\\work\\", 1); }, "\"bin/gpg\" \"C:\\work\\\\\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses its own record in place of cmd_, since initialize refuses a pointer that
    // already holds one. Release must also set the pointer back to null.
    cmdez *cmd = nullptr;
    ASSERT_EQ(cmdez_initialize(&cmd, "bin/gpg", nullptr), 0);
    c.build(cmd);
    EXPECT_STREQ(cmdez_get_cmdline(cmd), c.line);
    cmdez_release(&cmd);
    EXPECT_EQ(cmd, nullptr);
  }
}

TEST_F(Runner, RecordRules) {
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  // Remembers the record to show that the refused second initialize neither replaces nor frees it.
  cmdez *keep = cmd_;
  EXPECT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(cmd_, keep);
  // The numbers 5 and 6 need not be open, because this test never starts the command; only the
  // bookkeeping is checked. A second handle for child number 1 is refused, while number 3 is still
  // free.
  EXPECT_EQ(cmdez_set_handle(cmd_, 1, 5), 0);
  EXPECT_EQ(cmdez_set_handle(cmd_, 1, 6), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(cmdez_set_handle(cmd_, 3, 6), 0);
  EXPECT_EQ(cmdez_set_handle(nullptr, 0, 6), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(cmdez_add_option(nullptr, "x", nullptr, 0), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(cmdez_add_operand(nullptr, "x", 0), ZK_E_INVALID_FUNCTION);
  // Before a start there is no process, and the getter says so with the invalid handle.
  EXPECT_EQ(cmdez_get_process(cmd_), INVALID_HANDLE_VALUE);
  cmdez *none = nullptr;
  EXPECT_EQ(cmdez_release(&none), 0);
}

TEST(Quoting, ListedCases) {
  EXPECT_EQ(dq("abc"), "\"abc\"");
  EXPECT_EQ(dq(""), "\"\"");
  EXPECT_EQ(dq("a\"b"), "\"a\\\"b\"");
  // The backslash stands before a quote, so it is doubled and the quote gets one of its own: three
  // backslashes, then the quote.
  EXPECT_EQ(dq("a\\\"b"), "\"a\\\\\\\"b\"");
  // A trailing backslash is doubled, as it would otherwise escape the closing quote and join this
  // argument to the next.
  EXPECT_EQ(dq("dir\\"), "\"dir\\\\\"");
  EXPECT_EQ(dq("a\\b"), "\"a\\b\"");
  // With two quotes around it the text has 65535 bytes, and 65536 with the terminator; at this
  // size the result must be null rather than a shortened text.
  std::string too_long(65533, 'x');
  char *q = enclose_dq(too_long.c_str());
  EXPECT_EQ(q, nullptr);
}

// enclose_dq followed by the split gives back every text, alone and
// between other arguments.
TEST(Quoting, RoundTripProperty) {
  // Weighted towards blanks, quotes and backslashes, whose combinations decide the quoting. The
  // multi-byte entries include one whose second byte has the value of a backslash, so bytes have
  // to come back unchanged whatever the encoding.
  const std::vector<std::string> alphabet = {"a", "Z", " ", "\t", "\"", "\\", "\\\\", "-", "@", "*",
                                             "\xE3\x81\x82", "\xC3\xA9", "\x83\x5C", "%", "'", "="};
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> len(0, 14);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int iter = 0; iter < 20000; ++iter) {
    std::string a, b;
    for (int k = len(rng); k > 0; --k) a += alphabet[pick(rng)];
    for (int k = len(rng); k > 0; --k) b += alphabet[pick(rng)];
    // The texts follow a program name because the first word is split by rules of its own, as the
    // cases in WindowsRules show. Placing two texts side by side reveals one that swallows its
    // neighbour.
    std::vector<std::string> got = split("\"prog\" " + dq(a) + " " + dq(b));
    ASSERT_EQ(got.size(), 3u) << a << "|" << b;
    ASSERT_EQ(got[0], "prog");
    ASSERT_EQ(got[1], a);
    ASSERT_EQ(got[2], b);
  }
}

// Backslashes count only before a quote: two give one backslash and a quote that opens or closes,
// while a single one gives a literal quote. A doubled quote inside quotes is one quote character.
// In the program name the closing quote ends the word, so "my prog"x yields two arguments.
TEST(Splitting, WindowsRules) {
  struct {
    const char *line;
    std::vector<std::string> args;
  } const cases[] = {
      {"\"p\" a b", {"p", "a", "b"}},
      {"\"p\"   a\t\tb  ", {"p", "a", "b"}},
      {"\"p\" \"\"", {"p", ""}},
      {"\"p\" a\\\\b", {"p", "a\\\\b"}},
      {"\"p\" a\\\\\"b c\"", {"p", "a\\b c"}},
      {"\"p\" a\\\"b", {"p", "a\"b"}},
      {"\"p\" \"a\"\"b\"", {"p", "a\"b"}},
      {"\"p\" --x=\"1 2\" -y", {"p", "--x=1 2", "-y"}},
      {"\"my prog\"x y", {"my prog", "x", "y"}},
      {"plain a", {"plain", "a"}},
  };
  for (const auto &c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

// Texts that a shell or a naive split would change reach the child as
// exactly one argument each.
TEST_F(Runner, ArgumentsReachTheChildExactly) {
  const std::vector<std::string> texts = {"plain",
                                          "with space",
                                          "tab\there",
                                          "quote\"inside",
                                          "\"",
                                          "back\\slash",
                                          "trailing\\",
                                          "run\\\\\"quote",
                                          "",
                                          "-leading-dash",
                                          "@list",
                                          "$HOME `id` ;|&>",
                                          "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB",
                                          "*?[a]"};
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  // Added as an option so that it precedes the operands and the child reads it as its command.
  cmdez_add_option(cmd_, "args", nullptr, 0);
  for (const std::string &t : texts) cmdez_add_operand(cmd_, t.c_str(), 1);
  std::vector<std::string> got = parse_args(run_capture(cmd_));
  // The child reports one entry ahead of the texts, hence the size plus one here and the index i +
  // 1 below.
  ASSERT_EQ(got.size(), texts.size() + 1);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i + 1], texts[i]);
}

TEST_F(Runner, ExitCodesAndProcessHandle) {
  uint32_t code = 0;
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  cmdez_add_operand(cmd_, "exit", 0);
  cmdez_add_operand(cmd_, "7", 0);
  run_capture(cmd_, &code);
  EXPECT_EQ(code, 7u);
  // Once finish has run the process handle is gone, and the value and the pointer getter must
  // agree on that.
  EXPECT_EQ(cmdez_get_process(cmd_), INVALID_HANDLE_VALUE);
  EXPECT_EQ(*cmdez_get_pprocess(cmd_), INVALID_HANDLE_VALUE);
  // Release sets cmd_ to null, without which the next initialize would be refused.
  cmdez_release(&cmd_);

  // A child killed by a signal reports what a terminated process does.
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  cmdez_add_operand(cmd_, "partial", 0);
  cmdez_add_operand(cmd_, "half a li", 1);
  // What the child wrote before it died must still arrive in full, even without a line feed at its
  // end.
  EXPECT_EQ(run_capture(cmd_, &code), "half a li");
  EXPECT_EQ(code, 0xFFFFFFFFu);
}

TEST_F(Runner, TerminateEndsTheChildThroughItsHandle) {
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  cmdez_add_operand(cmd_, "sleep", 0);
  cmdez_add_operand(cmd_, "30", 0);
  ASSERT_EQ(cmdez_execute(cmd_), 0);
  // The child would sleep for 30 seconds and then exit by itself; the exit code 0xFFFFFFFF checked
  // below tells a terminated child from one that ran to its end.
  EXPECT_EQ(cmdez_terminate_process(cmdez_get_process(cmd_)), 0);
  ASSERT_EQ(cmdez_finish(cmd_), 0);
  EXPECT_EQ(cmdez_get_exitcode(cmd_), 0xFFFFFFFFu);
}

TEST_F(Runner, ReleaseWithoutFinishLeavesNoChild) {
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  cmdez_add_operand(cmd_, "sleep", 0);
  cmdez_add_operand(cmd_, "30", 0);
  ASSERT_EQ(cmdez_execute(cmd_), 0);
  // Counted while the child runs, so the process handle is included and must be the one descriptor
  // missing after the release.
  int fds_running = count_open_fds();
  cmdez_release(&cmd_);
  EXPECT_EQ(count_open_fds(), fds_running - 1);  // the process handle
  // The result -1 with ECHILD means there is no child at all; 0 would mean that one is still
  // running, and a process id that an ended one had not been reaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Runner, WorkingFolderIsTheChilds) {
  // The blank in the folder name shows that the working folder reaches the child as one path.
  char tmpl[] = "/tmp/zk work-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  char before[4096];
  // The working folder belongs to the whole process and is shared by its threads, so starting a
  // child must not change it even for a moment that outlasts the call.
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, dir.c_str()), 0);
  cmdez_add_operand(cmd_, "pwd", 0);
  EXPECT_EQ(run_capture(cmd_), dir + "\n");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  rmdir(dir.c_str());
}

TEST_F(Runner, UnsetStandardErrorIsTheNullDevice) {
  // A name without a slash has to be found through PATH. run_capture sets only handle 1, so the
  // link this child reads for its own descriptor 2 shows what an unset handle becomes.
  ASSERT_EQ(cmdez_initialize(&cmd_, "readlink", nullptr), 0);
  cmdez_add_operand(cmd_, "/proc/self/fd/2", 0);
  EXPECT_EQ(run_capture(cmd_), "/dev/null\n");
}

TEST_F(Runner, MissingProgramIsFileNotFoundTracedWithNothingLeftOpen) {
  int before = count_open_fds();
  ASSERT_EQ(cmdez_initialize(&cmd_, "/nonexistent/bin/gpg", nullptr), 0);
  cmdez_add_option(cmd_, "--version", nullptr, 0);
  // A missing program is the result of the start itself, 0x80070002 being the HRESULT for file not
  // found, and not an exit code learnt later.
  EXPECT_EQ(cmdez_execute(cmd_), static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(cmdez_get_process(cmd_), INVALID_HANDLE_VALUE);
  // The failed start must also close whatever it opened on the way, compared with the count taken
  // before the record was made.
  EXPECT_EQ(count_open_fds(), before);
  ASSERT_EQ(boxes_.count(), 1u);
  // The position is the box's detailed text, never its message.
  EXPECT_NE(boxes_.boxes()[0].details.find("util/util_cmdez:"), std::string::npos);
  EXPECT_EQ(boxes_.texts()[0].find("util/util_cmdez:"), std::string::npos) << boxes_.texts()[0];
}

// Another thread holds many pipes (some of them inheritable by the old
// rules) while the child starts: the child sees only its own handles.
TEST_F(Runner, ChildInheritsOnlyWhatItIsGiven) {
  std::mutex m;
  std::condition_variable cv;
  bool opened = false, done = false;
  // The holder opens its pipes, reports opened, then keeps them until done is set. It uses this
  // function's variables by reference, so it has to be joined before they go out of scope.
  std::thread holder([&] {
    std::vector<int> fds;
    for (int i = 0; i < 100; ++i) {
      int p[2];
      // Even rounds leave out close-on-exec, so up to 50 pipes would pass to a child started by a
      // plain fork and exec.
      if (pipe2(p, i % 2 ? O_CLOEXEC : 0) == 0) {
        fds.push_back(p[0]);
        fds.push_back(p[1]);
      }
    }
    {
      std::lock_guard<std::mutex> lock(m);
      opened = true;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> lock(m);
    // Waiting with a condition tolerates a notification that came first and wake-ups without
    // cause; the same holds for the wait on opened.
    cv.wait(lock, [&] { return done; });
    for (int fd : fds) close(fd);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return opened; });
  }

  int extra[2];
  ASSERT_EQ(pipe2(extra, O_CLOEXEC), 0);
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  // Only the write end is passed. The read end belongs to the same pipe but must be missing from
  // the child's list.
  ASSERT_EQ(cmdez_pass_handle(cmd_, extra[1]), 0);
  cmdez_add_operand(cmd_, "fds", 0);
  std::string out = run_capture(cmd_);
  // The child's descriptors are the three standard ones and the passed one under its own number.
  // The capturing pipe adds no line because it appears as number 1.
  EXPECT_EQ(out, "0\n1\n2\n" + std::to_string(extra[1]) + "\n");
  close(extra[0]);
  close(extra[1]);
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  holder.join();
}

TEST_F(Runner, PassedHandleKeepsItsNumber) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  ASSERT_EQ(cmdez_pass_handle(cmd_, p[1]), 0);
  cmdez_add_operand(cmd_, "write-fd", 0);
  cmdez_add_operand(cmd_, std::to_string(p[1]).c_str(), 0);
  // The text holds a backslash and an n, not a line feed; the child turns them into one, as the
  // expected line shows.
  cmdez_add_operand(cmd_, "[GNUPG:] NODATA 1\\n", 1);
  ASSERT_EQ(cmdez_execute(cmd_), 0);
  // With the parent's copy closed, the read below returns with the end of the pipe instead of
  // hanging if the child exits without writing.
  close(p[1]);
  char buf[64] = {};
  ssize_t n = read(p[0], buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "[GNUPG:] NODATA 1\n");
  close(p[0]);
  EXPECT_EQ(cmdez_finish(cmd_), 0);
  EXPECT_EQ(cmdez_get_exitcode(cmd_), 0u);
}

// With descriptor 0 closed (as under CI without standard input) a pipe
// may land on a standard number; the child still gets the right ends.
TEST_F(Runner, PipesOnStandardNumbersStillReachTheRightHandle) {
  // Keeps the test's own standard input under another number so that it can be put back at the
  // end.
  int saved = dup(0);
  close(0);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);  // the read end takes number 0
  ASSERT_EQ(cmdez_initialize(&cmd_, kChild, nullptr), 0);
  cmdez_add_operand(cmd_, "print", 0);
  cmdez_add_operand(cmd_, "ok", 0);
  // Handle 0 stays unset while the parent's number 0 is the pipe's read end; the child must not
  // mistake that end for its own standard input or lose the write end.
  cmdez_set_handle(cmd_, 1, p[1]);
  ASSERT_EQ(cmdez_execute(cmd_), 0);
  close(p[1]);
  char buf[8] = {};
  ssize_t n = read(p[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "ok");
  EXPECT_EQ(cmdez_finish(cmd_), 0);
  close(p[0]);
  // Runs after p[0] is closed, so number 0 refers to the original input again for the tests that
  // follow.
  dup2(saved, 0);
  close(saved);
}

}  // namespace
