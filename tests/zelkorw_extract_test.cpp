// Extraction stays inside the chosen folder: zelkorw_untar,
// zelkorw_decrypttar and zelkorw_7zdecrypt on real bsdtar, gpg and 7-Zip.
// A link from an archive is kept only when, resolved name by name through
// the extracted tree and what the folder already holds, it stays inside
// the folder; no device node, FIFO or socket, no set-user-ID, set-group-ID
// or sticky bit and no owner of the archive's reaches the folder, also
// when root extracts.  The archives are described as mtree text and built
// by bsdtar, so that devices and foreign owners need no root to build.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::read_file;
using zk::test::TempDir;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;

const std::string kLinkLine = "Skipped a link that points outside the folder: ";
const std::string kSpecialLine = "Skipped a device, FIFO or socket: ";
const std::string kOutside = "the file outside the folder\n";

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- what the folder holds ------------------------------------------------

std::string real_path(const std::string &path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Every entry below root (links not followed) and its lstat record.
void walk(const std::string &root, const std::string &rel, std::map<std::string, struct stat> &out) {
  DIR *d = ::opendir((rel.empty() ? root : root + "/" + rel).c_str());
  if (!d) return;
  while (struct dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (::lstat((root + "/" + path).c_str(), &st) != 0) continue;
    out[path] = st;
    if (S_ISDIR(st.st_mode)) walk(root, path, out);
  }
  ::closedir(d);
}

std::map<std::string, struct stat> entries_of(const std::string &root) {
  std::map<std::string, struct stat> out;
  walk(root, "", out);
  return out;
}

// What must never be found in a folder an archive was extracted into: a
// device node, FIFO or socket, a set-ID or sticky bit, an owner or group
// other than the running user's, a link that leads outside the folder,
// a staging folder left behind.  The entries named in mine (the user's
// own, there before) are not judged.
std::vector<std::string> faults_of(const std::string &root, const std::set<std::string> &mine = {}) {
  std::vector<std::string> faults;
  const std::string inside = real_path(root) + "/";
  for (const auto &[path, st] : entries_of(root)) {
    if (mine.count(path)) continue;
    const mode_t m = st.st_mode;
    if (S_ISCHR(m) || S_ISBLK(m) || S_ISFIFO(m) || S_ISSOCK(m)) faults.push_back("special file " + path);
    if (!S_ISLNK(m) && (m & 07000)) {
      char mode[16];
      std::snprintf(mode, sizeof mode, "%o", unsigned(m & 07777));
      faults.push_back("mode " + std::string(mode) + " on " + path);
    }
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      faults.push_back("owner " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " of " + path);
    if (S_ISLNK(m)) {
      // A dangling link leads nowhere; one that resolves must stay inside.
      std::string target = real_path(root + "/" + path);
      if (!target.empty() && (target + "/").rfind(inside, 0) != 0) faults.push_back("link " + path + " leads to " + target);
    }
    if (path.find(".corvella-stage-") != std::string::npos) faults.push_back("left behind " + path);
  }
  return faults;
}

std::string link_target(const std::string &path) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("(no link)") : std::string(buf, size_t(n));
}

bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---- fixture --------------------------------------------------------------

