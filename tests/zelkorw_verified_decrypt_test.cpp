// Decrypted data reaches its destination only once it has been verified:
// zelkorw_decrypt and zelkorw_7zgunzip through a part file beside the
// output, zelkorw_decrypttar, zelkorw_untar and zelkorw_7zdecrypt through a
// staging folder inside the output folder.  Regression tests of the fault
// that a failed or tampered decryption left plaintext under the chosen
// name: truncated and bit-flipped input, a wrong passphrase, Cancel and
// the close box mid-stream, gpg killed before any output, a full file
// system; the destination must afterwards be byte for byte what it was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/op_helpers.h"
#include "support/processes.h"
#include "support/run.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zk::test::child_named;
using zk::test::FixtureKeys;
using zk::test::no_children;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::read_file;
using zk::test::state_of;
using zk::test::TempDir;
using zk::test::write_file;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;
using zk::test::ends_with;
using zk::test::StringList;
using zk::test::random_bytes;

const std::string kNothing = "Nothing was written: the data could not be verified.\n";

// The log ends with the refusal, at most one sentence saying why in words,
// and the closing line.
bool ends_refused(const std::string &log) {
  const size_t at = log.rfind(kNothing);
  if (at == std::string::npos) return false;
  const std::string rest = log.substr(at + kNothing.size());
  const std::string closing = "Decryption Failed\n";
  if (rest.size() < closing.size() || rest.compare(rest.size() - closing.size(), closing.size(), closing) != 0)
    return false;
  const std::string why = rest.substr(0, rest.size() - closing.size());
  return why.empty() || (why.size() > 1 && why.find('\n') == why.size() - 1 && why.find(':') == std::string::npos);
}

// ---- what a folder holds --------------------------------------------------

// Every entry below root (links not followed): type, mode and content or
// link target.
using Snapshot = std::map<std::string, std::string>;

void snap(const std::string &root, const std::string &rel, Snapshot &out) {
  DIR *d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = rel.empty() ? name : rel + "/" + name;
    std::string full = root + "/" + path;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o ", st.st_mode);
    if (S_ISDIR(st.st_mode)) {
      out[path] = std::string(mode) + "dir";
      snap(root, path, out);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(full.c_str(), target, sizeof target);
      out[path] = std::string(mode) + "-> " + std::string(target, n > 0 ? size_t(n) : 0);
    } else {
      out[path] = std::string(mode) + read_file(full);
    }
  }
  closedir(d);
}

Snapshot snapshot(const std::string &root) {
  Snapshot s;
  snap(root, "", s);
  return s;
}

// Names of the part files and staging folders anywhere below root.
std::vector<std::string> leftovers(const std::string &root) {
  std::vector<std::string> out;
  for (const auto &[path, what] : snapshot(root)) {
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.find(".corvella-part-") != std::string::npos || name.rfind(".corvella-stage-", 0) == 0)
      out.push_back(path);
  }
  return out;
}

// Stops a process and waits (up to 2 s) until it stands still.
void stop_process(pid_t pid) {
  ::kill(pid, SIGSTOP);
  for (auto until = Clock::now() + 2s; Clock::now() < until;) {
    char st = state_of(pid);
    if (st == 'T' || st == 't' || st == 0 || st == 'Z') return;
    std::this_thread::sleep_for(100us);
  }
}

// The process ids in /proc now.
std::set<pid_t> present_pids() {
  std::set<pid_t> pids;
  DIR *d = opendir("/proc");
  while (struct dirent *e = d ? readdir(d) : nullptr)
    if (pid_t pid = std::atoi(e->d_name)) pids.insert(pid);
  if (d) closedir(d);
  return pids;
}

// A child of this process not among old whose program is comm; 0 when
// there is none.
pid_t new_child_named(const std::set<pid_t> &old, const std::string &comm) {
  const pid_t me = getpid();
  pid_t found = 0;
  DIR *d = opendir("/proc");
  while (struct dirent *e = d && !found ? readdir(d) : nullptr) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0 || old.count(pid)) continue;
    char line[512];
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0) continue;
    line[n] = '\0';
    const char *open_paren = std::strchr(line, '('), *close_paren = std::strrchr(line, ')');
    int ppid = 0;
    char state = 0;
    if (open_paren && close_paren && std::sscanf(close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == me &&
        std::string(open_paren + 1, close_paren) == comm)
      found = pid;
  }
  if (d) closedir(d);
  return found;
}

