// Pipes, handle closing, the line writer and the line reader, over real
// pipes fed by writer threads and by child processes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/trace_boxes.h"
#include "zelkorw.h"

namespace {

const char *const kChild = ZK_CHILD_PATH;

class Reader : public ::testing::Test {
 protected:
  zk::test::TraceBoxes boxes_;
};

bool is_cloexec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Writes data into fd in pieces of chunk bytes (0: all at once), then closes it.
std::thread writer(int fd, std::string data, size_t chunk) {
  return std::thread([fd, data = std::move(data), chunk]() mutable {
    size_t step = chunk ? chunk : data.size();
    for (size_t at = 0; at < data.size(); at += step) {
      size_t n = std::min(step, data.size() - at);
      if (write(fd, data.data() + at, n) != static_cast<ssize_t>(n)) break;
    }
    close(fd);
  });
}

// Reads every line until end of input with lines of cap bytes, each into
// a heap block of exactly cap bytes (the address sanitizer sees a write
// past it).  Checks the end: ZK_E_HANDLE_EOF with the line untouched,
// then a detach that succeeds.
std::vector<std::string> read_lines(int fd, int32_t cap) {
  std::vector<std::string> lines;
  ReadFileBuff *r = nullptr;
  EXPECT_EQ(CreateReadFileBuff(&r, fd), 0);
  if (!r) return lines;
  char *line = static_cast<char *>(util_malloc(static_cast<size_t>(cap)));
  while (!fEofFileLine(r)) {
    HRESULT hr = ReadFileLine(r, line, cap);
    EXPECT_EQ(hr, 0);
    if (hr != 0) break;
    lines.emplace_back(line);
  }
  if (fEofFileLine(r)) {
    std::memset(line, 'Z', static_cast<size_t>(cap));
    EXPECT_EQ(ReadFileLine(r, line, cap), ZK_E_HANDLE_EOF);
    EXPECT_EQ(line[0], 'Z');
    EXPECT_EQ(DetatchReadFileLine(r), 0);
    EXPECT_EQ(ReadFileBuff_get_handle(r), INVALID_HANDLE_VALUE);
  }
  util_free(line);
  EXPECT_EQ(ReleaseReadFileBuff(&r), 0);
  EXPECT_EQ(r, nullptr);
  return lines;
}

// Feeds data through a fresh pipe in pieces of chunk bytes and reads it back.
std::vector<std::string> through_pipe(const std::string &data, int32_t cap, size_t chunk) {
  HANDLE parent_read = INVALID_HANDLE_VALUE, child_write = INVALID_HANDLE_VALUE;
  EXPECT_EQ(util_create_read_pipe(&parent_read, &child_write), 0);
  std::thread w = writer(child_write, data, chunk);
  std::vector<std::string> lines = read_lines(parent_read, cap);
  char sink[4096];
  while (read(parent_read, sink, sizeof sink) > 0) {
  }
  w.join();
  EXPECT_EQ(CloseHandleClean(&parent_read), 0);
  return lines;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char *what;
  std::string stream;
  int32_t cap;
  Lines lines;  // every line up to end of input
};

TEST_F(Reader, LineRules) {
  const LineCase cases[] = {
      {"CR LF, LF and an unterminated last line", "a\r\nb\nc", 256, {"a", "b", "c"}},
      {"a terminated last line gives one empty line more", "a\n", 256, {"a", ""}},
      {"two CRs are one line end", "a\r\rb", 256, {"a", "b"}},
      {"a run of CRs before LF is one line end", "a\r\r\r\nb", 256, {"a", "b"}},
      {"a lone CR ends a line", "a\rb", 256, {"a", "b"}},
      // The CR waits for the next byte; the end of input ends the line.
      {"a CR at the very end adds no empty line", "a\rb\r", 256, {"a", "b"}},
      {"LF LF keeps the empty line between", "a\n\nb", 256, {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb", 256, {"a", "", "b"}},
      {"an empty stream gives one empty line", "", 256, {""}},
      {"cap 4 cuts pieces of three", "abcdefg\n", 4, {"abc", "def", "g", ""}},
      {"a piece of exactly cap - 1 is followed by an empty line", "abc\n", 4, {"abc", "", ""}},
      {"cap 4, unterminated multiple of three", "abcdef", 4, {"abc", "def", ""}},
      {"cap 2 gives one byte a line", "ab\n", 2, {"a", "b", "", ""}},
      {"bytes 0x80 and above pass", "\xE3\x81\x82\xFF\n", 256, {"\xE3\x81\x82\xFF", ""}},
      {"a line of the buffer's size", std::string(4096, 'x') + "\nend", 5000,
       {std::string(4096, 'x'), "end"}},
      {"CR at the end of one read, LF at the start of the next",
       std::string(4095, 'y') + "\r\nz", 5000, {std::string(4095, 'y'), "z"}},
      {"a long line across reads comes in pieces", std::string(10000, 'w') + "\n", 4096,
       {std::string(4095, 'w'), std::string(4095, 'w'), std::string(1810, 'w'), ""}},
  };
  for (const LineCase &c : cases) {
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{3}}) {
      if (chunk == 1 && c.stream.size() > 200) continue;  // one byte a write is slow for 10 KB
      SCOPED_TRACE(std::string(c.what) + ", written in pieces of " + std::to_string(chunk));
      EXPECT_EQ(through_pipe(c.stream, c.cap, chunk), c.lines);
    }
  }
  EXPECT_TRUE(boxes_.count() == 0);
}

TEST_F(Reader, CapOneGivesAnEmptyLineAndLeavesTheByte) {
  HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  std::thread w = writer(wr, "xy\n", 0);
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, rd), 0);
  char one[1] = {'Q'};
  EXPECT_EQ(ReadFileLine(r, one, 1), 0);
  EXPECT_EQ(one[0], 0);
  char line[8];
  EXPECT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "xy");
  // A capacity of zero has no room even for the terminator.
  char untouched[1] = {'Q'};
  EXPECT_EQ(ReadFileLine(r, untouched, 0), ZK_E_INVALIDARG);
  EXPECT_EQ(untouched[0], 'Q');
  ReleaseReadFileBuff(&r);
  w.join();
  CloseHandleClean(&rd);
}

