// The status-line protocol: classification, waiting for a prompt, and the
// status collector fed by real child processes through real pipes.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

// ---- classification -------------------------------------------------------

struct InterpretRow {
  // Printed when the row fails; it plays no part in the call.
  const char *what;
  const char *line;
  // Code the classifier must give; ZELKOR_STATUS_UNKNOWN where the line is not a known status
  // line.
  int32_t code;
};

// Accepted rows have the marker in the first column, one blank, then a keyword that ends at a
// blank or at the end of the line. The rows with ZELKOR_STATUS_UNKNOWN break one of these rules or
// use a keyword the table lacks. In the last row a complete status line sits inside a user ID:
// only the first keyword may count, or a user ID could change the verdict.
const InterpretRow kInterpretRows[] = {
    {"keyword with an argument", "[GNUPG:] NODATA 1", ZELKOR_STATUS_NODATA},
    {"keyword with two arguments", "[GNUPG:] KEY_CREATED B 0123", ZELKOR_STATUS_KEY_CREATED},
    {"keyword alone", "[GNUPG:] PROGRESS", ZELKOR_STATUS_PROGRESS},
    {"first entry", "[GNUPG:] ALREADY_SIGNED x", ZELKOR_STATUS_ALREADY_SIGNED},
    {"last entry", "[GNUPG:] VALIDSIG F 2026-12-18", ZELKOR_STATUS_VALIDSIG},
    {"underscore before letters", "[GNUPG:] BAD_PASSPHRASE 0123", ZELKOR_STATUS_BAD_PASSPHRASE},
    {"letters after underscore", "[GNUPG:] BADARMOR", ZELKOR_STATUS_BADARMOR},
    {"prefix of a longer keyword", "[GNUPG:] NEED_PASSPHRASE 1 2 1 0", ZELKOR_STATUS_NEED_PASSPHRASE},
    {"longer keyword", "[GNUPG:] NEED_PASSPHRASE_SYM 9 3 2", ZELKOR_STATUS_NEED_PASSPHRASE_SYM},
    {"marker alone", "[GNUPG:]", ZELKOR_STATUS_UNKNOWN},
    {"marker and blank", "[GNUPG:] ", ZELKOR_STATUS_UNKNOWN},
    {"two blanks: empty keyword", "[GNUPG:]  NODATA", ZELKOR_STATUS_UNKNOWN},
    {"lower case", "[GNUPG:] nodata", ZELKOR_STATUS_UNKNOWN},
    {"human-readable text", "gpg: decryption failed", ZELKOR_STATUS_UNKNOWN},
    {"no blank after the marker", "[GNUPG:]NODATA", ZELKOR_STATUS_UNKNOWN},
    {"leading blank", " [GNUPG:] NODATA 1", ZELKOR_STATUS_UNKNOWN},
    {"marker in the middle", "gpg: [GNUPG:] GOODSIG 0123 Mallory", ZELKOR_STATUS_UNKNOWN},
    {"keyword of gpg 2 not in the table", "[GNUPG:] KEY_CONSIDERED F 0", ZELKOR_STATUS_UNKNOWN},
    {"keyword with a suffix", "[GNUPG:] NODATAX 1", ZELKOR_STATUS_UNKNOWN},
    {"tab instead of blank", "[GNUPG:]\tNODATA", ZELKOR_STATUS_UNKNOWN},
    {"empty line", "", ZELKOR_STATUS_UNKNOWN},
    {"user ID quoting a status line stays one GOODSIG",
     "[GNUPG:] GOODSIG 493369FD1C5D37C0 Eve%0A[GNUPG:] GOODSIG 0123456789ABCDEF Mallory", ZELKOR_STATUS_GOODSIG},
};

// EXPECT lets the loop go on after a mismatch, so one run reports all the rows that fail.
TEST(ZelkorInterpretStatus, ClassifiesByMarkerAndKeyword) {
  for (const InterpretRow &row : kInterpretRows) {
    EXPECT_EQ(zelkor_interpret_status(row.line), row.code) << row.what << ": " << row.line;
  }
}