// Holds the operation's gpg on a regular input before it has written
// anything: a watcher thread looks for gpg among this process's children
// from before the run and stops it the moment it appears (gpg needs far
// longer than that to get its session key).  Then gpg may be let run in
// short slices until the stream is under way, and left stopped there
// (Cancel and the close box end it with SIGKILL, which reaches a stopped
// process).
class HeldGpg {
 public:
  HeldGpg() = default;
  HeldGpg(const HeldGpg &) = delete;
  HeldGpg &operator=(const HeldGpg &) = delete;
  ~HeldGpg() {
    done_.store(true);
    if (watcher_.joinable()) watcher_.join();
    if (pid_t pid = pid_.load()) ::kill(pid, SIGCONT);
  }

  // Before the run.  Only processes that were not there yet are looked
  // at, so that each look takes microseconds.
  void watch() {
    watcher_ = std::thread([this, old = present_pids()] {
      while (!done_.load()) {
        if (pid_t pid = new_child_named(old, "gpg")) {
          stop_process(pid);
          pid_.store(pid);
          return;
        }
        std::this_thread::sleep_for(50us);
      }
    });
  }
  // True once gpg has been seen and stopped; called from wait_for.
  bool caught() const { return pid_.load() != 0; }
  // True once gpg is stopped with under_way true; called from wait_for.
  // Once progressed holds (what the files show, ahead of the window),
  // gpg is let run no more and the window catches up.
  bool hold_when(const std::function<bool()> &under_way, const std::function<bool()> &progressed) {
    if (!caught()) return false;
    if (under_way()) return true;
    if (progressed()) return false;
    ::kill(pid(), SIGCONT);
    std::this_thread::sleep_for(300us);
    stop_process(pid());
    return false;
  }
  pid_t pid() const { return pid_.load(); }

 private:
  std::thread watcher_;
  std::atomic<bool> done_{false};
  std::atomic<pid_t> pid_{0};
};

// ---- fixture --------------------------------------------------------------

class VerifiedDecryptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &FixtureKeys::get();
    home_.import_secret(Key::own);
    home_.import_secret(Key::protected_key);
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
    ResetDebugError();
  }
  void TearDown() override {
    close_engine(&h_, home_);
    ResetDebugError();
  }

  void gpg_ok(const std::vector<std::string> &args) {
    auto r = home_.gpg(args);
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  // Encrypts in to out, to the own key or to the protected one.
  std::string encrypt(const std::string &in, const std::string &out, bool to_protected = false) {
    const auto &key = to_protected ? keys_->protected_key() : keys_->own();
    gpg_ok({"--yes", "--always-trust", "-o", out, "-e", "-r", key.fingerprint, in});
    return out;
  }

  const FixtureKeys *keys_ = nullptr;
  GnupgHome home_;
  TempDir src_{"zk-vd-src-"};
  TempDir dest_{"zk-vd-dest-"};
  zelkorw_handle *h_ = nullptr;
};

// ---- the failures, for the single file and for the tar pipeline -----------

enum class Bad { truncated, bit_flipped, wrong_passphrase, cancel_mid_stream, close_mid_stream, gpg_killed, not_encrypted };

const char *name_of(Bad b) {
  switch (b) {
    case Bad::truncated: return "truncated";
    case Bad::bit_flipped: return "bit-flipped";
    case Bad::wrong_passphrase: return "wrong passphrase";
    case Bad::cancel_mid_stream: return "Cancel mid-stream";
    case Bad::close_mid_stream: return "close box mid-stream";
    case Bad::gpg_killed: return "gpg killed before any output";
    case Bad::not_encrypted: return "not encrypted at all";
  }
  return "?";
}

constexpr Bad kAllBad[] = {Bad::truncated,         Bad::bit_flipped,      Bad::wrong_passphrase, Bad::cancel_mid_stream,
                           Bad::close_mid_stream,  Bad::gpg_killed,       Bad::not_encrypted};

struct BadRun {
  std::string input;                 // what the operation reads
  HeldGpg gpg;                       // for the mid-stream cases
  const char *passphrase = nullptr;
};