// Many lines of every length with mixed line ends: buffer boundaries fall
// everywhere and nothing is lost or joined.
TEST_F(Reader, MegabyteOfMixedLines) {
  std::mt19937 rng(20261218);
  const char *ends[] = {"\n", "\r\n", "\r", "\r\r\n"};
  std::string stream;
  Lines expect;
  while (stream.size() < (1u << 20)) {
    std::string line(1 + rng() % 300, 'a');
    for (char &ch : line) ch = static_cast<char>('a' + rng() % 26);
    expect.push_back(line);
    stream += line;
    stream += ends[rng() % 4];
  }
  // A CR at the very end would end the last line without an empty line
  // after it; a LF behind it makes the usual terminated end.
  if (stream.back() == '\r') stream += '\n';
  expect.emplace_back("");
  EXPECT_EQ(through_pipe(stream, 512, 1000), expect);
}

// The writer goes away in the middle of a line: the partial line comes
// back, then end of input; a broken pipe is never an error.
TEST_F(Reader, WriterThreadClosingMidLine) {
  EXPECT_EQ(through_pipe("first\nsecond\npart", 64, 0), (Lines{"first", "second", "part"}));
  EXPECT_TRUE(boxes_.count() == 0);
}

TEST_F(Reader, ChildKilledMidLine) {
  HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  cmdez *cmd = nullptr;
  ASSERT_EQ(cmdez_initialize(&cmd, kChild, nullptr), 0);
  ASSERT_EQ(cmdez_add_operand(cmd, "partial", 0), 0);
  ASSERT_EQ(cmdez_add_operand(cmd, "status line\\r\\nhalf a li", 1), 0);
  ASSERT_EQ(cmdez_set_handle(cmd, 1, wr), 0);
  ASSERT_EQ(cmdez_execute(cmd), 0);
  ASSERT_EQ(CloseHandleClean(&wr), 0);
  EXPECT_EQ(read_lines(rd, 256), (Lines{"status line", "half a li"}));
  ASSERT_EQ(cmdez_finish(cmd), 0);
  EXPECT_EQ(cmdez_get_exitcode(cmd), 0xFFFFFFFFu);  // it did die by a signal
  cmdez_release(&cmd);
  EXPECT_EQ(CloseHandleClean(&rd), 0);
  EXPECT_TRUE(boxes_.count() == 0);
}

