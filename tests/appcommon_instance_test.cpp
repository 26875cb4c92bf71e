// The single-instance lock and the hand-over, between real processes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "appcommon/instance.h"
#include "helper/app_process.h"
#include "support/compositor.h"
#include "support/run.h"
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

// Sets an environment variable (or removes it, for nullptr) until the end of the scope.
class EnvSetting {
 public:
  EnvSetting(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvSetting() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvSetting(const EnvSetting &) = delete;
  EnvSetting &operator=(const EnvSetting &) = delete;

 private:
  const char *name_;
  bool had_ = false;
  std::string old_;
};

TEST_F(Instance, RuntimeFolderFallsBackToAPrivateFolderUnderTheCacheFolder) {
  TempDir tmp("zk-tmp-");
  TempDir cache("zk-cache-");
  std::string expected = cache.path() + "/corvella-runtime";
  EnvSetting tmpdir("TMPDIR", tmp.path().c_str());
  EnvSetting cache_home("XDG_CACHE_HOME", cache.path().c_str());

  struct Row {
    const char *what;
    std::function<void()> prepare;
    bool ok;
  };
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
      {"a cache folder others may write to",
       [&] {
         ::unlink(expected.c_str());
         ::chmod(cache.path().c_str(), 0777);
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
  ::chmod(cache.path().c_str(), 0700);
  ::chmod(run_.path().c_str(), 0700);
  // Nothing was ever made in the shared temporary folder.
  EXPECT_FALSE(zk::test::file_exists(tmp.path() + "/corvella-" + std::to_string(::geteuid())));
}

TEST_F(Instance, WithoutHomeOrCacheVariableTheCacheFolderOfTheHomeIsUsed) {
  TempDir home("zk-home-");
  EnvSetting run("XDG_RUNTIME_DIR", nullptr);
  EnvSetting cache_home("XDG_CACHE_HOME", nullptr);
  EnvSetting home_var("HOME", home.path().c_str());
  EXPECT_EQ(zk::app::runtime_folder(), home.path() + "/.cache/corvella-runtime/");
  EXPECT_EQ(mode_of(home.path() + "/.cache"), 0700u);
}

// ---- the programs without a private runtime folder ----------------------------

// A program folder of the three programs, copied from the build's.
class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    for (const char *f : {"Corvella", "CorvellaOp", "libzelkorw.so", "Corvella.html"})
      fs::copy_file(fs::path(ZK_DIST_DIR) / f, fs::path(dir_.path()) / f);
    fs::create_directory(dir_.file("bin"));
    for (const char *t : {"gpg", "bsdtar", "7za", "nkf"})
      fs::create_symlink(fs::read_symlink(fs::path(ZK_DIST_DIR) / "bin" / t), fs::path(dir_.path()) / "bin" / t);
    fs::copy(fs::path(ZK_DIST_DIR) / "Tindrel", fs::path(dir_.file("Tindrel")), fs::copy_options::recursive);
    ::chmod(tmp_.path().c_str(), 01777);  // shared like /tmp
  }
  void TearDown() override {
    // Ends the agents of the GnuPG homes the programs made.
    for (const std::string &conf : {dir_.file("conf"), dir_.file("Tindrel/conf")})
      if (zk::test::file_exists(conf)) zk::test::run({"gpgconf", "--homedir", conf, "--kill", "gpg-agent"});
  }
  // The environment of a start without a runtime folder.
  std::vector<std::string> env() const {
    return {"XDG_RUNTIME_DIR", "TMPDIR=" + tmp_.path(), "XDG_CACHE_HOME=" + cache_.path(),
            "QT_QPA_PLATFORM=offscreen", "ZK_MESSAGE_BOX_ANSWERS="};
  }
  std::vector<std::string> programs() const {
    return {dir_.file("Corvella"), dir_.file("Tindrel/Tindrel"), dir_.file("CorvellaOp")};
  }
  // The user's folder in the shared temporary folder, as the old fallback named it.
  std::string planted() const { return tmp_.path() + "/corvella-" + std::to_string(::geteuid()); }

  TempDir dir_{"zk-programs-"};
  TempDir tmp_{"zk-shared-tmp-"};
  TempDir cache_{"zk-cache-"};
};

// True when process pid holds a flock on a file in folder (its
// descriptor table and the kernel's lock lines of each descriptor).
bool holds_lock_in(pid_t pid, const std::string &folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR *d = ::opendir(fds.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent *e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char link[4096];
    ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), link, sizeof link - 1);
    if (n <= 0 || std::string(link, static_cast<std::size_t>(n)).rfind(folder, 0) != 0) continue;
    std::string info = zk::test::read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
    if (info.find("FLOCK") != std::string::npos) found = true;
  }
  ::closedir(d);
  return found;
}