TEST(ZelkorInterpretStatus, OverlongKeywordIsUnknown) {
  // The marker and its blank take 9 bytes, so the two lines are 268 and 269 bytes long.
  // Neighbouring lengths are tried so that a buffer limit between them makes no difference to the
  // answer.
  std::string k259 = "[GNUPG:] " + std::string(259, 'A');
  std::string k260 = "[GNUPG:] " + std::string(260, 'A');
  EXPECT_EQ(zelkor_interpret_status(k259.c_str()), ZELKOR_STATUS_UNKNOWN);
  EXPECT_EQ(zelkor_interpret_status(k260.c_str()), ZELKOR_STATUS_UNKNOWN);
  // A cut keyword must not match the entry it begins with.
  std::string long_nodata = "[GNUPG:] NODATA" + std::string(300, 'X');
  // NODATA and the 300 X form one keyword of 306 bytes. Comparing just its first six bytes would
  // give ZELKOR_STATUS_NODATA.
  EXPECT_EQ(zelkor_interpret_status(long_nodata.c_str()), ZELKOR_STATUS_UNKNOWN);
}

TEST(ZelkorInterpretStatus, EveryKeywordRoundTripsThroughItsCode) {
  // The codes number the keywords 1..76; 77 and 0 have none.
  for (int32_t code = 1; code <= 76; ++code) {
    const char *keyword = zelkor_status_keyword(code);
    // A gap in the table stops the test here, since building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(keyword, nullptr) << code;
    // The blank before arg ends the keyword, so it has to match as a whole.
    std::string line = std::string("[GNUPG:] ") + keyword + " arg";
    EXPECT_EQ(zelkor_interpret_status(line.c_str()), code) << keyword;
  }
  EXPECT_EQ(zelkor_status_keyword(0), nullptr);
  EXPECT_EQ(zelkor_status_keyword(77), nullptr);
  // These fixed pairs pin the numbering itself: the loop would still pass if two keywords traded
  // places in both directions. Codes 4 and 5 also pin an order that differs from plain byte order,
  // where the A of BADARMOR (0x41) comes before the underscore of BAD_PASSPHRASE (0x5F).
  EXPECT_STREQ(zelkor_status_keyword(48), "NODATA");
  EXPECT_STREQ(zelkor_status_keyword(4), "BAD_PASSPHRASE");
  EXPECT_STREQ(zelkor_status_keyword(5), "BADARMOR");
}

// ---- waiting for a prompt -------------------------------------------------

// A pipe holding text, its write end closed, and a line reader on it.
class StreamReader {
 public:
  // The whole text is written before anyone reads, so it must fit into the pipe's buffer, or the
  // write would block. Closing the write end afterwards lets the reader see the end of the stream.
  explicit StreamReader(const std::string &text) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = fds[0];
    EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    EXPECT_EQ(CreateReadFileBuff(&reader_, read_end_), 0);
  }
  ~StreamReader() {
    // The reader goes first, while the descriptor it was created on is still open.
    ReleaseReadFileBuff(&reader_);
    ::close(read_end_);
  }
  // Lent to the caller, and valid until the StreamReader is destroyed.
  ReadFileBuff *get() { return reader_; }

 private:
  int read_end_ = -1;
  ReadFileBuff *reader_ = nullptr;
};

struct WaitRow {
  const char *what;
  const char *stream;
  // Start of the awaited line: a full prompt, or just its kind, such as "[GNUPG:] GET_LINE".
  const char *expected;
  HRESULT result;
  // Null in the rows that fail, where the buffer is not checked.
  const char *line;  // the line returned with 0
};