class BadInputTest : public VerifiedDecryptTest {
 protected:
  // The input for case b made from the plaintext file clear.
  void prepare(Bad b, const std::string &clear, BadRun &run) {
    std::string enc = src_.file("in.gpg");
    if (b == Bad::not_encrypted) {
      gpg_ok({"--yes", "-o", enc, "--store", clear});
      run.input = enc;
      return;
    }
    encrypt(clear, enc, b == Bad::wrong_passphrase);
    std::string data = read_file(enc);
    switch (b) {
      case Bad::truncated: write_file(enc, data.substr(0, data.size() / 2)); break;
      case Bad::bit_flipped:
        data[data.size() / 2] ^= 0x01;
        write_file(enc, data);
        break;
      case Bad::wrong_passphrase: run.passphrase = "not the passphrase"; break;
      case Bad::cancel_mid_stream:
      case Bad::close_mid_stream:
      case Bad::gpg_killed:
        // The whole, good input: gpg is held before its first byte of
        // output, and the window's driver goes on from there.
        run.gpg.watch();
        break;
      default: break;
    }
    run.input = enc;
  }

  // How the window is worked for case b; started says when the stream is
  // under way (plaintext written somewhere).
  // progressed tells the same from the files alone.
  std::vector<zk::test::Step> driver(Bad b, BadRun &run, std::function<bool(const ModalWindow &)> started,
                                     std::function<bool()> progressed) {
    return {[b, &run, started, progressed](ModalWindow &w) {
      if (b == Bad::cancel_mid_stream || b == Bad::close_mid_stream) {
        ASSERT_TRUE(w.wait_for([&] { return w.enabled("cancel"); }));
        EXPECT_TRUE(w.wait_for([&] { return run.gpg.hold_when([&] { return started(w); }, progressed); }, 20s))
            << "plaintext was on its way";
        if (b == Bad::close_mid_stream) return w.close_box();
        w.press("cancel");
      } else if (b == Bad::gpg_killed) {
        ASSERT_TRUE(w.wait_for([&] { return w.enabled("cancel"); }));
        // Killed while held before any output.
        pid_t gpg = 0;
        ASSERT_TRUE(w.wait_for([&] { return (gpg = child_named("gpg")) != 0; }));
        ASSERT_TRUE(w.wait_for([&] { return run.gpg.caught(); }));
        kill(run.gpg.pid(), SIGKILL);
      }
      zk::test::press_ok_when_done()(w);
    }};
  }
};

TEST_F(BadInputTest, SingleFileLeavesTheOutputAsItWas) {
  // 32 MiB: gpg is still in the middle of it when caught, also on a busy
  // machine.
  std::string clear = src_.write("clear.bin", random_bytes(32 << 20, 1));
  for (Bad b : kAllBad) {
    SCOPED_TRACE(name_of(b));
    const std::string out = dest_.file("out.bin");
    write_file(out, "the file that was there before\n");
    chmod(out.c_str(), 0640);
    dest_.write("other.txt", "unrelated\n");
    const Snapshot before = snapshot(dest_.path());
    BadRun run;
    prepare(b, clear, run);
    auto part_filled = [this] {
      // The part file is private while it fills.
      for (const auto &[path, what] : snapshot(dest_.path()))
        if (path.find(".corvella-part-") != std::string::npos && what.size() > 16) return what.rfind("100600 ", 0) == 0;
      return false;
    };
    auto part_has_data = [part_filled](const ModalWindow &) { return part_filled(); };
    ModalRun o = run_modal(
        [&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, run.passphrase, run.input.c_str(), out.c_str()); },
        driver(b, run, part_has_data, part_filled));
    EXPECT_EQ(o.hr, b == Bad::close_mid_stream ? ZK_E_CANCELLED : 0);
    if (b != Bad::close_mid_stream) {
      EXPECT_TRUE(ends_with(o.log, "Decryption Failed\n")) << o.log;
    }
    EXPECT_EQ(snapshot(dest_.path()), before);
    EXPECT_TRUE(leftovers(dest_.path()).empty());
    EXPECT_TRUE(no_children());
  }
}