// Runs step as the user "nobody" in a child process; false when it fails.
bool as_other_user(const passwd &other, const std::function<bool()> &step) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(other.pw_gid) != 0 || ::setuid(other.pw_uid) != 0) ::_exit(2);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Programs, AFolderAnotherUserPlantsInTheTemporaryFolderDoesNotStopThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as a second local user needs root";
  const passwd *found = ::getpwnam("nobody");
  if (!found || found->pw_uid == ::geteuid()) GTEST_SKIP() << "no second local user (\"nobody\") on this machine";
  const passwd other = *found;
  const std::string target = cache_.path() + "/corvella-runtime";
  const std::string plant = planted();  // named before the child changes its user
  struct Row {
    const char *what;
    std::function<bool()> plant;  // run as the other user
  };
  const std::vector<Row> rows = {
      {"a folder of theirs, open to all", [&] { return ::mkdir(plant.c_str(), 0777) == 0 && ::chmod(plant.c_str(), 0777) == 0; }},
      {"a link to the user's own folder", [&] { return ::symlink(target.c_str(), plant.c_str()) == 0; }},
  };
  for (const Row &row : rows) {
    ::rmdir(planted().c_str());
    ::unlink(planted().c_str());
    ASSERT_FALSE(zk::test::file_exists(planted())) << row.what << ": " << std::strerror(errno);
    ASSERT_TRUE(as_other_user(other, row.plant)) << row.what;
    for (const std::string &program : programs()) {
      AppProcess started({program}, env());
      // The program runs and holds its lock in the private fallback folder.
      bool holds = false;
      for (int i = 0; i < 400 && !holds && started.running(); ++i) {
        holds = holds_lock_in(started.pid(), target + "/");
        if (!holds) ::usleep(25000);
      }
      EXPECT_TRUE(holds) << row.what << ": " << program << " did not run";
      EXPECT_TRUE(started.running()) << row.what << ": " << program;
      started.kill(SIGKILL);
      started.wait();
      EXPECT_EQ(mode_of(target), 0700u);
    }
  }
}

TEST_F(Programs, WithoutAnySafeFolderEachSaysSoAndEndsWithOne) {
  // The cache folder is open to every user, so nothing in it is safe.
  ::chmod(cache_.path().c_str(), 0777);
  // The refusal comes before the settings: the locale's language says it.
  struct Language {
    const char *locale;
    const char *said;  // after "[Error] " and the program's name
  };
  const Language languages[] = {
      {"LC_MESSAGES=ja_JP.UTF-8", " を起動できません。ロックを置く非公開のフォルダーがありません。"},
      {"LC_ALL=en_US.UTF-8", " cannot start: there is no private folder for its lock."},
  };
  for (const Language &language : languages) {
    for (const std::string &program : programs()) {
      const std::string name = program.substr(program.rfind('/') + 1);
      std::vector<std::string> e = env();
      e.push_back(language.locale);
      auto r = zk::test::run({program}, {.env = e, .timeout_ms = 30000});
      EXPECT_EQ(r.exit_code, 1) << name << ": " << r.describe();
      EXPECT_NE(r.err.find("[Error] " + name + language.said), std::string::npos) << name << ": " << r.err;
    }
  }
  EXPECT_FALSE(zk::test::file_exists(planted()));
  ::chmod(cache_.path().c_str(), 0700);
}