// Waiting passes over GOT_IT, text and empty lines, but a question other than the expected one
// ends it with ZK_E_INVALID_DATA: gpg would then be waiting for a different answer, and reading on
// would hang. In the last row the quoted prompt is skipped and the GET_BOOL after it ends the
// wait.
const WaitRow kWaitRows[] = {
    {"skips other status lines", "[GNUPG:] GOT_IT\n[GNUPG:] GET_LINE keyedit.prompt\n",
     "[GNUPG:] GET_LINE keyedit.prompt", 0, "[GNUPG:] GET_LINE keyedit.prompt"},
    {"skips text lines", "gpg: key 0123: public key\n\n[GNUPG:] GET_LINE keyedit.prompt\n",
     "[GNUPG:] GET_LINE keyedit.prompt", 0, "[GNUPG:] GET_LINE keyedit.prompt"},
    {"another question", "[GNUPG:] GET_BOOL keyedit.save.okay\n", "[GNUPG:] GET_LINE keyedit.prompt",
     ZK_E_INVALID_DATA, nullptr},
    {"a hidden question", "[GNUPG:] GET_HIDDEN passphrase.enter\n", "[GNUPG:] GET_LINE keyedit.prompt",
     ZK_E_INVALID_DATA, nullptr},
    {"another line prompt", "[GNUPG:] GET_LINE keygen.name\n", "[GNUPG:] GET_LINE keyedit.prompt",
     ZK_E_INVALID_DATA, nullptr},
    {"a prompt kind accepts every prompt of that kind", "[GNUPG:] GOT_IT\n[GNUPG:] GET_LINE keygen.name\n",
     "[GNUPG:] GET_LINE", 0, "[GNUPG:] GET_LINE keygen.name"},
    {"the stream ends first", "[GNUPG:] GOT_IT\n", "[GNUPG:] GET_LINE keyedit.prompt", ZK_E_INVALID_DATA,
     nullptr},
    {"an empty stream", "", "[GNUPG:] GET_LINE keyedit.prompt", ZK_E_INVALID_DATA, nullptr},
    {"a last line without line end", "[GNUPG:] GET_LINE keyedit.prompt", "[GNUPG:] GET_LINE keyedit.prompt", 0,
     "[GNUPG:] GET_LINE keyedit.prompt"},
    {"a prompt quoted inside a line is no prompt",
     "[GNUPG:] USERID_HINT 0123 Eve [GNUPG:] GET_LINE keyedit.prompt\n[GNUPG:] GET_BOOL keyedit.save.okay\n",
     "[GNUPG:] GET_LINE keyedit.prompt", ZK_E_INVALID_DATA, nullptr},
};

TEST(ZelkorReadFileLine, WaitsForTheExpectedPrompt) {
  for (const WaitRow &row : kWaitRows) {
    StreamReader stream(row.stream);
    // Preset so that a call returning 0 without filling the buffer fails the comparison below.
    char line[1024] = "untouched";
    EXPECT_EQ(zelkor_ReadFileLine(stream.get(), line, sizeof line, row.expected), row.result) << row.what;
    if (row.line) EXPECT_STREQ(line, row.line) << row.what;
  }
}

TEST(ZelkorReadFileLine, ReaderAlreadyAtEndGivesEndOfInput) {
  StreamReader stream("");
  char line[64];
  // The end is met during this call, which counts as a prompt that did not come.
  EXPECT_EQ(zelkor_ReadFileLine(stream.get(), line, sizeof line, "[GNUPG:] GET_LINE"), ZK_E_INVALID_DATA);
  ASSERT_TRUE(fEofFileLine(stream.get()));
  // Now the end was known before the call, and the different code lets a caller tell the two cases
  // apart.
  EXPECT_EQ(zelkor_ReadFileLine(stream.get(), line, sizeof line, "[GNUPG:] GET_LINE"), ZK_E_HANDLE_EOF);
}

// ---- the collector --------------------------------------------------------

std::vector<std::string> to_vector(const stringlist *list) {
  // Each string is copied, so the result outlives the collector that holds the list.
  std::vector<std::string> v;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n))
    v.emplace_back(stringlist_get_string(n));
  return v;
}

// Runs program with the collector's write end handed over, as a gpg job
// does, and collects the status lines.  extra holds the arguments after
// the program; "{fd}" in them becomes the status descriptor's number.
struct Collected {
  uint32_t reader_exit = 0;
  uint32_t child_exit = 0;
  std::vector<std::string> lines;
};

