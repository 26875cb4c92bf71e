// The single-instance lock and the hand-over, between real processes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "appcommon/instance.h"
#include "helper/app_process.h"
#include "support/temp_dir.h"

namespace {

using zk::test::AppProcess;
using zk::test::TempDir;

// Tests that one program path has one lock holder, and that a later start can pass its arguments
// and working folder to that holder. Helper processes take the lock, serve or hand over, and
// report by lines on their output; reading a line such as "taken" or "listening" is also how a
// test waits for a helper to reach that state. The fixture gives test and helpers the same private
// runtime folder, so they meet on the same lock and socket files. Arguments are compared in hex
// because they may hold line breaks or bytes that are not UTF-8.
std::string hex(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Uses lstat, so a link would be judged itself and not its target. A failed call is recorded as a
// test failure and gives mode 0.
mode_t mode_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A name must be longer than the suffix, so a file called just ".lock" is left out. A folder that
// can't be opened gives an empty list, and the order is whatever readdir delivers.
std::vector<std::string> names_in(const std::string &folder, const std::string &suffix) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(folder.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

// Each test gets its own runtime folder, in the test process and in every
// helper it starts.
class Instance : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    // Null records that the variable was not set, which TearDown must tell apart from an empty
    // value. The text is copied because the setenv below may invalidate the pointer.
    saved_ = old ? std::make_unique<std::string>(old) : nullptr;
    ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + run_.path()}; }
  // Puts the helper's path in front of the arguments. The caller has to keep the returned object
  // for as long as the helper should hold its lock.
  std::unique_ptr<AppProcess> start(std::vector<std::string> args, const std::string &workdir = "") {
    args.insert(args.begin(), ZK_APP_CHILD_PATH);
    return std::make_unique<AppProcess>(args, env(), workdir);
  }
  std::string folder() const { return run_.path() + "/corvella"; }

  TempDir run_{"zk-run-"};
  std::unique_ptr<std::string> saved_;
};

TEST_F(Instance, TheLockIsExclusiveAcrossProcessesAndFreeOnceTheHolderEnds) {
  auto first = start({"lock", "/opt/a/Corvella"});
  // Waiting for this line makes sure the lock is held before the second process tries; otherwise
  // either could win.
  ASSERT_EQ(first->line(), "taken");
  auto second = start({"lock", "/opt/a/Corvella"});
  EXPECT_EQ(second->line(), "busy");
  EXPECT_EQ(second->wait(), 0);
  // The holder lives until its input closes, so this is its orderly end.
  first->close_input();
  EXPECT_EQ(first->wait(), 0);
  auto third = start({"lock", "/opt/a/Corvella"});
  EXPECT_EQ(third->line(), "taken");
}

TEST_F(Instance, AHolderKilledWithSigkillDoesNotStopTheNextStart) {
  auto first = start({"lock", "/opt/a/Corvella"});
  ASSERT_EQ(first->line(), "taken");
  first->kill(SIGKILL);
  // -1 stands for an end by signal, as opposed to an exit status.
  EXPECT_EQ(first->wait(), -1);
  auto next = start({"lock", "/opt/a/Corvella"});
  EXPECT_EQ(next->line(), "taken");
}

// The lock belongs to the whole program path: another folder or another program name in the same
// folder gives a lock of its own. The last start repeats a path that is still held and is refused.
TEST_F(Instance, CopiesFromTwoFoldersRunSideBySide) {
  auto a = start({"lock", "/opt/a/Corvella"});
  auto b = start({"lock", "/opt/b/Corvella"});
  auto editor = start({"lock", "/opt/a/CorvellaOp"});
  EXPECT_EQ(a->line(), "taken");
  EXPECT_EQ(b->line(), "taken");
  EXPECT_EQ(editor->line(), "taken");
  EXPECT_EQ(start({"lock", "/opt/b/Corvella"})->line(), "busy");
}