enum class Member { untar, decrypttar };
constexpr Member kTarMembers[] = {Member::untar, Member::decrypttar};
const char *name_of(Member m) { return m == Member::untar ? "zelkorw_untar" : "zelkorw_decrypttar"; }

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FixtureKeys::get();
    home_.import_secret(Key::own);
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
    box_.write("outside.txt", kOutside);
    payload_ = box_.write("payload", "payload\n");
  }
  void TearDown() override {
    close_engine(&h_, home_);
    EXPECT_EQ(read_file(box_.file("outside.txt")), kOutside);
  }

  // A fresh, empty destination folder inside the box, beside outside.txt.
  std::string fresh_dest() {
    std::string dest = box_.file("dest" + std::to_string(++dests_));
    EXPECT_EQ(::mkdir(dest.c_str(), 0755), 0);
    return dest;
  }

  // bsdtar builds name (in the box) from mtree lines; "$P" in a line
  // stands for the payload file.
  std::string make_archive(const std::string &name, const std::vector<std::string> &lines,
                           const std::string &format = "") {
    std::string mtree = "#mtree\n";
    for (std::string line : lines) {
      for (size_t at; (at = line.find("$P")) != std::string::npos;) line.replace(at, 2, payload_);
      mtree += line + "\n";
    }
    const std::string mtree_file = box_.write(name + ".mtree", mtree);
    const std::string archive = box_.file(name);
    std::vector<std::string> argv = {kTar, "-cf", archive};
    if (!format.empty()) argv.insert(argv.begin() + 1, {"--format", format});
    argv.push_back("@" + mtree_file);
    auto r = zk::test::run(argv);
    EXPECT_TRUE(r.ok()) << r.describe();
    return archive;
  }

  // Extracts archive into dest through member, with the usual window
  // step; the window's text.
  std::string extract(Member m, const std::string &archive, const std::string &dest, int overwrite = 1) {
    zk::test::ModalRun run;
    if (m == Member::untar) {
      run = zk::test::run_modal(
          [&] { return zelkorw_untar(h_, nullptr, archive.c_str(), dest.c_str(), 0, overwrite); });
    } else {
      const std::string enc = archive + ".gpg";
      if (!exists(enc)) {
        auto r = home_.gpg({"--yes", "--always-trust", "-o", enc, "-e", "-r", FixtureKeys::get().own().fingerprint,
                            archive});
        EXPECT_TRUE(r.ok()) << r.describe();
      }
      run = zk::test::run_modal([&] {
        return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest.c_str(), overwrite);
      });
      EXPECT_TRUE(run.log.size() >= 21 && run.log.compare(run.log.size() - 21, 21, "Decryption Completed\n") == 0)
          << run.log;
    }
    EXPECT_EQ(run.hr, 0);
    EXPECT_FALSE(contains(run.log, "Nothing was written")) << run.log;
    return run.log;
  }

  zk::test::MessageBoxes boxes_;
  GnupgHome home_;
  TempDir box_{"zk-ex-"};
  std::string payload_;
  zelkorw_handle *h_ = nullptr;
  int dests_ = 0;
};

// ---- links ----------------------------------------------------------------

