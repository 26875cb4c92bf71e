// The decrypt flows decrypt a gpg file once: gpg runs a single time per
// flow (the recipient probe on the file's head aside), its plaintext
// waits in a private staging folder (For Your Eyes Only content in memory
// only, touching no file) until the questions are answered, and whatever
// happens at them nothing stays behind in the staging area or at the
// destination.  A destination on another file system is reached by a
// copy, a full one is left as it was.  Real gpg 2.2 (behind a small
// script that notes each run), bsdtar and Qt dialogs, offscreen.
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/flow_steps.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/op_helpers.h"
#include "support/processes.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::Step;
using zk::test::TempDir;
using zk::test::read_file;
using zk::test::run_modal;

const archive_type_entry kTable[] = {
    {ARC_GPG, "gpg"},         {ARC_ZIP, "zip"}, {ARC_7Z, "7z"},   {ARC_LZH, "lzh"},   {ARC_CAB, "cab"},
    {ARC_TGZ, "tgz"},         {ARC_TAR_GZ, "tar.gz"}, {ARC_TBZ2, "tbz2"}, {ARC_TAR_BZ2, "tar.bz2"},
    {ARC_TAR, "tar"},         {ARC_GZ, "gz"},   {ARC_BZ2, "bz2"}, {ARC_NONE, ""},
};