TEST_F(Reader, DetachOnlyAtEndOfInput) {
  HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  ASSERT_EQ(write(wr, "a\n", 2), 2);
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, rd), 0);
  char line[16];
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_EQ(DetatchReadFileLine(r), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(ReadFileBuff_get_handle(r), rd);  // still bound
  EXPECT_FALSE(fEofFileLine(r));
  ASSERT_EQ(CloseHandleClean(&wr), 0);
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);  // the empty line after "a\n"
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(fEofFileLine(r));
  EXPECT_EQ(DetatchReadFileLine(r), 0);
  EXPECT_EQ(ReadFileBuff_get_handle(r), INVALID_HANDLE_VALUE);
  EXPECT_EQ(DetatchReadFileLine(r), ZK_E_INVALID_FUNCTION);  // nothing bound any more
  EXPECT_GE(fcntl(rd, F_GETFD), 0);  // the reader never closes the handle
  ReleaseReadFileBuff(&r);
  EXPECT_EQ(ReleaseReadFileBuff(&r), 0);  // null is fine
  EXPECT_EQ(CloseHandleClean(&rd), 0);
  EXPECT_EQ(boxes_.count(), 1u);  // the misuse was traced
}

TEST_F(Reader, AttachRestartsOnAnotherHandle) {
  HANDLE rd1 = INVALID_HANDLE_VALUE, wr1 = INVALID_HANDLE_VALUE;
  HANDLE rd2 = INVALID_HANDLE_VALUE, wr2 = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd1, &wr1), 0);
  ASSERT_EQ(util_create_read_pipe(&rd2, &wr2), 0);
  ASSERT_EQ(write(wr1, "one", 3), 3);
  ASSERT_EQ(write(wr2, "two\nthree", 9), 9);
  CloseHandleClean(&wr1);
  CloseHandleClean(&wr2);
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, rd1), 0);
  char line[16];
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "one");
  EXPECT_TRUE(fEofFileLine(r));
  ASSERT_EQ(DetatchReadFileLine(r), 0);
  ASSERT_EQ(AttachReadFileLine(r, rd2), 0);
  EXPECT_FALSE(fEofFileLine(r));
  EXPECT_EQ(ReadFileBuff_get_handle(r), rd2);
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "two");
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "three");
  EXPECT_TRUE(fEofFileLine(r));
  ReleaseReadFileBuff(&r);
  CloseHandleClean(&rd1);
  CloseHandleClean(&rd2);
}

// A failed read is reported, drops the unfinished line, and leaves the
// reader able to read again.
TEST_F(Reader, ReadFailureIsReportedAndNotTheEnd) {
  const HANDLE closed = 1000000;  // a number no descriptor has
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, closed), 0);
  char line[16] = "junk";
  EXPECT_EQ(ReadFileLine(r, line, sizeof line), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(fEofFileLine(r));
  EXPECT_EQ(ReadFileLine(r, line, sizeof line), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  ASSERT_EQ(boxes_.count(), 1u);
  // The position is the box's detailed text, never its message.
  EXPECT_NE(boxes_.boxes()[0].details.find("util/util:"), std::string::npos) << boxes_.boxes()[0].details;
  EXPECT_EQ(boxes_.texts()[0].find("util/util:"), std::string::npos) << boxes_.texts()[0];
  ReleaseReadFileBuff(&r);
}

TEST_F(Reader, TestFileBuffEmpty) {
  HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, rd), 0);
  int empty = -1;
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 1);  // writer there, nothing written
  EXPECT_FALSE(fEofFileLine(r));
  ASSERT_EQ(write(wr, "ab\ncd\n", 6), 6);
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 0);  // a byte is waiting; the peek takes nothing
  char line[16];
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "ab");
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 0);  // the last read delivered bytes
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
  EXPECT_STREQ(line, "cd");
  ASSERT_EQ(CloseHandleClean(&wr), 0);
  ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);  // the empty line at the end
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 1);  // at end of input
  ReleaseReadFileBuff(&r);
  CloseHandleClean(&rd);

  // A writer gone without a byte is the end of input.
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  ASSERT_EQ(CreateReadFileBuff(&r, rd), 0);
  CloseHandleClean(&wr);
  empty = -1;
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 1);
  EXPECT_TRUE(fEofFileLine(r));
  EXPECT_EQ(ReadFileLine(r, line, sizeof line), ZK_E_HANDLE_EOF);

  // A handle that is no descriptor is a failure.
  ASSERT_EQ(AttachReadFileLine(r, 1000000), 0);
  EXPECT_EQ(testFileBuffEmpty(r, &empty), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  ReleaseReadFileBuff(&r);
  CloseHandleClean(&rd);
  EXPECT_TRUE(boxes_.count() == 1u);
}