TEST_F(Instance, TheLockFileIsClosedOnExecNamedByAHashAndStaysWhileHeld) {
  zk::app::InstanceLock lock;
  ASSERT_EQ(lock.take("/opt/a/Corvella"), zk::app::InstanceLock::Result::kTaken);
  EXPECT_EQ(mode_of(folder()), 0700u);
  std::vector<std::string> locks = names_in(folder(), ".lock");
  ASSERT_EQ(locks.size(), 1u);
  // 32 characters of hash and 5 of ".lock". The socket below shares the same 32 characters, so
  // lock and socket of one program can be matched by name.
  EXPECT_EQ(locks[0].size(), 32u + 5u) << locks[0];
  EXPECT_EQ(locks[0].find("Corvella"), std::string::npos);
  EXPECT_EQ(lock.socket_path(), folder() + "/" + locks[0].substr(0, 32) + ".sock");

  // The descriptor that holds the lock is not handed to any child.
  std::string lock_path = folder() + "/" + locks[0];
  int found = 0;
  // Looks for the lock's descriptor by resolving the links in /proc/self/fd, as the lock object is
  // not asked for its number.
  for (int fd = 3; fd < 1024; ++fd) {
    char link[4096];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    // readlink writes no terminator, so the string is built from the returned length. Numbers that
    // are not open give -1 and are passed over.
    if (n <= 0 || std::string(link, static_cast<std::size_t>(n)) != lock_path) continue;
    ++found;
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
  }
  // Guards the check in the loop: without a match it would have tested nothing.
  EXPECT_EQ(found, 1);

  // Taken again in the same process it stays taken; another process finds it busy.
  EXPECT_EQ(lock.take("/opt/a/Corvella"), zk::app::InstanceLock::Result::kTaken);
  EXPECT_EQ(start({"lock", "/opt/a/Corvella"})->line(), "busy");
}

TEST_F(Instance, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  std::string name;
  {
    // This first lock serves to learn the hashed file name; it is released at the end of the
    // block, before the file is replaced by a link.
    zk::app::InstanceLock lock;
    ASSERT_EQ(lock.take("/opt/a/Corvella"), zk::app::InstanceLock::Result::kTaken);
    name = names_in(folder(), ".lock").at(0);
  }
  std::string path = folder() + "/" + name;
  std::string elsewhere = run_.write("elsewhere", "x");
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
  zk::app::InstanceLock lock;
  EXPECT_EQ(lock.take("/opt/a/Corvella"), zk::app::InstanceLock::Result::kFailed);
  EXPECT_FALSE(lock.held());
}