// Installed, a program whose per-user folder cannot be made says so,
// naming the folder, and ends with 1 (it used to end with 0 unseen).
TEST_F(Programs, InstalledWithoutAPerUserFolderEachSaysSoAndEndsWithOne) {
  for (const std::string &marker : {dir_.file(".corvella-installed"), dir_.file("Tindrel/.corvella-installed")})
    zk::test::write_file(marker, "");
  // A regular file where the data folder's parent should be: no folder can
  // be made under it, also by root.
  const std::string blocker = tmp_.write("not-a-folder", "");
  struct Language {
    const char *locale;
    const char *said;  // after "[Error] " and the program's name
  };
  const Language languages[] = {
      {"LC_MESSAGES=ja_JP.UTF-8", " を起動できません。設定と鍵を置くフォルダー "},
      {"LC_ALL=en_US.UTF-8", " cannot start: the folder for its settings and keys, "},
  };
  for (const Language &language : languages) {
    for (const std::string &program : programs()) {
      const std::string name = program.substr(program.rfind('/') + 1);
      std::vector<std::string> e = env();
      e.push_back(language.locale);
      e.push_back("XDG_DATA_HOME=" + blocker + "/share");
      auto r = zk::test::run({program}, {.env = e, .timeout_ms = 30000});
      EXPECT_EQ(r.exit_code, 1) << name << ": " << r.describe();
      EXPECT_NE(r.err.find("[Error] " + name + language.said + blocker + "/share/Corvella/"), std::string::npos)
          << name << ": " << r.err;
    }
  }
}

// ---- hand-over ----------------------------------------------------------------

struct Received {
  std::vector<std::string> arguments;  // hex
  std::string folder;                  // hex
  std::string token;                   // hex
};

