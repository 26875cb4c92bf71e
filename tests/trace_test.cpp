// The error trace: the root cause in a box and at the head of the log,
// the chain after it, and concurrent reports kept apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zelkorw.h"

namespace {

// Replaces the message box with a recorder, then checks what DebugError shows in it and writes to
// the log. The fixture gives each test its own Boxes, handed back through ctx, and its own
// directory under /tmp. The error state is shared by the whole process, so TearDown disarms and
// resets it; otherwise the next test's first report could count as a later link of this chain. A
// test arms the log with InitDebugError if it needs one, reports, then reads boxes_ and the file.
struct Boxes {
  std::mutex mutex;
  std::vector<std::string> texts;
  std::vector<std::string> captions;
  std::vector<unsigned> types;
};

// One lock covers all three pushes, so index i in each vector describes the same box. The texts
// are copied, and ZK_IDOK comes back at once, so no test waits for a click.
int record_box(void *ctx, const char *text, const char *caption, unsigned type) {
  auto *b = static_cast<Boxes *>(ctx);
  std::lock_guard<std::mutex> lock(b->mutex);
  b->texts.push_back(text);
  b->captions.push_back(caption);
  b->types.push_back(type);
  return ZK_IDOK;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zk-trace-XXXXXX";
    dir_ = mkdtemp(tmpl);
    log_ = dir_ + "/debug.log";
    zelkorw_set_message_box(record_box, &boxes_);
  }
  void TearDown() override {
    InitDebugError("");
    ResetDebugError();
    zelkorw_set_message_box(nullptr, nullptr);
    // rmdir removes only an empty directory, so the log has to go first.
    std::remove(log_.c_str());
    rmdir(dir_.c_str());
  }
  Boxes boxes_;
  std::string dir_, log_;
};

TEST_F(Trace, RootCauseInBoxAndLogThenChainLines) {
  InitDebugError(log_.c_str());
  DebugError(nullptr, ZK_E_FILE_NOT_FOUND, "util/util_cmdez", 120);
  DebugError(nullptr, ZK_E_FILE_NOT_FOUND, "zelkor/zelkor_gpg", 45);
  DebugError(nullptr, ZK_E_FILE_NOT_FOUND, "zelkorw/zelkorw", 7);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.captions[0], "Error");
  EXPECT_EQ(boxes_.types[0], ZK_MB_ICONINFORMATION);
  EXPECT_EQ(boxes_.texts[0], "The file or program could not be found.\nutil/util_cmdez:120");
  EXPECT_EQ(slurp(log_),
            "The file or program could not be found.\nutil/util_cmdez:120\n"
            "Error Trace zelkor/zelkor_gpg:45\n"
            "Error Trace zelkorw/zelkorw:7\n");
}

TEST_F(Trace, CodeOutsideWin32IsUnknown) {
  // 0x80004005 has facility 0, not the Win32 facility 7, so its low bits are not looked up as a
  // Win32 number.
  DebugError(nullptr, static_cast<HRESULT>(0x80004005), "util/util", 9);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Unknown Error at\nutil/util:9");
}

TEST_F(Trace, Win32NumberWithoutMessageLeavesMessageEmpty) {
  DebugError(nullptr, ZK_HRESULT_FROM_WIN32(4999u), "util/util", 3);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "\nutil/util:3");
}

TEST_F(Trace, WithoutLogPathLaterReportsAreSilentUntilReset) {
  InitDebugError("");
  DebugError(nullptr, ZK_E_INVALID_DATA, "a", 1);
  DebugError(nullptr, ZK_E_INVALID_DATA, "b", 2);
  EXPECT_EQ(boxes_.texts.size(), 1u);
  ResetDebugError();
  DebugError(nullptr, ZK_E_INVALID_DATA, "c", 3);
  ASSERT_EQ(boxes_.texts.size(), 2u);
  EXPECT_NE(boxes_.texts[1].find("c:3"), std::string::npos);
}

TEST_F(Trace, ResetStartsANewLogAndInitKeepsTheOpenOne) {
  InitDebugError(log_.c_str());
  DebugError(nullptr, ZK_E_INVALID_DATA, "first", 1);
  InitDebugError(log_.c_str());  // re-armed, log stays open
  DebugError(nullptr, ZK_E_INVALID_DATA, "second", 2);
  std::string both = slurp(log_);
  EXPECT_NE(both.find("first:1"), std::string::npos);
  EXPECT_NE(both.find("second:2"), std::string::npos);
  ResetDebugError();
  DebugError(nullptr, ZK_E_INVALID_DATA, "third", 3);
  std::string fresh = slurp(log_);
  // Absence alone would also pass on a missing log, which slurp reads as empty; finding third:3
  // below rules that out.
  EXPECT_EQ(fresh.find("first:1"), std::string::npos);
  EXPECT_NE(fresh.find("third:3"), std::string::npos);
}

TEST_F(Trace, LongFileNameIsCutNotOverrun) {
  InitDebugError(log_.c_str());
  // The message and its line feed take 38 characters, so 2009 of the 5000 f's fit into the 2047
  // and the ":1" is lost.
  std::string huge(5000, 'f');
  DebugError(nullptr, ZK_E_INVALID_DATA, huge.c_str(), 1);
  DebugError(nullptr, ZK_E_INVALID_DATA, huge.c_str(), 2);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0].size(), 2047u);
  std::string log = slurp(log_);
  EXPECT_EQ(log.size(), 2048u * 2);  // two cut texts, each with its line feed
}

TEST_F(Trace, LastErrorSurvivesAReport) {
  util_set_last_error(ERROR_BROKEN_PIPE);
  DebugError(nullptr, ZK_E_INVALID_DATA, "x", 1);
  EXPECT_EQ(util_get_last_error(), ERROR_BROKEN_PIPE);
}

// Reports from many threads at once: one root cause, every other line a
// whole "Error Trace" line.
TEST_F(Trace, ConcurrentReportsKeepOneRootAndWholeLines) {
  InitDebugError(log_.c_str());
  constexpr int kThreads = 8, kReports = 200;
  // Holds the threads back until all are started, so that their reports overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      std::string file = "zelkor/thread" + std::to_string(t);
      for (int i = 0; i < kReports; ++i) DebugError(nullptr, ZK_E_INVALID_DATA, file.c_str(), i);
    });
  go = true;
  // With every thread joined, boxes_ can be read below without its mutex.
  for (auto &t : threads) t.join();
  EXPECT_EQ(boxes_.texts.size(), 1u);
  std::istringstream in(slurp(log_));
  std::string line;
  // The root takes two lines, message and location; the other 8 * 200 - 1 = 1599 reports take one
  // line each.
  std::getline(in, line);
  EXPECT_EQ(line, "The data is not of the expected form.");
  std::getline(in, line);
  EXPECT_EQ(line.rfind("zelkor/thread", 0), 0u);
  int trace_lines = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.rfind("Error Trace zelkor/thread", 0), 0u) << line;
    ++trace_lines;
  }
  EXPECT_EQ(trace_lines, kThreads * kReports - 1);
}

}  // namespace