// Every path below folder (links not followed), relative, sorted.
std::vector<std::string> tree_of(const std::string &folder) {
  zk::test::RunResult r = zk::test::run({"find", folder, "-mindepth", "1", "-printf", "%P\n"});
  std::vector<std::string> out;
  size_t at = 0;
  while (at < r.out.size()) {
    size_t end = r.out.find('\n', at);
    if (end > at) out.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The staging folders and part files among paths.
std::vector<std::string> staged_among(const std::vector<std::string> &paths) {
  std::vector<std::string> out;
  for (const std::string &p : paths)
    if (p.find(".corvella-stage-") != std::string::npos || p.find(".corvella-part-") != std::string::npos)
      out.push_back(p);
  return out;
}

class DecryptOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache) old_cache_ = cache, had_cache_ = true;
    setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
    home_.import_secret(Key::own);
    home_.import_public(Key::correspondent);
    // gpg behind a script that notes every run's arguments.
    gpg_ = tools_.file("gpg");
    zk::test::write_file(gpg_, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + tools_.file("runs") + "'\nexec '" +
                                   home_.program() + "' \"$@\"\n");
    ASSERT_EQ(chmod(gpg_.c_str(), 0755), 0);
    ASSERT_EQ(zelkorw_initialize(&h_, gpg_.c_str(), home_.path().c_str(), nullptr), 0);
    ASSERT_EQ(zelkorw_initialize_tar(h_, zk::test::kTar.c_str()), 0);
    ASSERT_NE(zelkorw_getMyFpr(h_), nullptr);
  }
  void TearDown() override {
    zk::test::close_engine(&h_, home_);
    if (had_cache_)
      setenv("XDG_CACHE_HOME", old_cache_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }

  // The gpg runs that decrypted since the last call (the recipient probe,
  // a list-only run, not counted).
  int decrypting_runs() {
    std::string runs = zk::test::file_exists(tools_.file("runs")) ? read_file(tools_.file("runs")) : "";
    unlink(tools_.file("runs").c_str());
    int n = 0;
    size_t at = 0;
    while (at < runs.size()) {
      size_t end = runs.find('\n', at);
      std::string line = runs.substr(at, end - at);
      if (line.find("--decrypt") != std::string::npos && line.find("--list-only") == std::string::npos) ++n;
      at = end + 1;
    }
    return n;
  }

  // plaintext encrypted to the own key (gpg's default compression, as the
  // program writes), stored under name, signed by signer when given.
  std::string to_own(const std::string &plaintext, const std::string &file, const std::string &name,
                     const std::string &signer = "") {
    std::string plain = work_.write("plain-" + file, plaintext);
    std::string out = in_.file(file);
    std::vector<std::string> args = {"--always-trust", "-r", keys_.own().fingerprint, "--set-filename", name,
                                     "-o",             out};
    if (!signer.empty()) args.insert(args.end(), {"-u", signer, "--sign"});
    args.insert(args.end(), {"--encrypt", plain});
    EXPECT_TRUE(home_.gpg(args).ok());
    return out;
  }
  std::string symmetric(const std::string &plaintext, const std::string &file, const std::string &pass) {
    std::string plain = work_.write("plain-" + file, plaintext);
    std::string out = in_.file(file);
    EXPECT_TRUE(home_.gpg({"--passphrase", pass, "--set-filename", file.substr(0, file.size() - 4), "-o", out,
                           "--symmetric", plain})
                    .ok());
    return out;
  }
  std::string tar_of(const std::map<std::string, std::string> &files) {
    TempDir src("zk-once-src-");
    std::vector<std::string> argv = {zk::test::kTar, "-cf", work_.file("t" + std::to_string(++made_)), "-C",
                                     src.path()};
    for (const auto &[name, content] : files) {
      if (size_t slash = name.find('/'); slash != std::string::npos) mkdir(src.file(name.substr(0, slash)).c_str(), 0755);
      src.write(name, content);
      argv.push_back(name);
    }
    EXPECT_TRUE(zk::test::run(argv).ok());
    return read_file(argv[2]);
  }

  HRESULT decrypt(const std::string &input, const char *dest, std::vector<Step> steps, ModalRun *out = nullptr) {
    ModalRun r = run_modal(
        [&] { return zelkorw_zgpdecrypt(h_, nullptr, input.c_str(), dest, nullptr, nullptr, 0, 1, kTable); },
        std::move(steps));
    if (out) *out = r;
    return r.hr;
  }
  HRESULT decrypt_only(const std::string &input, std::vector<Step> steps, ModalRun *out = nullptr) {
    ModalRun r = run_modal(
        [&] { return zelkorw_zgpdecryptonly(h_, nullptr, input.c_str(), nullptr, nullptr, nullptr, 1); },
        std::move(steps));
    if (out) *out = r;
    return r.hr;
  }

  // Nothing staged anywhere: beside the inputs, in the cache folder, at
  // the destination.
  void expect_nothing_staged() {
    EXPECT_EQ(staged_among(tree_of(in_.path())), std::vector<std::string>{});
    EXPECT_EQ(staged_among(tree_of(cache_.path())), std::vector<std::string>{});
    EXPECT_EQ(staged_among(tree_of(out_.path())), std::vector<std::string>{});
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  TempDir cache_{"zk-once-cache-"};
  TempDir tools_{"zk-once-tools-"};
  GnupgHome home_;
  std::string gpg_;
  zelkorw_handle *h_ = nullptr;
  TempDir in_{"zk-once-in-"};
  TempDir out_{"zk-once-out-"};
  TempDir work_{"zk-once-work-"};
  std::string old_cache_;
  bool had_cache_ = false;
  int made_ = 0;
};

// ---- one decryption ---------------------------------------------------------

TEST_F(DecryptOnceTest, EachFlowRunsOneDecryptingGpg) {
  const std::string text = "a text that compresses well\n" + std::string(200000, 'w');
  const std::string tar = tar_of({{"a.txt", "alpha\n"}, {"b.txt", "beta\n"}});
  const std::string own = keys_.own().fingerprint;
  struct Row {
    const char *what;
    std::function<HRESULT()> flow;
    std::function<void()> check;
  } rows[] = {
      {"a signed file saved as one",
       [&] {
         std::string in = to_own(text, "r.txt.gpg", "r.txt", own);
         return decrypt(in, nullptr, {zk::test::save_as_step(out_.file("r.txt")), zk::test::press_ok_when_done()});
       },
       [&] { EXPECT_EQ(read_file(out_.file("r.txt")), text); }},
      {"a tar unpacked into a folder",
       [&] {
         std::string in = to_own(tar, "t.tar.gpg", "t.tar", own);
         return decrypt(in, nullptr, {zk::test::choose_folder_step(out_.path()), zk::test::press_ok_when_done()});
       },
       [&] {
         EXPECT_EQ(read_file(out_.file("a.txt")), "alpha\n");
         EXPECT_EQ(read_file(out_.file("b.txt")), "beta\n");
       }},
      {"a tar unpacked into a given folder",
       [&] {
         std::string in = to_own(tar, "g.tar.gpg", "g.tar", own);
         ModalRun r;
         HRESULT hr = decrypt(in, out_.path().c_str(), {zk::test::press_ok_when_done()}, &r);
         EXPECT_NE(r.log.find("Decryption Completed"), std::string::npos) << r.log;
         return hr;
       },
       [&] { EXPECT_EQ(read_file(out_.file("b.txt")), "beta\n"); }},
      {"a tar decrypted only",
       [&] {
         std::string in = to_own(tar, "o.tar.gpg", "o.tar", own);
         return decrypt_only(in, {zk::test::save_as_step(out_.file("o.tar")), zk::test::press_ok_when_done()});
       },
       [&] { EXPECT_EQ(read_file(out_.file("o.tar")), tar); }},
      {"passphrase-encrypted",
       [&] {
         std::string in = symmetric(text, "s.txt.gpg", "pass-word");
         return decrypt(in, nullptr,
                        {zk::test::type_passphrase_step("pass-word"), zk::test::save_as_step(out_.file("s.txt")),
                         zk::test::press_ok_when_done()});
       },
       [&] { EXPECT_EQ(read_file(out_.file("s.txt")), text); }},
      {"For Your Eyes Only",
       [&] {
         std::string in = to_own("for your eyes\n", "f.gpg", "_CONSOLE", own);
         return decrypt(in, nullptr, {zk::test::viewer_step("for your eyes")});
       },
       [&] { EXPECT_EQ(tree_of(out_.path()), std::vector<std::string>{}); }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    decrypting_runs();
    MessageBoxes boxes;
    EXPECT_EQ(row.flow(), 0);
    EXPECT_EQ(decrypting_runs(), 1);
    row.check();
    expect_nothing_staged();
    zk::test::run({"sh", "-c", "rm -rf \"$0\"/* \"$0\"/.[!.]*", out_.path()});
  }
}

// While the save dialog is open the plaintext waits beside the input in a
// folder only the user can enter, as a file only the user can read.
TEST_F(DecryptOnceTest, PlaintextWaitsInAPrivateFolderBesideTheInput) {
  std::string in = to_own("waiting\n", "w.txt.gpg", "w.txt", keys_.own().fingerprint);
  std::vector<std::string> seen;
  mode_t folder_mode = 0, file_mode = 0;
  Step look = [&](zk::test::ModalWindow &w) {
    seen = staged_among(tree_of(in_.path()));
    struct stat st;
    if (seen.size() == 2 && stat(in_.file(seen[0]).c_str(), &st) == 0) folder_mode = st.st_mode & 07777;
    if (seen.size() == 2 && stat(in_.file(seen[1]).c_str(), &st) == 0) file_mode = st.st_mode & 07777;
    zk::test::escape_step()(w);
  };
  MessageBoxes boxes;
  EXPECT_EQ(decrypt(in, nullptr, {look}), 0);
  ASSERT_EQ(seen.size(), 2u) << "the staging folder and its file";
  EXPECT_EQ(folder_mode, 0700u);
  EXPECT_EQ(file_mode, 0600u);
  expect_nothing_staged();
  EXPECT_EQ(tree_of(out_.path()), std::vector<std::string>{});
}

// A plaintext that carries the tar magic but that bsdtar refuses (a
// header whose checksum is wrong) is saved as the one file it is, as
// when bsdtar's listing decided: only this case decrypts a second time.
TEST_F(DecryptOnceTest, ATarHeaderBsdtarRefusesIsSavedAsOneFile) {
  std::string fake(1024, 'x');
  fake.replace(257, 6, std::string("ustar\0", 6));
  std::string in = to_own(fake, "fake.tar.gpg", "fake.tar", keys_.own().fingerprint);
  decrypting_runs();
  MessageBoxes boxes;
  EXPECT_EQ(decrypt(in, nullptr, {zk::test::save_as_step(out_.file("fake.tar")), zk::test::press_ok_when_done()}), 0);
  EXPECT_EQ(read_file(out_.file("fake.tar")), fake);
  EXPECT_EQ(tree_of(out_.path()), std::vector<std::string>{"fake.tar"});
  EXPECT_EQ(decrypting_runs(), 2);
  expect_nothing_staged();
}

// ---- For Your Eyes Only touches no file -----------------------------------

// Watches folders for anything created, written or moved into them.
class FileWatch {
 public:
  FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileWatch() {
    if (fd_ >= 0) close(fd_);
  }
  void add(const std::string &folder) {
    int wd = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    if (wd >= 0) folders_[wd] = folder;
  }
  // What happened, one "folder/name" each.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    alignas(struct inotify_event) char buf[65536];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return out;
      for (char *p = buf; p < buf + n;) {
        auto *e = reinterpret_cast<struct inotify_event *>(p);
        out.push_back(folders_[e->wd] + "/" + (e->len ? e->name : ""));
        p += sizeof(struct inotify_event) + e->len;
      }
    }
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

TEST_F(DecryptOnceTest, ForYourEyesOnlyTouchesNoFile) {
  // A plaintext that fills several pipe loads.
  std::string secret = "eyes only\n";
  while (secret.size() < (3 << 20)) secret += std::string(63, 'e') + "\n";
  TempDir private_tmp("zk-once-tmp-");
  const char *old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  for (bool only : {false, true}) {
    SCOPED_TRACE(only ? "decrypt only" : "decrypt and unpack");
    std::string in = to_own(secret, only ? "e1.gpg" : "e2.gpg", "_CONSOLE", keys_.own().fingerprint);
    setenv("TMPDIR", private_tmp.path().c_str(), 1);
    // The working folder is a private one: the shared build folder sees the
    // other tests' files while they run beside this one.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    TempDir work("zk-once-cwd-");
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    FileWatch watch;
    for (const std::string &folder : {in_.path(), out_.path(), cache_.path(), private_tmp.path(), work.path(),
                                      std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root")})
      watch.add(folder);
    MessageBoxes boxes;
    HRESULT hr = only ? decrypt_only(in, {zk::test::viewer_step("eyes only")})
                      : decrypt(in, nullptr, {zk::test::viewer_step("eyes only")});
    if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(watch.events(), std::vector<std::string>{});
    EXPECT_EQ(decrypting_runs(), 1);
  }
  // The watch does see a decryption that stages its plaintext.
  std::string staged = to_own("on disk\n", "d.txt.gpg", "d.txt", keys_.own().fingerprint);
  FileWatch watch;
  watch.add(in_.path());
  MessageBoxes boxes;
  EXPECT_EQ(decrypt(staged, nullptr, {zk::test::escape_step()}), 0);
  EXPECT_FALSE(watch.events().empty());
}

// ---- nothing stays behind ---------------------------------------------------

// A damaged file, a wrong passphrase, a signature refused at the question
// and Cancel at the save dialog or the folder chooser: nothing at the
// destination, nothing in the staging area.
TEST_F(DecryptOnceTest, FailuresAndCancelsLeaveNothingStaged) {
  GnupgHome other;
  other.import_secret(Key::correspondent);
  other.import_public(Key::own);
  const std::string big = zk::test::random_bytes(2 << 20, 3);
  const std::string tar = tar_of({{"x.bin", big}});
  auto damaged = [&](const std::string &plaintext, const std::string &file) {
    std::string in = to_own(plaintext, file, "d", keys_.own().fingerprint);
    std::string data = read_file(in);
    data[data.size() - 100] ^= 0x20;
    zk::test::write_file(in, data);
    return in;
  };
  std::string by_other = in_.file("other.txt.gpg");
  ASSERT_TRUE(other.gpg({"--always-trust", "-r", keys_.own().fingerprint, "-u", keys_.correspondent().fingerprint,
                         "--sign", "--set-filename", "other.txt", "-o", by_other, "--encrypt",
                         work_.write("o.txt", big)})
                  .ok());
  other.kill_agent();
  struct Row {
    const char *what;
    std::string input;
    std::vector<Step> steps;  // empty: no window at all
    int answer;               // to the signature question
    HRESULT hr;
  } rows[] = {
      {"damaged single file", damaged(big, "d1.gpg"), {}, ZK_IDYES, ZK_E_DECRYPTION_FAILED},
      {"damaged tar", damaged(tar, "d2.tar.gpg"), {}, ZK_IDYES, ZK_E_DECRYPTION_FAILED},
      {"wrong passphrase", symmetric(big, "p.bin.gpg", "right"), {zk::test::type_passphrase_step("wrong")},
       ZK_IDOK, ZK_E_INVALID_PASSWORD},
      {"signature refused", by_other, {}, ZK_IDNO, ZK_E_CANCELLED},
      {"save dialog cancelled", by_other, {zk::test::escape_step()}, ZK_IDYES, 0},
      {"folder chooser cancelled", to_own(tar, "c.tar.gpg", "c.tar", keys_.own().fingerprint),
       {zk::test::escape_step()}, ZK_IDYES, ZK_E_CANCELLED},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    MessageBoxes boxes(row.answer);
    HRESULT hr = row.steps.empty() ? zk::test::without_window([&] {
      return zelkorw_zgpdecrypt(h_, nullptr, row.input.c_str(), nullptr, nullptr, nullptr, 0, 1, kTable);
    })
                                   : decrypt(row.input, nullptr, row.steps);
    EXPECT_EQ(hr, row.hr);
    expect_nothing_staged();
    EXPECT_EQ(tree_of(out_.path()), std::vector<std::string>{});
  }
}

// ---- another file system -----------------------------------------------------

// Destinations on small file systems of their own (root may mount them):
// one with room, reached by a copy; one too small, left as it was.
class OtherFileSystemTest : public DecryptOnceTest {
 protected:
  void SetUp() override {
    DecryptOnceTest::SetUp();
    if (HasFatalFailure()) return;
    if (mount("tmpfs", roomy_.path().c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
      GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
    mounted_.push_back(roomy_.path());
    ASSERT_EQ(mount("tmpfs", full_.path().c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0) << std::strerror(errno);
    mounted_.push_back(full_.path());
  }
  void TearDown() override {
    for (const std::string &m : mounted_) umount2(m.c_str(), MNT_DETACH);
    DecryptOnceTest::TearDown();
  }
  TempDir roomy_{"zk-once-roomy-"};
  TempDir full_{"zk-once-full-"};
  std::vector<std::string> mounted_;
};

TEST_F(OtherFileSystemTest, ACopyReachesItAndAFullOneStaysAsItWas) {
  const std::string text = zk::test::random_bytes(3 << 20, 7);
  const std::string tar = tar_of({{"sub/big.bin", text}, {"small.txt", "small\n"}});
  const std::string own = keys_.own().fingerprint;
  std::string single = to_own(text, "big.bin.gpg", "big.bin", own);
  std::string packed = to_own(tar, "pack.tar.gpg", "pack.tar", own);
  MessageBoxes boxes(ZK_IDYES);  // yes to "replace?"
  {
    SCOPED_TRACE("room enough");
    ModalRun r;
    EXPECT_EQ(decrypt(single, nullptr, {zk::test::save_as_step(roomy_.file("big.bin")), zk::test::press_ok_when_done()},
                      &r),
              0);
    EXPECT_NE(r.log.find("Decryption Completed"), std::string::npos) << r.log;
    EXPECT_EQ(read_file(roomy_.file("big.bin")), text);
    EXPECT_EQ(decrypt(packed, nullptr, {zk::test::choose_folder_step(roomy_.path()), zk::test::press_ok_when_done()},
                      &r),
              0);
    EXPECT_NE(r.log.find("Decryption Completed"), std::string::npos) << r.log;
    EXPECT_EQ(read_file(roomy_.file("sub/big.bin")), text);
    EXPECT_EQ(read_file(roomy_.file("small.txt")), "small\n");
    EXPECT_EQ(staged_among(tree_of(roomy_.path())), std::vector<std::string>{});
    expect_nothing_staged();
  }
  {
    SCOPED_TRACE("given as the destination: staged in the cache folder, then copied");
    TempDir given("zk-once-given-");
    ASSERT_EQ(mount("tmpfs", given.path().c_str(), "tmpfs", 0, "size=16m,mode=0700"), 0);
    mounted_.push_back(given.path());
    ModalRun r;
    EXPECT_EQ(decrypt(packed, given.path().c_str(), {zk::test::press_ok_when_done()}, &r), 0);
    EXPECT_EQ(read_file(given.file("small.txt")), "small\n");
    struct stat st;
    ASSERT_EQ(stat((cache_.path() + "/Corvella").c_str(), &st), 0) << "the staging area was the cache folder";
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    expect_nothing_staged();
  }
  {
    SCOPED_TRACE("full");
    zk::test::write_file(full_.file("big.bin"), "before\n");
    const std::vector<std::string> before = tree_of(full_.path());
    ModalRun r;
    EXPECT_EQ(decrypt(single, nullptr, {zk::test::save_as_step(full_.file("big.bin")), zk::test::press_ok_when_done()},
                      &r),
              ZK_E_DECRYPTION_FAILED);
    EXPECT_TRUE(zk::test::ends_with(r.log, "Decryption Failed\n")) << r.log;
    EXPECT_EQ(read_file(full_.file("big.bin")), "before\n");
    EXPECT_EQ(decrypt(packed, nullptr, {zk::test::choose_folder_step(full_.path()), zk::test::press_ok_when_done()},
                      &r),
              ZK_E_DECRYPTION_FAILED);
    EXPECT_TRUE(zk::test::ends_with(r.log, "Decryption Failed\n")) << r.log;
    EXPECT_EQ(tree_of(full_.path()), before);
    expect_nothing_staged();
  }
}

// The input's folder cannot be written (a read-only mount): the plaintext
// waits in the cache folder instead, and the flow goes on as ever.
TEST_F(OtherFileSystemTest, AnInputFolderThatCannotBeWrittenStagesInTheCacheFolder) {
  std::string single = to_own("read-only beside\n", "ro.txt.gpg", "ro.txt", keys_.own().fingerprint);
  ASSERT_EQ(mount(in_.path().c_str(), in_.path().c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  mounted_.insert(mounted_.begin(), in_.path());
  ASSERT_EQ(mount(nullptr, in_.path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  std::vector<std::string> seen;
  Step look = [&](zk::test::ModalWindow &w) {
    seen = staged_among(tree_of(cache_.path()));
    zk::test::save_as_step(out_.file("ro.txt"))(w);
  };
  MessageBoxes boxes;
  EXPECT_EQ(decrypt(single, nullptr, {look, zk::test::press_ok_when_done()}), 0);
  EXPECT_EQ(seen.size(), 2u) << "the staging folder and its file in the cache folder";
  EXPECT_EQ(read_file(out_.file("ro.txt")), "read-only beside\n");
  expect_nothing_staged();
}

// ---- the window while gpg runs -----------------------------------------------

// A decryption that takes a while has the progress window up while gpg
// runs, its bar following gpg through the input; the window closes by
// itself and the questions follow as ever.  Cancel and the close box end
// gpg (and bsdtar) and keep nothing.  The inputs are big text files
// encrypted with gpg's default compression, as the program writes them,
// made once for all the tests here.
class DecryptOnceWindowTest : public DecryptOnceTest {
 protected:
  static constexpr char kPass[] = "long-run";

  // Made on first use (ctest runs each test in a process of its own, and
  // a skipped test needs none).
  static void make_inputs() {
    if (big_) return;
    big_ = new TempDir("zk-once-big-");
    maker_ = new GnupgHome();
    // Big enough that gpg takes more than a second anywhere.
    const char *mb = std::getenv("ZK_DECRYPT_WINDOW_MB");
    const size_t size = (mb && std::atoi(mb) > 0 ? static_cast<size_t>(std::atoi(mb)) : 192) << 20;
    std::string text(size, ' ');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < size; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      text[i] = static_cast<char>('a' + x % 26);
    }
    for (size_t i = 70; i < size; i += 71) text[i] = '\n';
    const std::string plain = big_->write("big.txt", text);
    text.clear();
    text.shrink_to_fit();
    ASSERT_TRUE(maker_->gpg({"--passphrase", kPass, "-o", big_->file("big.txt.gpg"), "--symmetric", plain}).ok());
    std::string pipe = zk::test::kTar + " -cf - -C " + big_->path() + " big.txt | " + maker_->program() +
                       " --homedir " + maker_->path() + " --batch --pinentry-mode loopback --passphrase " + kPass +
                       " --set-filename big.tar -o " + big_->file("big.tar.gpg") + " --symmetric";
    ASSERT_TRUE(zk::test::run({"sh", "-c", pipe}).ok());
  }
  static void TearDownTestSuite() {
    if (maker_) maker_->kill_agent();
    delete maker_;
    delete big_;
    maker_ = nullptr;
    big_ = nullptr;
  }

  static std::string big(const std::string &name) {
    make_inputs();
    return big_->file(name);
  }

  void expect_nothing_left() {
    expect_nothing_staged();
    EXPECT_EQ(staged_among(tree_of(big_->path())), std::vector<std::string>{});
    EXPECT_EQ(tree_of(out_.path()), std::vector<std::string>{});
    EXPECT_FALSE(zk::test::child_running("gpg")) << "no gpg of the flow runs on";
    EXPECT_FALSE(zk::test::child_running("bsdtar")) << "no bsdtar of the flow runs on";
  }

  static inline TempDir *big_ = nullptr;
  static inline GnupgHome *maker_ = nullptr;
};

// What bar 1001 of the decryption's window showed, looked at as often as
// the driver polls, and once the window had closed itself.
struct RunSeen {
  bool between = false;    // a value strictly between 0 and 100%
  bool time_left = false;  // the time left in its text
  int end_maximum = -1, end_value = -1;
  std::string end_text;
  std::string log;
};

// Watches the window of the run until it closes by itself; with shot, a
// picture of it is saved at about half way.
Step watching_run(RunSeen &seen, const std::string &shot = "") {
  return [&seen, shot](zk::test::ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog113") << w.describe();
    auto *bar = w.find<QProgressBar>("bar1001");
    ASSERT_NE(bar, nullptr);
    bool saved = shot.empty();
    ASSERT_TRUE(w.wait_for([&] {
      if (!w.shown()) return true;
      if (bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum()) seen.between = true;
      if (bar->text().contains(u':')) seen.time_left = true;
      if (!saved && bar->value() >= 450 && bar->text().contains(u':')) {
        saved = true;
        EXPECT_TRUE(w.dialog()->grab().save(QString::fromStdString(shot), "PNG")) << shot;
        std::printf("saved %s at %d per mille\n", shot.c_str(), bar->value());
      }
      return false;
    }));
    seen.end_maximum = bar->maximum();
    seen.end_value = bar->value();
    seen.end_text = bar->text().toStdString();
    seen.log = w.log();
  };
}

TEST_F(DecryptOnceWindowTest, BarReachesAHundredPerCentWhileGpgDecrypts) {
  struct Row {
    const char *what;
    bool unpack;  // the tar through bsdtar into out_, else one file saved
  } rows[] = {
      {"one file, then the save dialog", false},
      {"a tar unpacked by bsdtar as gpg decrypts", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    RunSeen seen;
    MessageBoxes boxes;
    const std::string output = out_.file("big.txt");
    ModalRun r;
    const Step run_window = watching_run(seen);
    const HRESULT hr =
        row.unpack ? decrypt(big("big.tar.gpg"), out_.path().c_str(),
                             {zk::test::type_passphrase_step(kPass), run_window, zk::test::press_ok_when_done()}, &r)
                   : decrypt_only(big("big.txt.gpg"),
                                  {zk::test::type_passphrase_step(kPass), run_window, zk::test::save_as_step(output),
                                   zk::test::press_ok_when_done()},
                                  &r);
    ASSERT_EQ(hr, 0);
    EXPECT_TRUE(seen.between) << "the bar never showed a value on its way";
    EXPECT_EQ(seen.end_maximum, 1000);
    EXPECT_EQ(seen.end_value, 1000);
    EXPECT_EQ(seen.end_text, "100%");
    EXPECT_NE(seen.log.find("gpg: "), std::string::npos) << "gpg's diagnostics are shown as they come";
    EXPECT_NE(r.log.find("Decryption Completed"), std::string::npos) << r.log;
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(zk::test::run({"cmp", big("big.txt"), output}).ok()) << "the output is the plaintext";
    EXPECT_EQ(decrypting_runs(), 1) << "the window watches the one decryption";
    EXPECT_EQ(staged_among(tree_of(big_->path())), std::vector<std::string>{});
    unlink(output.c_str());
  }
}

TEST_F(DecryptOnceWindowTest, CancelAndTheCloseBoxEndGpgAndKeepNothing) {
  enum class Stop { cancel, escape, close_box };
  struct Row {
    const char *what;
    bool unpack;  // the tar through bsdtar into out_, else one file
    Stop how;
    HRESULT hr;
  } rows[] = {
      {"Cancel, one file", false, Stop::cancel, ZK_E_DECRYPTION_FAILED},
      {"Escape, one file", false, Stop::escape, ZK_E_DECRYPTION_FAILED},
      {"the close box, one file", false, Stop::close_box, ZK_E_CANCELLED},
      {"Cancel while bsdtar unpacks", true, Stop::cancel, ZK_E_DECRYPTION_FAILED},
      {"the close box while bsdtar unpacks", true, Stop::close_box, ZK_E_CANCELLED},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string log;
    Step stop = [&](zk::test::ModalWindow &w) {
      ASSERT_EQ(w.name(), "dialog113") << w.describe();
      auto *bar = w.find<QProgressBar>("bar1001");
      ASSERT_NE(bar, nullptr);
      // Under way: the bar has a value, gpg still runs.
      ASSERT_TRUE(w.wait_for([&] { return !w.shown() || (bar->maximum() > 0 && bar->value() > 0); }));
      ASSERT_TRUE(w.shown()) << "gpg finished before it could be stopped";
      ASSERT_LT(bar->value(), 1000);
      ASSERT_TRUE(w.enabled("cancel"));
      if (row.how == Stop::close_box) {
        w.close_box();
        return;
      }
      if (row.how == Stop::escape)
        w.key(Qt::Key_Escape);
      else
        w.press("cancel");
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      log = w.log();
      w.press("ok");
    };
    MessageBoxes boxes;
    const HRESULT hr = row.unpack ? decrypt(big("big.tar.gpg"), out_.path().c_str(),
                                            {zk::test::type_passphrase_step(kPass), stop})
                                  : decrypt_only(big("big.txt.gpg"), {zk::test::type_passphrase_step(kPass), stop});
    EXPECT_EQ(hr, row.hr);
    if (row.how != Stop::close_box) {
      EXPECT_TRUE(zk::test::ends_with(log, "Decryption Failed\n")) << log;
    }
    EXPECT_EQ(boxes.count(), 0u) << "the window told it; no message follows";
    expect_nothing_left();
    EXPECT_EQ(decrypting_runs(), 1);
  }
}

// Pictures of the progress window at about half way through a real
// decryption and a real encryption of the big file, saved into
// $ZK_PROGRESS_SCREENSHOT_DIR (scripts/screenshot-progress.sh runs it
// under Xvfb with a bigger file, so that the time left shows).
TEST_F(DecryptOnceWindowTest, Screenshot) {
  const char *dir = std::getenv("ZK_PROGRESS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "set ZK_PROGRESS_SCREENSHOT_DIR to a folder";
  // "-ja" for the pictures of a Japanese run, say.
  const char *suffix_env = std::getenv("ZK_PROGRESS_SCREENSHOT_SUFFIX");
  const std::string suffix = suffix_env ? suffix_env : "";
  RunSeen seen;
  MessageBoxes boxes;
  const std::string shot = std::string(dir) + "/progress-decrypting" + suffix + ".png";
  EXPECT_EQ(decrypt_only(big("big.txt.gpg"),
                         {zk::test::type_passphrase_step(kPass), watching_run(seen, shot),
                          zk::test::save_as_step(out_.file("big.txt")), zk::test::press_ok_when_done()}),
            0);
  EXPECT_TRUE(zk::test::file_exists(shot)) << "the decryption ended before half way showed its time left";

  const std::string encrypted = out_.file("again.gpg");
  const std::string enc_shot = std::string(dir) + "/progress-encrypting" + suffix + ".png";
  ModalRun r = run_modal(
      [&] {
        return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, big("big.txt").c_str(), encrypted.c_str(), nullptr,
                               kPass, 0, 0);
      },
      {[&](zk::test::ModalWindow &w) {
        auto *bar = w.find<QProgressBar>("bar1001");
        ASSERT_NE(bar, nullptr);
        bool saved = false;
        ASSERT_TRUE(w.wait_for([&] {
          if (!saved && bar->value() >= 450 && bar->text().contains(u':')) {
            saved = true;
            EXPECT_TRUE(w.dialog()->grab().save(QString::fromStdString(enc_shot), "PNG")) << enc_shot;
            std::printf("saved %s at %d per mille\n", enc_shot.c_str(), bar->value());
          }
          return w.done();
        }));
        w.press("ok");
      }});
  EXPECT_EQ(r.hr, 0);
  EXPECT_TRUE(zk::test::file_exists(enc_shot));
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