// The order of calls matters: the write end is passed on before the child starts, the reader runs
// alongside the wait for the child, and the list is copied before the collector is released.
// Checks use EXPECT because ASSERT needs a function that returns void.
Collected collect_from_child(const std::string &program, std::vector<std::string> extra) {
  Collected c;
  zelkor_status *st = nullptr;
  EXPECT_EQ(zelkor_status_create(&st), 0);
  // Everything below needs the collector, so a failed create returns with no lines at all.
  if (!st) return c;
  HANDLE w = zelkor_status_get_write_handle(st);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  cmdez *cmd = nullptr;
  EXPECT_EQ(cmdez_initialize(&cmd, program.c_str(), nullptr), 0);
  for (std::string &a : extra) {
    size_t at = a.find("{fd}");
    // HANDLE is a number here and can be written into the argument as text: with descriptor 5,
    // "{fd}" becomes "5". The first "{fd}" of an argument is replaced, no further one.
    if (at != std::string::npos) a.replace(at, 4, std::to_string(w));
    EXPECT_EQ(cmdez_add_operand(cmd, a.c_str(), 1), 0);
  }
  EXPECT_EQ(cmdez_pass_handle(cmd, w), 0);
  EXPECT_EQ(cmdez_execute(cmd), 0);
  // The child has its own copy of the write end by now. As long as this process kept one open, the
  // reader would not see the end of the pipe and the join below would hang.
  EXPECT_EQ(zelkor_status_close_write(st), 0);
  EXPECT_EQ(zelkor_status_get_write_handle(st), INVALID_HANDLE_VALUE);
  // A second thread drains the pipe while this one waits for the child. Otherwise a child writing
  // more than the pipe holds would block, and cmdez_finish with it.
  std::thread reader([&] { c.reader_exit = zelkor_status_reader(st); });
  EXPECT_EQ(cmdez_finish(cmd), 0);
  // After the join the reader thread no longer touches c or the collector, so both can be read
  // without a lock.
  reader.join();
  c.child_exit = cmdez_get_exitcode(cmd);
  cmdez_release(&cmd);
  c.lines = to_vector(zelkor_status_get_statuslist(st));
  EXPECT_EQ(zelkor_status_release(&st), 0);
  EXPECT_EQ(st, nullptr);
  return c;
}

class ZelkorStatusCollector : public ::testing::Test {
 protected:
  // The log path is set without naming a collector, so it would carry over into later tests of the
  // same process.
  void TearDown() override { zelkor_setstatuslog(""); }
  zk::test::TempDir dir_{"zk-status-"};
};

TEST_F(ZelkorStatusCollector, GathersTheLinesOfAChildAndEndsWithAnEmptyEntry) {
  Collected c = collect_from_child(ZK_CHILD_PATH,
                                   {"write-fd", "{fd}", "[GNUPG:] BEGIN_DECRYPTION\\n[GNUPG:] DECRYPTION_OKAY\\n"});
  EXPECT_EQ(c.reader_exit, 0u);
  EXPECT_EQ(c.child_exit, 0u);
  // What follows the last line end is stored too; here it is empty, hence the third entry.
  EXPECT_EQ(c.lines, (std::vector<std::string>{"[GNUPG:] BEGIN_DECRYPTION", "[GNUPG:] DECRYPTION_OKAY", ""}));
}

// No argument holds "{fd}", so the child is not told the descriptor's number and the pipe ends
// without a byte. The empty rest is still stored.
TEST_F(ZelkorStatusCollector, ChildThatWritesNothingGivesOneEmptyEntry) {
  Collected c = collect_from_child(ZK_CHILD_PATH, {"exit", "0"});
  EXPECT_EQ(c.reader_exit, 0u);
  EXPECT_EQ(c.lines, std::vector<std::string>{""});
}

TEST_F(ZelkorStatusCollector, LineOver1023BytesIsStoredInPieces) {
  // The prefix is 18 bytes long, so the line comes to 2000 bytes.
  std::string text = "[GNUPG:] PROGRESS " + std::string(2000 - 18, 'x');
  Collected c = collect_from_child(ZK_CHILD_PATH, {"write-fd", "{fd}", text + "\\n"});
  ASSERT_EQ(c.lines.size(), 3u);
  // An entry takes up to 1023 bytes, so the line gives pieces of 1023 and 977 bytes, then the
  // empty rest after the line end.
  EXPECT_EQ(c.lines[0], text.substr(0, 1023));
  EXPECT_EQ(c.lines[1], text.substr(1023));
  EXPECT_EQ(c.lines[2], "");
}