TEST_F(Instance, RuntimeFolderFallsBackToAPrivateFolderUnderTheTemporaryFolder) {
  TempDir tmp("zk-tmp-");
  std::string expected = tmp.path() + "/corvella-" + std::to_string(::geteuid());
  const char *old_tmp = std::getenv("TMPDIR");
  // A copy, because the pointer from getenv may not survive the setenv below. Afterwards old_tmp
  // is just tested for null.
  std::string saved_tmp = old_tmp ? old_tmp : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);

  struct Row {
    const char *what;
    std::function<void()> prepare;
    bool ok;
  };
  // The rows build on each other and must keep their order. The first three make the fallback
  // folder and find it again, the fourth opens it to others, and the fifth replaces it. The last
  // two leave the runtime variable on the folder the third row made too open, so the fallback is
  // still the one in use.
  std::vector<Row> rows = {
      {"no runtime variable", [] { ::unsetenv("XDG_RUNTIME_DIR"); }, true},
      {"a relative runtime variable", [] { ::setenv("XDG_RUNTIME_DIR", "run", 1); }, true},
      {"a runtime folder open to others",
       [&] {
         ::chmod(run_.path().c_str(), 0755);
         ::setenv("XDG_RUNTIME_DIR", run_.path().c_str(), 1);
       },
       true},
      {"the fallback folder open to others", [&] { ::chmod(expected.c_str(), 0755); }, false},
      {"a link in place of the fallback folder",
       [&] {
         ::rmdir(expected.c_str());
         ::symlink(tmp.path().c_str(), expected.c_str());
       },
       false},
  };
  for (const Row &row : rows) {
    row.prepare();
    std::optional<std::string> got = zk::app::runtime_folder();
    if (row.ok) {
      EXPECT_EQ(got, expected + "/") << row.what;
      EXPECT_EQ(mode_of(expected), 0700u) << row.what;
    } else {
      EXPECT_EQ(got, std::nullopt) << row.what;
      zk::app::InstanceLock lock;
      EXPECT_EQ(lock.take("/opt/a/Corvella"), zk::app::InstanceLock::Result::kFailed) << row.what;
    }
  }
  ::chmod(run_.path().c_str(), 0700);
  if (old_tmp) ::setenv("TMPDIR", saved_tmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// ---- hand-over ----------------------------------------------------------------

struct Received {
  std::vector<std::string> arguments;  // hex
  std::string folder;                  // hex
};

// Reads one hand-over as the server prints it: "got N", then N lines of hex, then "folder " and
// the folder in hex. For -e late that is "got 2", "2d65", "6c617465" and the folder line. The
// lines must be read completely, or the next call would start in the middle of a record.
Received receive(AppProcess &server) {
  Received r;
  std::string got = server.line();
  EXPECT_EQ(got.rfind("got ", 0), 0u) << got;
  int n = got.size() > 4 ? std::atoi(got.c_str() + 4) : 0;
  for (int i = 0; i < n; ++i) r.arguments.push_back(server.line());
  std::string folder = server.line();
  EXPECT_EQ(folder.rfind("folder ", 0), 0u) << folder;
  if (folder.size() > 7) r.folder = folder.substr(7);
  return r;
}

TEST_F(Instance, TrickyArgumentListsArriveExactlyWithTheWorkingFolder) {
  TempDir work("zk-work dir \"q\" ");
  // From no arguments at all to one of 5000 bytes, with quotes, blanks, a line break, invalid
  // UTF-8 and options that Qt would take for itself.
  std::vector<std::vector<std::string>> lists = {
      {},
      {"-e", "a b.txt", "c"},
      {"-d", "\"quoted\"", "'single'", "back\\slash", "-", "--", "-dh"},
      {"", " ", "tab\there", "line\nbreak", "\xE6\x97\xA5\xE6\x9C\xAC.gpg", "\xFF\xFE not UTF-8"},
      {std::string(5000, 'x'), "-reverse", "-style", "fusion"},
  };
  // The number tells the server how many hand-overs to take before it prints "end" and exits.
  auto server = start({"serve", "/opt/a/Corvella", std::to_string(lists.size())});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  for (const auto &list : lists) {
    std::vector<std::string> args = {"handover", "/opt/a/Corvella"};
    args.insert(args.end(), list.begin(), list.end());
    // Started in a folder with blanks and quotes in its name; the server must report this folder
    // and not its own.
    auto second = start(args, work.path());
    std::string timing = second->line();
    EXPECT_EQ(second->wait(), 0) << timing;
    std::cout << "hand-over " << timing << "\n";
    Received r = receive(*server);
    std::vector<std::string> expected;
    for (const std::string &a : list) expected.push_back(hex(a));
    EXPECT_EQ(r.arguments, expected);
    EXPECT_EQ(r.folder, hex(work.path()));
  }
  EXPECT_EQ(server->line(), "end");
  EXPECT_EQ(server->wait(), 0);
}

TEST_F(Instance, AHandOverWaitsForAFirstInstanceThatDoesNotListenYet) {
  auto server = std::make_unique<AppProcess>(
      std::vector<std::string>{ZK_APP_CHILD_PATH, "serve", "/opt/a/Corvella"},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + run_.path(), "ZK_SERVE_DELAY_MS=800"});
  ASSERT_EQ(server->line(), "taken");
  // Started after "taken" but without waiting for "listening", so it may find the lock held and no
  // socket to connect to yet. Exit status 0 shows that it kept trying.
  auto second = start({"handover", "/opt/a/Corvella", "-e", "late"});
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(server->line(), "listening");
  Received r = receive(*server);
  EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-e"), hex("late")}));
}