Received receive(AppProcess &server) {
  Received r;
  std::string got = server.line();
  EXPECT_EQ(got.rfind("got ", 0), 0u) << got;
  int n = got.size() > 4 ? std::atoi(got.c_str() + 4) : 0;
  for (int i = 0; i < n; ++i) r.arguments.push_back(server.line());
  std::string folder = server.line();
  EXPECT_EQ(folder.rfind("folder ", 0), 0u) << folder;
  if (folder.size() > 7) r.folder = folder.substr(7);
  std::string token = server.line();
  EXPECT_EQ(token.rfind("token ", 0), 0u) << token;
  if (token.size() > 6) r.token = token.substr(6);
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

// ---- peers that never finish, and slow ones ---------------------------------

// A peer of the hand-over socket driven by the test itself, without
// blocking: it connects and sends its bytes as the server takes them.
class RawPeer {
 public:
  RawPeer(const std::string &sock, std::string bytes) : bytes_(std::move(bytes)) {
    std::memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    std::strcpy(addr_.sun_path, sock.c_str());
  }
  ~RawPeer() { close(); }
  RawPeer(const RawPeer &) = delete;
  RawPeer &operator=(const RawPeer &) = delete;

  // Connects (when not yet) and sends at most piece bytes; false once the
  // server has cut the peer off.
  bool push(std::size_t piece) {
    if (gone_) return false;
    if (fd_ < 0) {
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (::connect(fd_, reinterpret_cast<const sockaddr *>(&addr_), sizeof addr_) != 0 && errno != EINPROGRESS) {
        ::close(fd_);
        fd_ = -1;
        return true;  // the backlog is full: again later
      }
    }
    std::size_t n = std::min(piece, bytes_.size() - sent_);
    if (n == 0) return true;
    ssize_t r = ::send(fd_, bytes_.data() + sent_, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) sent_ += static_cast<std::size_t>(r);
    else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) gone_ = true;
    return !gone_;
  }
  bool all_sent() const { return sent_ == bytes_.size(); }
  // The server's receipt, within limit.
  bool receipt(int limit_ms) {
    pollfd p{fd_, POLLIN, 0};
    char c = 0;
    return fd_ >= 0 && ::poll(&p, 1, limit_ms) == 1 && ::recv(fd_, &c, 1, 0) == 1 && c == 'K';
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  sockaddr_un addr_;
  std::string bytes_;
  std::size_t sent_ = 0;
  int fd_ = -1;
  bool gone_ = false;
};

// The resident memory of process pid in KiB.
long resident_kib(pid_t pid) {
  std::string status = zk::test::read_file("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// The processor time process pid has used, in seconds.
double cpu_seconds(pid_t pid) {
  std::string stat = zk::test::read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (char c : stat.substr(at + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // utime and stime, the 14th and 15th fields of the line.
  if (fields.size() < 13) return -1;
  return static_cast<double>(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST_F(Instance, FortyPeersThatNeverFinishHoldLittleOfTheServersMemoryAndTheNextHandOverArrives) {
  std::vector<std::string> environment = env();
  // Under the address sanitizer freed blocks are kept out of use for a
  // while, and would count as held: the server gives them back at once.
  const char *asan = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0");
  auto server = std::make_unique<AppProcess>(
      std::vector<std::string>{ZK_APP_CHILD_PATH, "serve", "/opt/a/Corvella"}, environment);
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  std::optional<std::string> sock = zk::app::socket_path("/opt/a/Corvella");
  ASSERT_TRUE(sock);
  const long before = resident_kib(server->pid());
  ASSERT_GT(before, 0);

  // Each announces seven arguments of a mebibyte and sends six of them.
  const std::string whole =
      zk::app::hand_over_message(std::vector<std::string>(7, std::string(1 << 20, 'x')), "/tmp");
  const std::string part = whole.substr(0, 6u << 20);
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 40; ++i) peers.push_back(std::make_unique<RawPeer>(*sock, part));
  long peak = before;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < deadline) {
    bool busy = false;
    for (auto &p : peers)
      if (p->push(256 << 10) && !p->all_sent()) busy = true;
    peak = std::max(peak, resident_kib(server->pid()));
    if (!busy) break;
    ::usleep(2000);
  }
  ::usleep(200000);
  peak = std::max(peak, resident_kib(server->pid()));
  std::cout << "server resident " << before / 1024 << " MiB before, at most " << peak / 1024
            << " MiB with 40 unfinished peers\n";
  // The peers' bytes the server may hold, with room for the way it grows
  // (and, under the thread sanitizer, for the shadow of every byte).
  long bound = 4 * (zk::app::InstanceServer::kMaxHeldBytes >> 10);
#if defined(__SANITIZE_THREAD__)
  bound *= 4;
#endif
  EXPECT_LT(peak - before, bound);

  peers.clear();
  auto second = start({"handover", "/opt/a/Corvella", "-d", "after.gpg"});
  EXPECT_EQ(second->wait(), 0);
  Received r = receive(*server);
  EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-d"), hex("after.gpg")}));
}

TEST_F(Instance, SlowPeersSendingLongMessagesInSmallPiecesCostTheServerLittleTime) {
  constexpr int kPeers = 4;
  auto server = std::make_unique<AppProcess>(
      std::vector<std::string>{ZK_APP_CHILD_PATH, "serve", "/opt/a/Corvella", std::to_string(kPeers)},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + run_.path(), "ZK_SERVE_SUMMARY=1"});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  std::optional<std::string> sock = zk::app::socket_path("/opt/a/Corvella");
  ASSERT_TRUE(sock);

  // 20000 arguments of 200 bytes each, in pieces of 4 KiB.
  const std::vector<std::string> arguments(20000, std::string(200, 'a'));
  const std::string message = zk::app::hand_over_message(arguments, "/work");
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<RawPeer>(*sock, message));
  const double cpu_before = cpu_seconds(server->pid());
  const auto began = std::chrono::steady_clock::now();
  for (bool busy = true; busy;) {
    busy = false;
    for (auto &p : peers) {
      ASSERT_TRUE(p->push(4096)) << "the server cut off a peer";
      if (!p->all_sent()) busy = true;
    }
    ::usleep(1000);
  }
  for (auto &p : peers) EXPECT_TRUE(p->receipt(10000));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double cpu = cpu_seconds(server->pid()) - cpu_before;
  std::cout << "server used " << cpu << " s of processor time in " << wall << " s for " << kPeers
            << " slow peers of " << message.size() / 1024 << " KiB each\n";
  for (int i = 0; i < kPeers; ++i) {
    EXPECT_EQ(server->line(), "got 20000 4000000");
    EXPECT_EQ(server->line(), "folder " + hex("/work"));
    EXPECT_EQ(server->line(), "token ");
  }
  // Each byte is looked at once: a small share of the time the peers took
  // (looking at the whole message again at every read takes most of it).
  EXPECT_LT(cpu, wall / 2);
}

// ---- the activation token ---------------------------------------------------

// A second start's token rides with its hand-over when it is one a
// compositor could have made (printable, no blanks, at most 255 bytes);
// any other value of the variable is left behind, and the arguments
// arrive either way.
TEST_F(Instance, AValidActivationTokenTravelsWithTheHandOverAndAnyOtherStaysBehind) {
  struct Row {
    const char *what;
    std::string env;       // the second start's XDG_ACTIVATION_TOKEN entry
    std::string expected;  // the token the running side is given
  };
  const std::string longest(zk::app::kMaxActivationToken, 'k');
  const std::vector<Row> rows = {
      {"none", "XDG_ACTIVATION_TOKEN", ""},
      {"a compositor's token", "XDG_ACTIVATION_TOKEN=weston-7f3a_1:abc.DEF-9", "weston-7f3a_1:abc.DEF-9"},
      {"the longest", "XDG_ACTIVATION_TOKEN=" + longest, longest},
      {"one byte too long", "XDG_ACTIVATION_TOKEN=" + longest + "k", ""},
      {"empty", "XDG_ACTIVATION_TOKEN=", ""},
      {"a blank inside", "XDG_ACTIVATION_TOKEN=two words", ""},
      {"a control character", "XDG_ACTIVATION_TOKEN=tok\x1b[2Jen", ""},
      {"a line break", "XDG_ACTIVATION_TOKEN=tok\nen", ""},
      {"not US-ASCII", "XDG_ACTIVATION_TOKEN=\xE6\x97\xA5\xE6\x9C\xAC", ""},
  };
  auto server = start({"serve", "/opt/a/Corvella", std::to_string(rows.size())});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  for (const Row &row : rows) {
    std::vector<std::string> environment = env();
    environment.push_back(row.env);
    AppProcess second({ZK_APP_CHILD_PATH, "handover", "/opt/a/Corvella", "-e", row.what}, environment);
    EXPECT_EQ(second.wait(), 0) << row.what;
    Received r = receive(*server);
    EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-e"), hex(row.what)})) << row.what;
    EXPECT_EQ(r.token, hex(row.expected)) << row.what;
  }
  EXPECT_EQ(server->line(), "end");
}

// Without a token the message keeps the first form byte for byte, so a
// running instance of an earlier build takes it; with one it has the
// second form, the token after the working folder.
TEST(HandOverMessage, KeepsTheFirstFormWithoutATokenAndAppendsTheTokenInTheSecond) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string first = "CVH1" + u32(2) + u32(2) + "-e" + u32(3) + "a b" + u32(4) + "/tmp";
  EXPECT_EQ(zk::app::hand_over_message({"-e", "a b"}, "/tmp"), first);
  EXPECT_EQ(zk::app::hand_over_message({"-e", "a b"}, "/tmp", "bad token"), first);
  EXPECT_EQ(zk::app::hand_over_message({"-e", "a b"}, "/tmp", "tok-1"),
            "CVH2" + u32(2) + u32(2) + "-e" + u32(3) + "a b" + u32(4) + "/tmp" + u32(5) + "tok-1");
}

// A peer whose second-form message carries no valid token (too long, a
// byte outside the printable range, or none at all) is cut off without
// a signal, whether the whole message comes at once or in small pieces;
// the next hand-over arrives.
TEST_F(Instance, APeerWhoseTokenIsNoTokenIsCutOffAndTheNextHandOverArrives) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string head = "CVH2" + u32(1) + u32(2) + "-e" + u32(4) + "/tmp";
  struct Row {
    const char *what;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"a token one byte too long", head + u32(256) + std::string(256, 't')},
      {"a length of four gibibytes", head + u32(0xFFFFFFFFu) + "tttt"},
      {"an escape sequence", head + u32(6) + "t\x1b[2Jt"},
      {"an empty token", head + u32(0)},
  };
  auto server = start({"serve", "/opt/a/Corvella"});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  std::optional<std::string> sock = zk::app::socket_path("/opt/a/Corvella");
  ASSERT_TRUE(sock);
  for (const Row &row : rows)
    for (std::size_t piece : {std::size_t(1) << 20, std::size_t(3)}) {
      RawPeer peer(*sock, row.bytes);
      for (int i = 0; i < 2000 && peer.push(piece) && !peer.all_sent(); ++i) ::usleep(500);
      EXPECT_FALSE(peer.receipt(1000)) << row.what << " in pieces of " << piece;
    }
  std::vector<std::string> environment = env();
  environment.push_back("XDG_ACTIVATION_TOKEN=after");
  AppProcess second({ZK_APP_CHILD_PATH, "handover", "/opt/a/Corvella", "-d", "after.gpg"}, environment);
  EXPECT_EQ(second.wait(), 0);
  Received r = receive(*server);
  EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-d"), hex("after.gpg")}));
  EXPECT_EQ(r.token, hex("after"));
}