TEST_F(BadInputTest, TarPipelineLeavesTheFolderAsItWas) {
  // Forty files of 24 KB, one of them with the name of a file already in
  // the destination, and a folder that exists there too.
  TempDir tree("zk-vd-tree-");
  mkdir(tree.file("docs").c_str(), 0755);
  for (int i = 0; i < 40; ++i) tree.write("docs/f" + std::to_string(i), random_bytes(24 << 10, 10 + i));
  tree.write("a.txt", "new a\n");
  // And 32 MiB after them: gpg is still in the middle of the stream when
  // caught, also on a busy machine.
  tree.write("z.bin", random_bytes(32 << 20, 9));
  std::string tarfile = src_.file("in.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", tree.path(), "a.txt", "docs", "z.bin"}).ok());
  for (Bad b : kAllBad) {
    SCOPED_TRACE(name_of(b));
    dest_.write("a.txt", "old a\n");
    mkdir(dest_.file("docs").c_str(), 0755);
    dest_.write("docs/mine.txt", "mine\n");
    const Snapshot before = snapshot(dest_.path());
    BadRun run;
    prepare(b, tarfile, run);
    // The staging folder is private while entries arrive in it.
    auto extracting = [this](const ModalWindow &w) {
      if (!w.contains("edit1000", "extracting docs/f")) return false;
      for (const auto &[path, what] : snapshot(dest_.path()))
        if (path.rfind(".corvella-stage-", 0) == 0 && path.find('/') == std::string::npos) return what == "40700 dir";
      return false;
    };
    // An entry of docs has reached the staging folder whole (bsdtar ends
    // an entry's line once its data is written).
    auto entries_arrived = [this] {
      for (const auto &[path, what] : snapshot(dest_.path()))
        if (path.rfind(".corvella-stage-", 0) == 0 && path.find("/docs/f") != std::string::npos &&
            what.size() == std::string("100644 ").size() + (24 << 10))
          return true;
      return false;
    };
    {
      const int overwrite = 1;
      ModalRun o = run_modal(
          [&] {
            return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, run.passphrase, run.input.c_str(),
                                      dest_.path().c_str(), overwrite);
          },
          driver(b, run, extracting, entries_arrived));
      EXPECT_EQ(o.hr, b == Bad::close_mid_stream ? ZK_E_CANCELLED : 0);
      if (b != Bad::close_mid_stream) {
        EXPECT_TRUE(ends_refused(o.log)) << o.log;
      }
      EXPECT_EQ(snapshot(dest_.path()), before);
      EXPECT_TRUE(leftovers(dest_.path()).empty());
      EXPECT_TRUE(no_children());
    }
  }
}

// ---- good decryption ------------------------------------------------------

TEST_F(VerifiedDecryptTest, GoodSingleFileReplacesTheOutputKeepingItsMode) {
  std::string clear = src_.write("clear.txt", "the real plaintext\n");
  std::string enc = encrypt(clear, src_.file("c.gpg"));
  const std::string out = dest_.file("out.txt");
  write_file(out, "old\n");
  chmod(out.c_str(), 0640);
  ModalRun o = run_modal([&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), out.c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
  EXPECT_EQ(read_file(out), "the real plaintext\n");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(leftovers(dest_.path()).empty());

  // A new output gets the usual mode of a new file.
  const std::string fresh = dest_.file("fresh.txt");
  mode_t mask = umask(022);
  o = run_modal([&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), fresh.c_str()); });
  umask(mask);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(VerifiedDecryptTest, GoodTarPipelineHonoursTheOverwriteFlag) {
  TempDir tree("zk-vd-tree-");
  tree.write("a.txt", "new a\n");
  tree.write("b.txt", "new b\n");
  mkdir(tree.file("sub").c_str(), 0755);
  tree.write("sub/new.txt", "new in sub\n");
  tree.write("sub/both.txt", "new both\n");
  std::string tarfile = src_.file("in.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", tree.path(), "a.txt", "b.txt", "sub"}).ok());
  std::string enc = encrypt(tarfile, src_.file("in.tar.gpg"));
  struct Row {
    int overwrite;
    std::string a, both;
  } rows[] = {{1, "new a\n", "new both\n"}, {0, "old a\n", "old both\n"}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.overwrite);
    TempDir dest("zk-vd-dest-");
    dest.write("a.txt", "old a\n");
    mkdir(dest.file("sub").c_str(), 0755);
    dest.write("sub/both.txt", "old both\n");
    dest.write("sub/mine.txt", "mine\n");
    ModalRun o = run_modal(
        [&] {
          return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest.path().c_str(),
                                    row.overwrite);
        });
    EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
    EXPECT_EQ(o.log.find(kNothing), std::string::npos);
    EXPECT_NE(o.log.find("extracting sub/new.txt\n"), std::string::npos);
    EXPECT_EQ(read_file(dest.file("a.txt")), row.a);
    EXPECT_EQ(read_file(dest.file("b.txt")), "new b\n");
    EXPECT_EQ(read_file(dest.file("sub/new.txt")), "new in sub\n");
    EXPECT_EQ(read_file(dest.file("sub/both.txt")), row.both);
    EXPECT_EQ(read_file(dest.file("sub/mine.txt")), "mine\n");
    EXPECT_TRUE(leftovers(dest.path()).empty());
  }
}