TEST_F(Instance, SeveralStartsAtOnceLoseNoHandOver) {
  constexpr int kStarts = 6;
  auto server = start({"serve", "/opt/a/Corvella", std::to_string(kStarts)});
  ASSERT_EQ(server->line(), "taken");
  std::vector<std::unique_ptr<AppProcess>> starts;
  // The starts run without waiting for "listening", so some may have to retry while others are
  // already queued.
  for (int i = 0; i < kStarts; ++i) starts.push_back(start({"handover", "/opt/a/Corvella", "-e", std::to_string(i)}));
  for (auto &s : starts) EXPECT_EQ(s->wait(), 0);
  ASSERT_EQ(server->line(), "listening");
  std::vector<std::string> seen;
  for (int i = 0; i < kStarts; ++i) {
    Received r = receive(*server);
    ASSERT_EQ(r.arguments.size(), 2u);
    seen.push_back(r.arguments[1]);
  }
  // Arrival order is not fixed, so the numbers are compared as a sorted list. Single digits in
  // hex, 30 to 35, sort as the numbers do; a lost or doubled hand-over would show up as a
  // difference.
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kStarts; ++i) expected.push_back(hex(std::to_string(i)));
  EXPECT_EQ(seen, expected);
}

TEST_F(Instance, AHandOverToAHolderThatNeverListensGivesUpAfterAboutTwoSeconds) {
  // The option editor holds the main program's lock without a server.
  auto editor = start({"lock", "/opt/a/Corvella"});
  ASSERT_EQ(editor->line(), "taken");
  auto second = start({"handover", "/opt/a/Corvella", "-e", "x"});
  // The 30 seconds are a generous limit for a slow machine, not the expected time.
  std::string timing = second->line(std::chrono::seconds(30));
  EXPECT_EQ(second->wait(), 1);
  ASSERT_EQ(timing.rfind("ms ", 0), 0u) << timing;
  // The text after "ms " is the time spent. Only a lower bound is checked: giving up at once would
  // fail, a slow machine does not.
  EXPECT_GE(std::atoi(timing.c_str() + 3), 1500) << timing;
}

TEST_F(Instance, AServerAfterAKilledOneTakesOverItsSocketAndAMalformedPeerIsDropped) {
  auto killed = start({"serve", "/opt/a/Corvella"});
  ASSERT_EQ(killed->line(), "taken");
  ASSERT_EQ(killed->line(), "listening");
  killed->kill(SIGKILL);
  killed->wait();
  std::optional<std::string> sock = zk::app::socket_path("/opt/a/Corvella");
  ASSERT_TRUE(sock);
  struct stat st {};
  // Makes sure that the stale socket file is really there, as the next server's start would
  // otherwise prove nothing about taking it over.
  ASSERT_EQ(::lstat(sock->c_str(), &st), 0) << "the killed server left its socket";

  auto server = start({"serve", "/opt/a/Corvella"});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  EXPECT_EQ(mode_of(*sock) & 077, 0u);
  {
    // A peer that sends something else is cut off without a signal.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock->c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const char junk[] = "GET / HTTP/1.0\r\n\r\n";
    // sizeof junk - 1 leaves out the terminator. MSG_NOSIGNAL turns a connection that is already
    // closed into an error return instead of a SIGPIPE that would end the test.
    ASSERT_EQ(::send(fd, junk, sizeof junk - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof junk - 1));
    char c;
    // 0 is an orderly close and -1 may be a reset; both mean that the server sent no data back.
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
  }
  // The junk must not have stopped the server: a proper hand-over still gets through.
  auto second = start({"handover", "/opt/a/Corvella", "-d", "f.gpg"});
  EXPECT_EQ(second->wait(), 0);
  Received r = receive(*server);
  EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-d"), hex("f.gpg")}));
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