// A second start without a token asks the Wayland compositor it runs
// under for one: sway hands one out, which travels with the hand-over;
// weston offers no activation, and a compositor that never answers holds
// the start up for about a second at most.  Either way the arguments
// arrive.
TEST_F(Instance, ASecondStartWithoutATokenAsksItsCompositorForOneAndNeverWaitsLong) {
  // A socket that takes connections and never answers.
  TempDir silent_dir("zk-silent-");
  const std::string silent = silent_dir.file("wayland-silent");
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, silent.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  zk::test::Compositor sway(zk::test::Compositor::Kind::sway), weston;
  struct Row {
    const char *what;
    std::string display;  // WAYLAND_DISPLAY, a socket's path
    bool token;           // a token arrives
  };
  std::vector<Row> rows = {{"a compositor that never answers", silent, false}};
  if (weston.started()) rows.push_back({"weston, without activation", weston.runtime_folder() + "/" + weston.socket_name(), false});
  else ADD_FAILURE() << weston.why_not();
  if (sway.started()) rows.push_back({"sway, which hands tokens out", sway.socket_name(), true});
  else std::cout << "no sway: " << sway.why_not() << "\n";

  auto server = start({"serve", "/opt/a/Corvella", std::to_string(rows.size())});
  ASSERT_EQ(server->line(), "taken");
  ASSERT_EQ(server->line(), "listening");
  for (const Row &row : rows) {
    std::vector<std::string> environment = env();
    environment.insert(environment.end(), {"XDG_ACTIVATION_TOKEN", "WAYLAND_DISPLAY=" + row.display});
    AppProcess second({ZK_APP_CHILD_PATH, "handover", "/opt/a/Corvella", "-e", row.what}, environment);
    const std::string timing = second.line(std::chrono::seconds(30));
    EXPECT_EQ(second.wait(), 0) << row.what;
    ASSERT_EQ(timing.rfind("ms ", 0), 0u) << timing;
    EXPECT_LT(std::atoi(timing.c_str() + 3), 2500) << row.what << ": " << timing;
    Received r = receive(*server);
    EXPECT_EQ(r.arguments, (std::vector<std::string>{hex("-e"), hex(row.what)})) << row.what;
    EXPECT_EQ(!r.token.empty(), row.token) << row.what << ": " << r.token;
  }
  ::close(listener);
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