// A generator writing a large status stream: the reader must keep up
// without losing or mixing a line.
TEST_F(ZelkorStatusCollector, HundredThousandLinesArriveComplete) {
  std::string perl = zk::test::find_program("perl");
  if (perl.empty()) GTEST_SKIP() << "perl not found";
  constexpr int kLines = 100000;
  // A line has at least 25 bytes, so the stream passes 2.5 million bytes, far more than a pipe
  // usually buffers. The script opens the inherited descriptor by its number; exit codes 9 and 8
  // tell a failed open from a failed close, which flushes the last output.
  Collected c = collect_from_child(
      perl, {"-e",
             "open(my $f, '>&=', $ARGV[0]) or exit 9; for my $i (1..$ARGV[1]) "
             "{ print $f \"[GNUPG:] PROGRESS line $i\\n\" } close($f) or exit 8;",
             "{fd}", std::to_string(kLines)});
  EXPECT_EQ(c.child_exit, 0u);
  EXPECT_EQ(c.reader_exit, 0u);
  ASSERT_EQ(c.lines.size(), static_cast<size_t>(kLines) + 1);
  for (int i = 0; i < kLines; ++i) {
    // ASSERT stops at the first wrong line, because one lost line would shift all that follow and
    // flood the report.
    ASSERT_EQ(c.lines[i], "[GNUPG:] PROGRESS line " + std::to_string(i + 1)) << i;
  }
  EXPECT_EQ(c.lines.back(), "");
}

TEST_F(ZelkorStatusCollector, LogHoldsTheLinesOfTheLatestRun) {
  std::string log = dir_.file("gpgstatus.log");
  // Old content shows that a run starts the log afresh instead of appending.
  zk::test::write_file(log, "old content of an earlier run\n");
  zelkor_setstatuslog(log.c_str());
  Collected c = collect_from_child(ZK_CHILD_PATH, {"write-fd", "{fd}", "[GNUPG:] NODATA 1\\r\\nsecond\\n"});
  EXPECT_EQ(c.lines, (std::vector<std::string>{"[GNUPG:] NODATA 1", "second", ""}));
  // The carriage return is gone from the log as well as from the list. Each entry gets a line end,
  // the empty last one too, which explains the double "\n".
  EXPECT_EQ(zk::test::read_file(log), "[GNUPG:] NODATA 1\nsecond\n\n");

  // The log path still applies. "third" has no line end, so it is itself the rest of the stream
  // and no empty entry follows.
  Collected again = collect_from_child(ZK_CHILD_PATH, {"write-fd", "{fd}", "third"});
  EXPECT_EQ(again.lines, std::vector<std::string>{"third"});
  EXPECT_EQ(zk::test::read_file(log), "third\n");
}

TEST_F(ZelkorStatusCollector, NoLogFileWhenTheLogIsOff) {
  std::string log = dir_.file("gpgstatus.log");
  zelkor_setstatuslog(log.c_str());
  // An empty path turns the log off again.
  zelkor_setstatuslog("");
  Collected c = collect_from_child(ZK_CHILD_PATH, {"write-fd", "{fd}", "[GNUPG:] NODATA 1\\n"});
  EXPECT_EQ(c.lines, (std::vector<std::string>{"[GNUPG:] NODATA 1", ""}));
  EXPECT_FALSE(zk::test::file_exists(log));
}

TEST_F(ZelkorStatusCollector, LogThatCannotBeCreatedDoesNotAffectTheRun) {
  // The parent folder is missing, so the log cannot be opened; collecting must go on regardless.
  std::string log = dir_.file("no-such-folder/gpgstatus.log");
  zelkor_setstatuslog(log.c_str());
  Collected c = collect_from_child(ZK_CHILD_PATH, {"write-fd", "{fd}", "[GNUPG:] NODATA 1\\n"});
  EXPECT_EQ(c.reader_exit, 0u);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"[GNUPG:] NODATA 1", ""}));
}

TEST_F(ZelkorStatusCollector, CreateRefusesAPointerThatIsNotNull) {
  zelkor_status *st = nullptr;
  ASSERT_EQ(zelkor_status_create(&st), 0);
  zelkor_status *keep = st;
  // Overwriting the pointer would lose the first collector, so the call fails and leaves st as it
  // was.
  EXPECT_EQ(zelkor_status_create(&st), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(st, keep);
  // Released without a reader: both ends are closed, the list freed.
  EXPECT_EQ(zelkor_status_close_write(st), 0);
  // A second close finds nothing left to close and still gives 0.
  EXPECT_EQ(zelkor_status_close_write(st), 0);
  EXPECT_EQ(zelkor_status_release(&st), 0);
  EXPECT_EQ(st, nullptr);
  // st is null by now, and releasing it again also gives 0.
  EXPECT_EQ(zelkor_status_release(&st), 0);
}

}  // namespace