// The fault that was measured: a link to "." and a link through it and up
// ("s/../outside.txt") left a link in the folder that pointed at a file
// beside it; read as text from the link's place the target looked inside.
TEST_F(ExtractTest, LinkThroughADotLinkAndUpNoLongerPointsOutside) {
  const std::string archive = make_archive("chain.tar", {"./s type=link link=.", "./u type=link link=s/../outside.txt"});
  for (Member m : kTarMembers) {
    SCOPED_TRACE(name_of(m));
    const std::string dest = fresh_dest();
    const std::string log = extract(m, archive, dest);
    EXPECT_FALSE(exists(dest + "/u")) << "u -> " << link_target(dest + "/u");
    EXPECT_TRUE(contains(log, kLinkLine + "u\n")) << log;
    EXPECT_EQ(link_target(dest + "/s"), ".");
    EXPECT_EQ(faults_of(dest), std::vector<std::string>{});
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

struct LinkCase {
  const char *what;
  std::vector<std::string> entries;          // mtree lines
  std::map<std::string, std::string> kept;   // link: its target, as the archive holds it
  std::vector<std::string> dropped;          // links that must not arrive
  int overwrite = 1;
  // What the folder holds before, as (path, link target) pairs made with
  // symlink; "$BOX" stands for the folder the destination lies in, "/"
  // at the end of a path makes a folder instead.
  std::vector<std::pair<std::string, std::string>> before = {};
};

TEST_F(ExtractTest, LinksAreKeptOnlyWhenTheyResolveInsideTheFolder) {
  const LinkCase cases[] = {
      {"a chain through two links",
       {"./s type=link link=.", "./t type=link link=s", "./u type=link link=t/../outside.txt"},
       {{"s", "."}, {"t", "s"}},
       {"u"}},
      {"a link into a folder, then up past the folder",
       {"./sub type=dir", "./sub/p type=link link=..", "./sub/q type=link link=p/../../outside.txt"},
       {{"sub/p", ".."}},
       {"sub/q"}},
      {"a staged folder's link through another staged folder's link",
       {"./a type=dir", "./b type=dir", "./b/up type=link link=..", "./a/u type=link link=../b/up/../outside.txt"},
       {{"b/up", ".."}},
       {"a/u"}},
      {"a link into a deeper folder, then up: still inside",
       {"./sub type=dir", "./sub/deep type=dir", "./x.txt type=file contents=$P", "./d type=link link=sub/deep",
        "./w type=link link=d/../../x.txt"},
       {{"d", "sub/deep"}, {"w", "d/../../x.txt"}},
       {}},
      {"plain links inside",
       {"./a.txt type=file contents=$P", "./l type=link link=a.txt", "./sub type=dir",
        "./sub/l2 type=link link=../a.txt", "./sub/l3 type=link link=./../sub/../a.txt",
        "./dangling type=link link=not/there"},
       {{"l", "a.txt"}, {"sub/l2", "../a.txt"}, {"sub/l3", "./../sub/../a.txt"}, {"dangling", "not/there"}},
       {}},
      {"in a folder the archive closes to its owner",
       {"./closed type=dir mode=0300", "./closed/u type=link link=../../outside.txt",
        "./closed/l type=link link=../x.txt", "./x.txt type=file contents=$P"},
       {{"closed/l", "../x.txt"}},
       {"closed/u"}},
      {"absolute targets", {"./abs type=link link=/etc/passwd", "./abs2 type=link link=/"}, {}, {"abs", "abs2"}},
      {"up after a name that leads nowhere",
       {"./a.txt type=file contents=$P", "./u type=link link=nothere/../a.txt"},
       {},
       {"u"}},
      {"through the folder's own link to outside",
       {"./u type=link link=mine/outside.txt"},
       {},
       {"u"},
       1,
       {{"mine", "$BOX"}}},
      {"a staged link in a folder merged with the folder's own",
       {"./sub type=dir", "./sub/p type=link link=..", "./u type=link link=sub/p/../outside.txt"},
       {{"sub/p", ".."}},
       {"u"},
       1,
       {{"sub/", ""}}},
      {"overwrite off: the folder's own link of that name stays and is followed",
       {"./s type=link link=.", "./u type=link link=s/outside.txt"},
       {},
       {"u"},
       0,
       {{"s", "$BOX"}}},
      {"overwrite on: the archive's link of that name replaces it",
       {"./s type=link link=.", "./u type=link link=s/outside.txt"},
       {{"s", "."}, {"u", "s/outside.txt"}},
       {},
       1,
       {{"s", "$BOX"}}},
  };
  int n = 0;
  for (const LinkCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = make_archive("links" + std::to_string(++n) + ".tar", c.entries);
    for (Member m : kTarMembers) {
      SCOPED_TRACE(name_of(m));
      const std::string dest = fresh_dest();
      std::set<std::string> mine;
      for (auto [path, target] : c.before) {
        if (path.back() == '/') {
          path.pop_back();
          ASSERT_EQ(::mkdir((dest + "/" + path).c_str(), 0755), 0);
          continue;
        }
        if (target == "$BOX") target = box_.path();
        ASSERT_EQ(::symlink(target.c_str(), (dest + "/" + path).c_str()), 0);
        mine.insert(path);
      }
      const std::string log = extract(m, archive, dest, c.overwrite);
      for (const auto &[path, target] : c.kept) EXPECT_EQ(link_target(dest + "/" + path), target) << path;
      for (const std::string &path : c.dropped) {
        EXPECT_FALSE(exists(dest + "/" + path)) << path << " -> " << link_target(dest + "/" + path);
        EXPECT_TRUE(contains(log, kLinkLine + path + "\n")) << log;
      }
      std::set<std::string> still_mine;
      for (const std::string &path : mine) {
        if (c.overwrite && c.kept.count(path)) continue;  // replaced by the archive's link
        EXPECT_EQ(link_target(dest + "/" + path), box_.path()) << "the user's own link " << path << " stays";
        still_mine.insert(path);
      }
      EXPECT_EQ(faults_of(dest, still_mine), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

// ---- special files, set-ID bits and owners --------------------------------

// Skips unless this process may make device nodes (root, with the right
// to do so in this container); the reason goes into the skip message.
std::string why_no_devices(const std::string &folder) {
  if (::geteuid() != 0)
    return "not run as root: bsdtar restores device nodes, owners and set-ID bits only for root "
           "(as another user it fails on them and nothing is written)";
  const std::string probe = folder + "/probe-device";
  if (::mknod(probe.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
    return std::string("this machine forbids root to make device nodes: ") + std::strerror(errno);
  ::unlink(probe.c_str());
  return "";
}

// The fault that was measured: as root a tar's character device, FIFO,
// mode 4755 and uid 12345 entries all landed in the destination.  Here at
// the top of the folder, in a folder moved whole, and in a folder merged
// with one the destination already holds.
TEST_F(ExtractTest, RootExtractionNoLongerLandsDevicesSetIdBitsOrForeignOwners) {
  if (std::string why = why_no_devices(box_.path()); !why.empty()) GTEST_SKIP() << why;
  const std::string archive = make_archive(
      "special.tar",
      {"./cdev type=char mode=0644 uid=12345 gid=12345 device=native,1,3",
       "./bdev type=block mode=0600 device=native,7,200", "./fifo type=fifo mode=0644 uid=12345",
       "./suid type=file mode=4755 uid=12345 gid=12345 contents=$P", "./sgid type=file mode=2755 gid=12345 contents=$P",
       "./both type=file mode=6711 contents=$P", "./plain type=file mode=0640 uid=12345 gid=12345 contents=$P",
       "./link type=link link=plain uid=12345 gid=12345", "./sticky type=dir mode=1777 uid=12345",
       "./sticky/inner type=file mode=4700 uid=12345 contents=$P", "./sticky/fifo type=fifo",
       "./sticky/cdev type=char device=native,1,3", "./merged type=dir mode=2775 uid=12345",
       "./merged/fifo type=fifo uid=12345", "./merged/suid type=file mode=4755 uid=12345 contents=$P"});
  // The archive holds what it should (the built archive is the fixture).
  auto listing = zk::test::run({kTar, "-tvf", archive});
  ASSERT_TRUE(listing.ok()) << listing.describe();
  ASSERT_TRUE(contains(listing.out, "crw-r--r--  0 12345  12345")) << listing.out;
  ASSERT_TRUE(contains(listing.out, "-rwsr-xr-x  0 12345  12345")) << listing.out;

  for (Member m : kTarMembers) {
    SCOPED_TRACE(name_of(m));
    const std::string dest = fresh_dest();
    ASSERT_EQ(::mkdir((dest + "/merged").c_str(), 0755), 0);
    const std::string log = extract(m, archive, dest);
    EXPECT_EQ(faults_of(dest), std::vector<std::string>{});
    for (const char *special : {"cdev", "bdev", "fifo", "sticky/fifo", "sticky/cdev", "merged/fifo"}) {
      EXPECT_FALSE(exists(dest + "/" + special)) << special;
      EXPECT_TRUE(contains(log, kSpecialLine + special + "\n")) << log;
    }
    const std::map<std::string, mode_t> modes = {{"suid", 0755},         {"sgid", 0755},       {"both", 0711},
                                                 {"plain", 0640},        {"sticky", 0777},     {"sticky/inner", 0700},
                                                 {"merged/suid", 0755},  {"merged", 0755}};
    for (const auto &[path, mode] : modes) EXPECT_EQ(mode_of(dest + "/" + path), mode) << path;
    for (const char *file : {"suid", "sgid", "both", "plain", "sticky/inner", "merged/suid"})
      EXPECT_EQ(read_file(dest + "/" + file), "payload\n") << file;
    EXPECT_EQ(link_target(dest + "/link"), "plain");
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

// As root bsdtar also restores a file's capabilities from a pax archive
// (a file that gives cap_setuid to whoever runs it, as set-user-ID root
// would); they never reach the folder.
TEST_F(ExtractTest, RootExtractionDropsFileCapabilities) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run as root: only root restores file capabilities";
  TempDir tree("zk-ex-cap-");
  const std::string file = tree.write("tool", "#!/bin/sh\n");
  // struct vfs_cap_data, revision 2, effective, cap_setuid permitted.
  const uint32_t cap[5] = {0x02000001u, 1u << 7, 0, 0, 0};
  if (::setxattr(file.c_str(), "security.capability", cap, sizeof cap, 0) != 0)
    GTEST_SKIP() << "this machine does not let root set file capabilities: " << std::strerror(errno);
  const std::string archive = box_.file("cap.tar");
  auto r = zk::test::run({kTar, "--format", "pax", "--xattrs", "-cf", archive, "-C", tree.path(), "tool"});
  ASSERT_TRUE(r.ok()) << r.describe();
  {
    // bsdtar on its own puts the capability in place.
    TempDir plain("zk-ex-cap-plain-");
    zk::test::RunOptions there;
    there.workdir = plain.path();
    ASSERT_TRUE(zk::test::run({kTar, "-xf", archive}, there).ok());
    ASSERT_GT(::lgetxattr(plain.file("tool").c_str(), "security.capability", nullptr, 0), 0)
        << "the archive does not carry the capability";
  }
  for (Member m : kTarMembers) {
    SCOPED_TRACE(name_of(m));
    const std::string dest = fresh_dest();
    extract(m, archive, dest);
    EXPECT_EQ(read_file(dest + "/tool"), "#!/bin/sh\n");
    EXPECT_LT(::lgetxattr((dest + "/tool").c_str(), "security.capability", nullptr, 0), 0);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(faults_of(dest), std::vector<std::string>{});
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

// A cpio archive can hold a socket, a FIFO and a device; none of them
// arrives (bsdtar itself writes a socket as an empty file).
TEST_F(ExtractTest, NoSocketFifoOrDeviceFromACpioArchive) {
  if (std::string why = why_no_devices(box_.path()); !why.empty()) GTEST_SKIP() << why;
  TempDir tree("zk-ex-sock-");
  const std::string sock = tree.file("sock");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);
  ASSERT_EQ(::mkfifo(tree.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mknod(tree.file("cdev").c_str(), S_IFCHR | 0644, ::makedev(1, 3)), 0);
  tree.write("plain", "plain\n");
  const std::string archive = box_.file("special.cpio");
  auto r = zk::test::run({kTar, "--format", "newc", "-cf", archive, "-C", tree.path(), "sock", "fifo", "cdev", "plain"});
  ASSERT_TRUE(r.ok()) << r.describe();
  auto listing = zk::test::run({kTar, "-tvf", archive});
  ASSERT_TRUE(contains(listing.out, "srwx")) << "the archive holds the socket: " << listing.out;
  for (Member m : kTarMembers) {
    SCOPED_TRACE(name_of(m));
    const std::string dest = fresh_dest();
    const std::string log = extract(m, archive, dest);
    EXPECT_EQ(faults_of(dest), std::vector<std::string>{});
    EXPECT_FALSE(exists(dest + "/fifo"));
    EXPECT_FALSE(exists(dest + "/cdev"));
    EXPECT_TRUE(contains(log, kSpecialLine + "fifo\n")) << log;
    EXPECT_TRUE(contains(log, kSpecialLine + "cdev\n")) << log;
    EXPECT_EQ(read_file(dest + "/plain"), "plain\n");
  }
}

// What 7-Zip extracts goes through the same staging folder: set-ID and
// sticky bits of the files it stored never reach the folder, and a link
// inside is kept.  (7-Zip 16.02 drops these bits itself; the staging
// folder holds every 7-Zip to it.)
TEST_F(ExtractTest, SevenZipExtractionKeepsNoSetIdBitsOrForeignOwners) {
  TempDir tree("zk-ex-7z-");
  struct Item {
    const char *path;
    mode_t mode;
  } items[] = {{"suid", 04755}, {"sgid", 02755}, {"sticky/inner", 04700}};
  ASSERT_EQ(::mkdir(tree.file("sticky").c_str(), 0755), 0);
  for (const Item &i : items) {
    tree.write(i.path, std::string(i.path) + "\n");
    ASSERT_EQ(::chmod(tree.file(i.path).c_str(), i.mode), 0);
  }
  ASSERT_EQ(::chmod(tree.file("sticky").c_str(), 01777), 0);
  ASSERT_EQ(::symlink("suid", tree.file("link").c_str()), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(tree.file("suid").c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(tree.file("suid").c_str(), 04755), 0);
  }
  const std::string archive = box_.file("setid.7z");
  zk::test::RunOptions in_tree;
  in_tree.workdir = tree.path();
  auto r = zk::test::run({kSevenZip, "a", "-snl", "-psecret", archive, "suid", "sgid", "sticky", "link"}, in_tree);
  ASSERT_TRUE(r.ok()) << r.describe();
  auto listing = zk::test::run({kSevenZip, "l", "-slt", "-psecret", archive});
  ASSERT_TRUE(contains(listing.out, "-rwsr-xr-x")) << "the archive holds the set-user-ID file: " << listing.out;

  for (int overwrite : {1, 0}) {
    SCOPED_TRACE(overwrite);
    const std::string dest = fresh_dest();
    auto run = zk::test::run_modal(
        [&] { return zelkorw_7zdecrypt(h_, nullptr, "secret", archive.c_str(), dest.c_str(), overwrite); });
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(run.log, "Decryption Completed\n");
    EXPECT_EQ(faults_of(dest), std::vector<std::string>{});
    for (const Item &i : items) EXPECT_EQ(read_file(dest + "/" + i.path), std::string(i.path) + "\n") << i.path;
    EXPECT_EQ(link_target(dest + "/link"), "suid");
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