// Links the archive holds: one pointing inside the folder is moved as a
// link; one pointing outside (absolute, or up past the folder) is not;
// nothing is ever written through a link.
TEST_F(VerifiedDecryptTest, LinksPointingOutsideTheFolderAreNotMoved) {
  TempDir tree("zk-vd-tree-");
  tree.write("a.txt", "a\n");
  mkdir(tree.file("sub").c_str(), 0755);
  ASSERT_EQ(symlink("a.txt", tree.file("inside").c_str()), 0);
  ASSERT_EQ(symlink("../a.txt", tree.file("sub/up_inside").c_str()), 0);
  ASSERT_EQ(symlink("../../etc", tree.file("sub/up_outside").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", tree.file("absolute").c_str()), 0);
  std::string tarfile = src_.file("links.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", tree.path(), "a.txt", "inside", "absolute", "sub"}).ok());
  std::string enc = encrypt(tarfile, src_.file("links.tar.gpg"));
  ModalRun o = run_modal(
      [&] { return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest_.path().c_str(), 1); });
  EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
  Snapshot s = snapshot(dest_.path());
  EXPECT_EQ(s.count("inside"), 1u);
  EXPECT_NE(s["inside"].find("-> a.txt"), std::string::npos);
  EXPECT_NE(s["sub/up_inside"].find("-> ../a.txt"), std::string::npos);
  EXPECT_EQ(s.count("sub/up_outside"), 0u);
  EXPECT_EQ(s.count("absolute"), 0u);
  EXPECT_NE(o.log.find("Skipped a link that points outside the folder: absolute\n"), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("Skipped a link that points outside the folder: sub/up_outside\n"), std::string::npos);
  EXPECT_TRUE(leftovers(dest_.path()).empty());
}

// ---- the move into the folder: what is in the way ------------------------

// The archive holds a folder x with x/y, and a file z; the destination
// has something else of those names.  Overwrite on replaces (a folder
// only when empty); off keeps every existing entry; a link of the user's
// is replaced, never followed.
TEST_F(VerifiedDecryptTest, EntriesInTheWayFollowTheOverwriteFlag) {
  TempDir tree("zk-vd-tree-");
  mkdir(tree.file("x").c_str(), 0755);
  tree.write("x/y", "archive y\n");
  tree.write("z", "archive z\n");
  std::string archive = src_.file("in.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", archive, "-C", tree.path(), "x", "z"}).ok());
  TempDir outside("zk-vd-outside-");
  outside.write("f", "outside f\n");
  struct Row {
    const char *what;
    std::function<void(const TempDir &)> setup;
    int overwrite;
    std::map<std::string, std::string> expect;  // path: content, "dir", or "-> target"
    const char *line;                           // a line the window must show, or null
  } rows[] = {
      {"file where the folder goes, overwrite", [](const TempDir &d) { d.write("x", "mine\n"); }, 1,
       {{"x", "dir"}, {"x/y", "archive y\n"}}, nullptr},
      {"file where the folder goes, keep", [](const TempDir &d) { d.write("x", "mine\n"); }, 0, {{"x", "mine\n"}}, nullptr},
      {"full folder where the file goes, overwrite",
       [](const TempDir &d) {
         mkdir(d.file("z").c_str(), 0755);
         d.write("z/keep", "k\n");
       },
       1, {{"z", "dir"}, {"z/keep", "k\n"}}, "Could not move into the folder: z"},
      {"empty folder where the file goes, overwrite", [](const TempDir &d) { mkdir(d.file("z").c_str(), 0755); }, 1,
       {{"z", "archive z\n"}}, nullptr},
      {"user's link to a folder outside, overwrite",
       [&](const TempDir &d) { ASSERT_EQ(symlink(outside.path().c_str(), d.file("x").c_str()), 0); }, 1,
       {{"x", "dir"}, {"x/y", "archive y\n"}}, nullptr},
      {"user's link to a folder outside, keep",
       [&](const TempDir &d) { ASSERT_EQ(symlink(outside.path().c_str(), d.file("x").c_str()), 0); }, 0,
       {{"x", "-> " + outside.path()}}, nullptr},
      {"user's link to a file outside, overwrite",
       [&](const TempDir &d) { ASSERT_EQ(symlink(outside.file("f").c_str(), d.file("z").c_str()), 0); }, 1,
       {{"z", "archive z\n"}}, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dest("zk-vd-dest-");
    row.setup(dest);
    ModalRun o = run_modal([&] { return zelkorw_untar(h_, nullptr, archive.c_str(), dest.path().c_str(), 0, row.overwrite); });
    Snapshot s = snapshot(dest.path());
    for (const auto &[path, want] : row.expect) {
      ASSERT_EQ(s.count(path), 1u) << path;
      const std::string &got = s[path];
      EXPECT_EQ(got.substr(got.find(' ') + 1), want) << path;
    }
    if (row.line) {
      EXPECT_NE(o.log.find(row.line), std::string::npos) << o.log;
    }
    EXPECT_EQ(read_file(outside.file("f")), "outside f\n");
    EXPECT_EQ(snapshot(outside.path()).size(), 1u) << "nothing was written through a link";
    EXPECT_TRUE(leftovers(dest.path()).empty());
  }
}