TEST_F(Reader, ReadsAFileToo) {
  char path[] = "/tmp/zk-readfile-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(write(fd, "x\r\ny\n", 5), 5);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ReadFileBuff *r = nullptr;
  ASSERT_EQ(CreateReadFileBuff(&r, fd), 0);
  int empty = -1;
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 0);  // bytes are there to read
  ReleaseReadFileBuff(&r);
  EXPECT_EQ(read_lines(fd, 16), (Lines{"x", "y", ""}));
  // At the end of the file the peek finds the end of input.
  ASSERT_EQ(CreateReadFileBuff(&r, fd), 0);
  ASSERT_EQ(testFileBuffEmpty(r, &empty), 0);
  EXPECT_EQ(empty, 1);
  EXPECT_TRUE(fEofFileLine(r));
  ReleaseReadFileBuff(&r);
  close(fd);
}

// ---- pipes, closing and the line writer -----------------------------------

TEST_F(Reader, PipesAreCloseOnExecAtBothEnds) {
  HANDLE pw = INVALID_HANDLE_VALUE, cr = INVALID_HANDLE_VALUE;
  HANDLE pr = INVALID_HANDLE_VALUE, cw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_write_pipe(&pw, &cr), 0);
  ASSERT_EQ(util_create_read_pipe(&pr, &cw), 0);
  for (HANDLE h : {pw, cr, pr, cw}) EXPECT_TRUE(is_cloexec(h)) << h;
  // Direction: the parent writes pw and the child end cr reads it.
  ASSERT_EQ(write(pw, "x", 1), 1);
  char c = 0;
  ASSERT_EQ(read(cr, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  ASSERT_EQ(write(cw, "y", 1), 1);
  ASSERT_EQ(read(pr, &c, 1), 1);
  EXPECT_EQ(c, 'y');

  // A child handed one end sees none of the others.
  HANDLE lr = INVALID_HANDLE_VALUE, lw = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&lr, &lw), 0);
  cmdez *cmd = nullptr;
  ASSERT_EQ(cmdez_initialize(&cmd, kChild, nullptr), 0);
  ASSERT_EQ(cmdez_add_operand(cmd, "fds", 0), 0);
  ASSERT_EQ(cmdez_set_handle(cmd, 1, lw), 0);
  ASSERT_EQ(cmdez_execute(cmd), 0);
  ASSERT_EQ(CloseHandleClean(&lw), 0);
  EXPECT_EQ(read_lines(lr, 64), (Lines{"0", "1", "2", ""}));
  cmdez_finish(cmd);
  EXPECT_EQ(cmdez_get_exitcode(cmd), 0u);
  cmdez_release(&cmd);
  for (HANDLE *h : {&pw, &cr, &pr, &cw, &lr}) EXPECT_EQ(CloseHandleClean(h), 0);
}

TEST_F(Reader, CloseHandleCleanAnyNumberOfTimes) {
  HANDLE h = INVALID_HANDLE_VALUE;
  EXPECT_EQ(CloseHandleClean(&h), 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
  const HANDLE number = rd;
  EXPECT_EQ(CloseHandleClean(&rd), 0);
  EXPECT_EQ(rd, INVALID_HANDLE_VALUE);
  EXPECT_LT(fcntl(number, F_GETFD), 0);  // really closed
  EXPECT_EQ(CloseHandleClean(&rd), 0);  // and again: nothing happens
  EXPECT_EQ(CloseHandleClean(&wr), 0);
  HANDLE never_open = 1000000;
  EXPECT_EQ(CloseHandleClean(&never_open), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  EXPECT_EQ(never_open, 1000000);  // unchanged on failure
}

TEST_F(Reader, WriteFileLine1WritesTextAndOneLineFeed) {
  HANDLE pw = INVALID_HANDLE_VALUE, cr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_write_pipe(&pw, &cr), 0);
  EXPECT_EQ(WriteFileLine1(pw, "%commit"), 0);
  EXPECT_EQ(WriteFileLine1(pw, ""), 0);
  EXPECT_EQ(WriteFileLine1(pw, "Key-Type: DSA"), 0);
  CloseHandleClean(&pw);
  char buf[64] = {};
  ssize_t n = read(cr, buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "%commit\n\nKey-Type: DSA\n");
  CloseHandleClean(&cr);
}

// A reader that has gone away must give an error, never a SIGPIPE that
// ends the whole program (SIGPIPE keeps its default action here).
TEST_F(Reader, WriteFileLine1ToAClosedPipeFailsWithoutSigpipe) {
  auto old_action = signal(SIGPIPE, SIG_DFL);
  HANDLE pw = INVALID_HANDLE_VALUE, cr = INVALID_HANDLE_VALUE;
  ASSERT_EQ(util_create_write_pipe(&pw, &cr), 0);
  CloseHandleClean(&cr);
  EXPECT_EQ(WriteFileLine1(pw, "y"), ZK_HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE));
  EXPECT_EQ(WriteFileLine1(pw, ""), ZK_HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE));  // the line feed fails
  EXPECT_EQ(boxes_.count(), 1u);
  CloseHandleClean(&pw);
  signal(SIGPIPE, old_action);
}

}  // namespace

// Whether the next line is already read: only a whole line counts, and a
// carriage return ends one only once a byte follows it.
TEST_F(Reader, HasLineOnlyForAWholeLineAlreadyRead) {
  struct Row {
    const char *written;
    size_t lines_taken;  // lines read before looking
    bool whole_line;
  } rows[] = {
      {"one\ntwo\n", 1, true},     {"one\ntwo\n", 2, false}, {"one\ntw", 1, false},
      {"one\rtwo", 0, true},       {"one\r", 0, false},      {"one\r\ntwo\r\n", 1, true},
      {"one\r\ntwo\r", 1, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.written);
    HANDLE rd = INVALID_HANDLE_VALUE, wr = INVALID_HANDLE_VALUE;
    ASSERT_EQ(util_create_read_pipe(&rd, &wr), 0);
    const ssize_t n = static_cast<ssize_t>(std::strlen(row.written));
    ASSERT_EQ(write(wr, row.written, static_cast<size_t>(n)), n);
    ReadFileBuff *r = nullptr;
    ASSERT_EQ(CreateReadFileBuff(&r, rd), 0);
    EXPECT_EQ(ReadFileBuff_has_line(r), 0);  // nothing read yet
    char line[16];
    // The first line is taken by one read of everything written; a row
    // that takes none looks after reading "one" by a first line of it.
    for (size_t i = 0; i < row.lines_taken; ++i) ASSERT_EQ(ReadFileLine(r, line, sizeof line), 0);
    if (row.lines_taken == 0) {
      ASSERT_EQ(ReadFileLine(r, line, 3), 0);  // "on", the buffer filled
    }
    EXPECT_EQ(ReadFileBuff_has_line(r) != 0, row.whole_line);
    ASSERT_EQ(CloseHandleClean(&wr), 0);
    while (!fEofFileLine(r)) ReadFileLine(r, line, sizeof line);
    ReleaseReadFileBuff(&r);
    EXPECT_EQ(CloseHandleClean(&rd), 0);
  }
  EXPECT_EQ(ReadFileBuff_has_line(nullptr), 0);
}