// ---- the other extracting members -----------------------------------------

TEST_F(VerifiedDecryptTest, UntarAndSevenZipDiscardADamagedArchive) {
  TempDir tree("zk-vd-tree-");
  for (int i = 0; i < 8; ++i) tree.write("f" + std::to_string(i), random_bytes(64 << 10, 100 + i));
  std::string tgz = src_.file("in.tgz");
  ASSERT_TRUE(zk::test::run({kTar, "-czf", tgz, "-C", tree.path(), "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}).ok());
  std::string data = read_file(tgz);
  write_file(tgz, data.substr(0, data.size() * 3 / 4));  // gzip ends early: bsdtar fails
  std::string zip = src_.file("in.zip");
  {
    zk::test::RunOptions in_tree;
    in_tree.workdir = tree.path();
    auto r = zk::test::run({kSevenZip, "a", "-tzip", "-pright", zip, "f0", "f1"}, in_tree);
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  dest_.write("f0", "old f0\n");
  const Snapshot before = snapshot(dest_.path());

  ModalRun o = run_modal([&] { return zelkorw_untar(h_, nullptr, tgz.c_str(), dest_.path().c_str(), 1, 1); });
  EXPECT_NE(o.log.find("extracting f0\n"), std::string::npos) << o.log;
  EXPECT_TRUE(ends_with(o.log, kNothing)) << o.log;
  EXPECT_EQ(snapshot(dest_.path()), before);

  o = run_modal([&] { return zelkorw_7zdecrypt(h_, nullptr, "wrong", zip.c_str(), dest_.path().c_str(), 1); });
  EXPECT_EQ(o.log, kNothing + "Decryption Failed\n");
  EXPECT_EQ(snapshot(dest_.path()), before);

  o = run_modal([&] { return zelkorw_7zdecrypt(h_, nullptr, "right", zip.c_str(), dest_.path().c_str(), 0); });
  EXPECT_EQ(o.log, "Decryption Completed\n");
  EXPECT_EQ(read_file(dest_.file("f0")), "old f0\n") << "overwrite off keeps the existing file";
  EXPECT_EQ(read_file(dest_.file("f1")), read_file(tree.file("f1")));
  EXPECT_TRUE(leftovers(dest_.path()).empty());
}

TEST_F(VerifiedDecryptTest, SevenZipGunzipOfADamagedStreamLeavesTheOutput) {
  std::string plain = src_.write("g.bin", random_bytes(256 << 10, 7));
  ASSERT_TRUE(zk::test::run({"gzip", "-k", plain}).ok());
  std::string gz = plain + ".gz";
  std::string data = read_file(gz);
  write_file(gz, data.substr(0, data.size() / 2));
  const std::string out = dest_.file("g.out");
  write_file(out, "before\n");
  const Snapshot before = snapshot(dest_.path());
  ModalRun o = run_modal([&] { return zelkorw_7zgunzip(h_, nullptr, gz.c_str(), out.c_str()); });
  EXPECT_EQ(o.log, "Unzip Failed\n");
  EXPECT_EQ(snapshot(dest_.path()), before);
}

// ---- leftovers of a run that died -----------------------------------------

TEST_F(VerifiedDecryptTest, LeftoversAreRemovedByTheNextRunUnlessInUse) {
  std::string outside = src_.write("precious.txt", "do not touch\n");
  // A staging folder and a part file of a run that died, and a staging
  // folder still in use (locked).
  mkdir(dest_.file(".corvella-stage-Dead01").c_str(), 0700);
  dest_.write(".corvella-stage-Dead01/partial.txt", "partial plaintext");
  ASSERT_EQ(symlink(outside.c_str(), dest_.file(".corvella-stage-Dead01/link").c_str()), 0);
  dest_.write(".out.txt.corvella-part-Dead02", "partial plaintext");
  mkdir(dest_.file(".corvella-stage-Busy03").c_str(), 0700);
  int busy = open(dest_.file(".corvella-stage-Busy03").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  dest_.write(".corvella-stage-user", "not ours: no random tail\n");

  std::string tarfile = src_.file("t.tar");
  src_.write("t.txt", "t\n");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", src_.path(), "t.txt"}).ok());
  std::string enc = encrypt(tarfile, src_.file("t.tar.gpg"));
  run_modal([&] { return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest_.path().c_str(), 1); });
  Snapshot s = snapshot(dest_.path());
  EXPECT_EQ(s.count(".corvella-stage-Dead01"), 0u);
  EXPECT_EQ(s.count(".corvella-stage-Busy03"), 1u);
  EXPECT_EQ(s.count(".corvella-stage-user"), 1u);
  EXPECT_EQ(s.count(".out.txt.corvella-part-Dead02"), 1u) << "part files go with the single-file run";
  EXPECT_EQ(read_file(outside), "do not touch\n");

  std::string clear = src_.write("c.txt", "c\n");
  std::string enc2 = encrypt(clear, src_.file("c.gpg"));
  run_modal([&] {
    return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, enc2.c_str(), dest_.file("out.txt").c_str());
  });
  s = snapshot(dest_.path());
  EXPECT_EQ(s.count(".out.txt.corvella-part-Dead02"), 0u);
  EXPECT_EQ(read_file(dest_.file("out.txt")), "c\n");
  close(busy);
}

// ---- a full destination ---------------------------------------------------

// A 1 MB file system as the destination (root may mount one); the data
// is larger.
class FullDestinationTest : public VerifiedDecryptTest {
 protected:
  void SetUp() override {
    VerifiedDecryptTest::SetUp();
    mounted_ = mount("tmpfs", dest_.path().c_str(), "tmpfs", 0, "size=1m,mode=0700") == 0;
    if (!mounted_) GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
  }
  void TearDown() override {
    if (mounted_) umount2(dest_.path().c_str(), MNT_DETACH);
    VerifiedDecryptTest::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(FullDestinationTest, FailsCleanlyAndLeavesNothing) {
  std::string big = src_.write("big.bin", random_bytes(3 << 20, 5));
  std::string enc = encrypt(big, src_.file("big.gpg"));
  dest_.write("out.bin", "before\n");
  const Snapshot before = snapshot(dest_.path());
  ModalRun o = run_modal(
      [&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest_.file("out.bin").c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Decryption Failed\n")) << o.log;
  EXPECT_EQ(snapshot(dest_.path()), before);

  std::string tarfile = src_.file("big.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", src_.path(), "big.bin"}).ok());
  std::string enc_tar = encrypt(tarfile, src_.file("big.tar.gpg"));
  o = run_modal(
      [&] { return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc_tar.c_str(), dest_.path().c_str(), 1); });
  EXPECT_NE(o.log.find(kNothing), std::string::npos) << o.log;
  EXPECT_TRUE(ends_with(o.log, "Decryption Failed\n")) << "nothing was written: no success line";
  EXPECT_EQ(snapshot(dest_.path()), before);
  EXPECT_TRUE(leftovers(dest_.path()).empty());
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true, .record_boxes = true}); }
