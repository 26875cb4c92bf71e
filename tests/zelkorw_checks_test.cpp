// The checks made before any child starts, on real files: outputs that
// would destroy an input (same path, other spellings, hard and symbolic
// links, inside a selected folder), outputs that are folders, dangling
// links or another user's links in a shared folder, names too long for
// the system, inputs that are FIFOs, devices, sockets or folders, the
// non-blocking open of a regular input, and secrets holding line breaks.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/trace_boxes.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::read_file;
using zk::test::TempDir;

// A stringlist owned for one test.
struct List {
  // Nodes are added in the order of items. An empty vector still gives a list that was created,
  // just without nodes, so a case with no inputs hands the check a real list and not a null one.
  explicit List(const std::vector<std::string> &items) {
    stringlist_create(&list);
    for (const std::string &s : items) stringlist_add_node(list, s.c_str());
  }
  ~List() { stringlist_release(&list); }
  // A copy would hold the same stringlist pointer, and both destructors would then release it.
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  stringlist *list = nullptr;
};

// The refusal line of a check, "" when the operation may start.
template <typename Check>
std::string refusal(Check check) {
  // Must start as null: a check handed a line that is already set answers ZK_E_INVALIDARG, as
  // RefuseALineThatIsAlreadySet shows.
  char *line = nullptr;
  // A refusal is not a failed call. hr is 0 whether the operation may start or not, and the line
  // alone tells the two apart.
  HRESULT hr = check(&line);
  EXPECT_EQ(hr, 0);
  std::string text = line ? line : "";
  // The result maps a null line to "", so a line that is set but empty would read as permission.
  // That case has to be caught here, while the pointer is still known.
  if (line) {
    EXPECT_FALSE(text.empty()) << "a line is never empty";
  }
  // The text was copied above because the line is released here. The call is also reached with
  // null, when nothing was refused.
  util_free(line);
  return text;
}

std::string check_output(const std::string &output, const std::vector<std::string> &inputs) {
  List list(inputs);
  // The lambda runs inside refusal, so the references to output and list stay valid for the whole
  // call and the list is released after the check is done.
  return refusal([&](char **line) { return zelkorw_check_output_file(output.c_str(), list.list, line); });
}

// Without inputs the check still gets a created, empty list. The test of the destination link
// relies on this default.
std::string check_folder(const std::string &outdir, const std::vector<std::string> &inputs = {}) {
  List list(inputs);
  return refusal([&](char **line) { return zelkorw_check_output_folder(outdir.c_str(), list.list, line); });
}

std::string check_input(const std::string &path) {
  return refusal([&](char **line) { return zelkorw_check_input_file(path.c_str(), line); });
}

// Asserts what a refusal line looks like: the wording, the path as given,
// one line ending in LF.
void expect_refused(const std::string &line, const std::string &wording, const std::string &path,
                    const std::string &what) {
  // An EXPECT, so that a wrong wording still lets the path and the line ending be reported for the
  // same case.
  EXPECT_NE(line.find(wording), std::string::npos) << what << ": got \"" << line << "\"";
  // An empty path turns this part off. Callers use that for outputs too long to be shown whole,
  // and for secrets, which have no path.
  if (!path.empty()) {
    EXPECT_NE(line.find(path), std::string::npos) << what << ": path missing in " << line;
  }
  // An ASSERT because back() on an empty string is undefined. It leaves this helper only; the loop
  // of the calling test goes on with its next case.
  ASSERT_FALSE(line.empty()) << what;
  EXPECT_EQ(line.back(), '\n') << what;
  // The first LF has to be the last byte. In a line of 20 bytes find must give 19; a break further
  // in would give a smaller index.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << what << ": one line only";
}

// A socket bound at path (kept until the test ends).
struct Socket {
  explicit Socket(const std::string &path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr was zeroed and at most size - 1 bytes are copied, so the path in it ends in a null byte
    // even when it had to be cut.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // The length is tested first, so a path that does not fit is not bound under its cut name. On
    // Linux sun_path has 108 bytes, so 107 is the longest path that passes. The test has to look
    // at bound before it relies on the socket.
    bound = path.size() < sizeof addr.sun_path && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  }
  // Closing the descriptor does not remove the name from the file system; the socket file stays in
  // the folder it was bound in.
  ~Socket() { ::close(fd); }
  int fd = -1;
  bool bound = false;
};

std::string long_name(size_t n) { return std::string(n, 'n'); }

// A path of more than PATH_MAX bytes whose every component is short.
std::string long_path(const std::string &base) {
  // Each round adds 201 bytes, a slash and 200 letters. With a base of 20 bytes and a PATH_MAX of
  // 4096, 20 rounds give 4040, which is still within the limit, and the 21st gives 4241 and ends
  // the loop. 200 is below NAME_MAX, so the total length is the sole limit broken. The folders
  // named are not created.
  std::string path = base;
  while (path.size() <= PATH_MAX) path += "/" + long_name(200);
  return path + "/out.gpg";
}

// ---- the output file --------------------------------------------------------

class OutputFile : public ::testing::Test {
 protected:
  // Builds one tree that the rows of the tests share. A failed ASSERT in SetUp makes gtest skip
  // the test body, so no case runs on half a tree.
  void SetUp() override {
    in = dir.write("in.txt", "the input\n");
    other = dir.write("other.txt", "someone else's file\n");
    sel = dir.file("sel");
    ASSERT_EQ(::mkdir(sel.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((sel + "/sub").c_str(), 0700), 0);
    inner = dir.write("sel/inner.txt", "inside the selection\n");
    // Its name begins with "sel", so a check that compared paths as plain text, without looking
    // for the slash after the folder's name, would take sel2/new.gpg for a file inside sel.
    ASSERT_EQ(::mkdir(dir.file("sel2").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("adir").c_str(), 0700), 0);
    // A hard link shares device and inode with in.txt while its path has nothing in common with
    // it, so comparing paths, even resolved ones, cannot find this case.
    ASSERT_EQ(::link(in.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink(in.c_str(), dir.file("soft").c_str()), 0);
    // The target is relative and is resolved from the folder that holds the link, which makes the
    // chain soft2, soft, in.txt.
    ASSERT_EQ(::symlink("soft", dir.file("soft2").c_str()), 0);
    ASSERT_EQ(::symlink("sel", dir.file("tosel").c_str()), 0);
    // missing.gpg is not created by the fixture. Opening this link for writing with O_CREAT would
    // create it, which the test looks for at its end.
    ASSERT_EQ(::symlink("missing.gpg", dir.file("dangling").c_str()), 0);
    // Nothing opens the other end of this FIFO, so a check that opened it in blocking mode would
    // hang.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  }
  TempDir dir{"zk-checks-"};
  std::string in, other, sel, inner;
};

struct OutputCase {
  const char *what;
  std::string output;                // below the test folder unless absolute
  std::vector<std::string> inputs;   // below the test folder
  const char *wording;               // null: the output may be written
};

TEST_F(OutputFile, RefusesWhatWouldDestroyAnInputOrCannotBeWritten) {
  // Several rows work in pairs that mark where a rule ends: sel/new.gpg is refused and
  // sel2/new.gpg is not; a name of NAME_MAX bytes passes and one byte more does not; the link soft
  // is refused when in.txt is the input and accepted when other.txt is. A change to the check
  // should keep both halves of a pair.
  const OutputCase cases[] = {
      {"the input's own path", "in.txt", {"in.txt"}, "same file as an input"},
      {"the input through ./", "./in.txt", {"in.txt"}, "same file as an input"},
      {"the input through a/../", "sel/../in.txt", {"in.txt"}, "same file as an input"},
      {"the input among several", "in.txt", {"other.txt", "sel", "in.txt"}, "same file as an input"},
      {"a hard link to the input", "hard", {"in.txt"}, "same file as an input"},
      {"a symbolic link to the input", "soft", {"in.txt"}, "same file as an input"},
      {"a chain of links to the input", "soft2", {"in.txt"}, "same file as an input"},
      {"the input given as a link, output the file", "in.txt", {"soft"}, "same file as an input"},
      {"a file inside a selected folder", "sel/inner.txt", {"sel"}, "inside a selected folder"},
      {"a new file inside a selected folder", "sel/new.gpg", {"sel"}, "inside a selected folder"},
      {"a new file deeper inside a selected folder", "sel/sub/new.gpg", {"sel"}, "inside a selected folder"},
      {"inside a selected folder through a link to it", "tosel/new.gpg", {"sel"}, "inside a selected folder"},
      {"a selected folder given through a link", "sel/new.gpg", {"tosel"}, "inside a selected folder"},
      {"inside a selected folder through ..", "adir/../sel/new.gpg", {"sel"}, "inside a selected folder"},
      {"an unrelated existing file", "other.txt", {"in.txt", "sel"}, nullptr},
      {"a new file beside the input", "new.gpg", {"in.txt"}, nullptr},
      {"a new file with no inputs named", "new.gpg", {}, nullptr},
      {"beside a selected folder sharing its name's start", "sel2/new.gpg", {"sel"}, nullptr},
      {"a link to an unrelated file", "soft", {"other.txt"}, nullptr},
      {"a missing input is not this check's business", "new.gpg", {"gone.txt"}, nullptr},
      {"a dangling link", "dangling", {"in.txt"}, "link that points nowhere"},
      {"a folder", "adir", {"in.txt"}, "is a folder"},
      {"a FIFO", "fifo", {"in.txt"}, "FIFO"},
      {"a character device", "/dev/null", {"in.txt"}, "a device"},
      {"a folder that does not exist", "nope/new.gpg", {"in.txt"}, "folder of the output does not exist"},
      {"a component longer than NAME_MAX", long_name(NAME_MAX + 1), {"in.txt"}, "too long for the system"},
      {"a name of NAME_MAX bytes", long_name(NAME_MAX), {"in.txt"}, nullptr},
      {"a path longer than PATH_MAX", long_path(dir.path()), {"in.txt"}, "too long for the system"},
      {"no output", "", {"in.txt"}, "No output file"},
  };
  // Taken once before the loop and compared once after it, so a changed input shows that some row
  // wrote to it but not which one.
  const std::string before = read_file(in);
  for (const OutputCase &c : cases) {
    // The empty output must stay empty. Joined to the folder it would name the test folder itself
    // and meet the rule for folders instead of the one for a missing output.
    const std::string output =
        c.output.empty() || c.output[0] == '/' ? c.output : dir.path() + "/" + c.output;
    std::vector<std::string> inputs;
    // Inputs are joined without a look at their first character, so a row cannot name an absolute
    // input here as it can an absolute output.
    for (const std::string &i : c.inputs) inputs.push_back(dir.path() + "/" + i);
    const std::string line = check_output(output, inputs);
    if (!c.wording) {
      EXPECT_EQ(line, "") << c.what;
    } else {
      // The row beyond PATH_MAX is far over 300 bytes, so its path is not looked for. The row with
      // NAME_MAX + 1 letters has 256 bytes plus a slash and the folder's path; it passes 300 when
      // that path is longer than 43 bytes, and below that the full path must be in the line.
      const std::string shown = output.size() > 300 ? std::string() : output;  // long ones are only cut
      expect_refused(line, c.wording, shown, c.what);
    }
  }
  // Nothing was touched.
  EXPECT_EQ(read_file(in), before);
  struct stat st {};
  // lstat looks at the name itself, so even a link left there, dangling or not, would count as
  // something created.
  EXPECT_NE(::lstat(dir.file("new.gpg").c_str(), &st), 0) << "no output was created";
  EXPECT_NE(::lstat(dir.file("missing.gpg").c_str(), &st), 0) << "the dangling link's target was not created";
}

TEST_F(OutputFile, RelativePathsAreTakenFromTheWorkingFolder) {
  // A relative output and relative inputs name the same file as their
  // absolute forms do.
  char cwd[PATH_MAX];
  // The working folder belongs to the whole process, so it is saved here and put back below; later
  // tests would otherwise start in a folder of this one.
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // The output is relative and the input absolute, so the two spellings have to be brought to one
  // file before they can match.
  const std::string same = check_output("in.txt", {dir.path() + "/in.txt"});
  const std::string inside = check_output("sel/x.gpg", {"sel"});
  const std::string fine = check_output("x.gpg", {"sel"});
  // The folder is restored before the results are judged, so no expectation runs while the process
  // is still in the test folder.
  ASSERT_EQ(::chdir(cwd), 0);
  expect_refused(same, "same file as an input", "in.txt", "relative output");
  expect_refused(inside, "inside a selected folder", "sel/x.gpg", "relative output and folder");
  EXPECT_EQ(fine, "");
}

TEST_F(OutputFile, AnOutputInsideASelectionIsFoundThroughItsPaths) {
  // The paths of a selection, joined as the archivers see them, give the
  // refusal for an output inside the selected folder.
  List files({"sel", "in.txt"});
  stringlist *paths = nullptr;
  // Joins the base folder with each name, giving the absolute forms of sel and in.txt in the order
  // they were selected; the next lines rely on sel being the head.
  ASSERT_EQ(zelkorw_selection_paths(dir.path().c_str(), files.list, &paths), 0);
  ASSERT_EQ(stringlist_get_len(paths), 2);
  EXPECT_STREQ(stringlist_get_string(stringlist_get_head(paths)), (dir.path() + "/sel").c_str());
  char *line = nullptr;
  // Called directly and not through check_output, because the inputs are already a stringlist and
  // it is this very list that is under test.
  ASSERT_EQ(zelkorw_check_output_file(dir.file("sel/out.tar.gpg").c_str(), paths, &line), 0);
  // Has to end the test on null, since the std::string built from line below may not be made from
  // a null pointer.
  ASSERT_NE(line, nullptr);
  EXPECT_NE(std::string(line).find("inside a selected folder"), std::string::npos) << line;
  util_free(line);
  stringlist_release(&paths);
}

TEST(SelectionPaths, JoinTheBaseFolderWithEachName) {
  // The joining is expected to work on the names alone: the test does not create /a/b or the other
  // folders of the rows.
  struct Case {
    const char *what;
    const char *basedir;
    std::vector<std::string> names, paths;
  };
  const Case cases[] = {
      {"plain base", "/a/b", {"x", "sub/y"}, {"/a/b/x", "/a/b/sub/y"}},
      {"base with a trailing slash", "/a/b/", {"x"}, {"/a/b/x"}},
      {"the root", "/", {"etc"}, {"/etc"}},
      {"no base", nullptr, {"x"}, {"x"}},
      {"an absolute name", "/a", {"/abs/x"}, {"/abs/x"}},
      {"nothing selected", "/a", {}, {}},
  };
  for (const Case &c : cases) {
    List files(c.names);
    stringlist *paths = nullptr;
    ASSERT_EQ(zelkorw_selection_paths(c.basedir, files.list, &paths), 0) << c.what;
    std::vector<std::string> got;
    // Walks the result from head to tail into a vector, so that one comparison covers the number
    // of paths, their order and their text.
    for (stringlist_node *n = stringlist_get_head(paths); n; n = stringlist_get_next(n))
      got.emplace_back(stringlist_get_string(n));
    EXPECT_EQ(got, c.paths) << c.what;
    stringlist_release(&paths);
  }
  // Points at itself, which gives a value that is not null without building a list. It must be
  // refused before it is used as a list, since no stringlist lies there.
  stringlist *kept = reinterpret_cast<stringlist *>(&kept);
  zk::test::TraceBoxes boxes;
  EXPECT_EQ(zelkorw_selection_paths("/a", nullptr, &kept), ZK_E_INVALIDARG) << "*paths must be null";
}

// ---- links in a shared folder ------------------------------------------------

// A sticky, world-writable folder owned by root with links owned by other
// users, as /tmp holds them.  Needs the right to give files away.
class SharedFolder : public ::testing::Test {
 protected:
  // lchown takes plain numbers, so no accounts with these ids need to exist. The two differ from
  // each other and from root, which lets follower, folder owner and link owner be three different
  // users.
  static constexpr uid_t kOther = 12345;
  static constexpr uid_t kThird = 23456;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users (lchown); not run";
    // The right to give files away, tried on a link of our own.
    const std::string probe = dir.file("probe");
    ASSERT_EQ(::symlink("x", probe.c_str()), 0);
    // Being root is not enough: inside a user namespace without these ids, or without the right to
    // change owners, lchown fails. Trying it on a throwaway link turns that into a skip instead of
    // a failure.
    if (::lchown(probe.c_str(), kOther, kOther) != 0)
      GTEST_SKIP() << "lchown to another user refused (" << std::strerror(errno) << "); not run";
    shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // A separate chmod is needed because the mode given to mkdir is reduced by the umask. With a
    // umask of 022, a wanted 0777 would become 0755 and the folder would not be world-writable.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    target = dir.write("target.txt", "the link's target\n");
    ASSERT_EQ(::mkdir(dir.file("dest").c_str(), 0700), 0);
    make_link("theirs", target, kOther);
    // SetUp gets this far only as root, so this link is owned by uid 0, the user who runs the
    // check.
    make_link("mine", target, ::geteuid());
    make_link("theirs_dir", dir.file("dest"), kOther);
    // A shared folder of another user, with that user's link in it.
    owned = dir.file("owned");
    ASSERT_EQ(::mkdir(owned.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(owned.c_str(), 01777), 0);
    ASSERT_EQ(::chown(owned.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::symlink(target.c_str(), (owned + "/owners").c_str()), 0);
    // The link's owner is also the folder's owner, which is one of the two matches that let a link
    // in a shared folder be followed.
    ASSERT_EQ(::lchown((owned + "/owners").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::symlink(target.c_str(), (owned + "/thirds").c_str()), 0);
    // This owner matches neither the folder's owner, 12345, nor the user who follows the link, 0,
    // so the link must be refused.
    ASSERT_EQ(::lchown((owned + "/thirds").c_str(), kThird, kThird), 0);
    // A plain folder: the rule does not apply there.
    ASSERT_EQ(::symlink(target.c_str(), dir.file("plain_theirs").c_str()), 0);
    ASSERT_EQ(::lchown(dir.file("plain_theirs").c_str(), kOther, kOther), 0);
  }

  void make_link(const std::string &name, const std::string &to, uid_t owner) {
    const std::string link = shared + "/" + name;
    ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
    // lchown changes the link itself, while chown would follow it and give away the target. A
    // failed ASSERT returns from make_link only; SetUp goes on, but gtest still skips the test
    // body because a fatal failure is recorded.
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << std::strerror(errno);
  }

  // Whether the system itself follows the link when opening it.
  static bool system_follows(const std::string &link) {
    // Decides by trying. The targets are files the test made and root can read, so a failed open
    // means that the link was not followed.
    int fd = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

  static bool system_rule_on() {
    std::ifstream f("/proc/sys/fs/protected_symlinks");
    int on = 0;
    // Where the file does not exist the extraction fails and the answer is false, so the
    // comparison with the system is left out there.
    return f >> on && on != 0;
  }

  TempDir dir{"zk-checks-"};
  std::string shared, owned, target;
};

TEST_F(SharedFolder, AnotherUsersLinkIsNotFollowed) {
  struct Case {
    const char *what;
    std::string link;
    bool followed;
  };
  // A link is followed when its folder is not a sticky, world-writable one, or when its owner is
  // the follower or the folder's owner. For owned/thirds the link has 23456, the folder 12345 and
  // the follower 0: nothing matches, so it is refused.
  const Case cases[] = {
      {"another user's link in a root-owned shared folder", shared + "/theirs", false},
      {"the own link in a shared folder", shared + "/mine", true},
      {"the folder owner's link in their shared folder", owned + "/owners", true},
      {"a third user's link in another's shared folder", owned + "/thirds", false},
      {"another user's link in a plain folder", dir.file("plain_theirs"), true},
  };
  const std::string before = read_file(target);
  for (const Case &c : cases) {
    // The input named here is not created by the fixture, so the rule about writing over an input
    // cannot be what refuses the link.
    const std::string line = check_output(c.link, {dir.file("input-elsewhere.txt")});
    if (c.followed) {
      EXPECT_EQ(line, "") << c.what;
    } else {
      expect_refused(line, "link of another user in a shared folder", c.link, c.what);
    }
    // The same rule as the system's own, where the system applies it
    // (fs.protected_symlinks; the check applies it whatever the setting).
    if (system_rule_on()) {
      // The system's rule binds root too, so the comparison has a meaning even though these tests
      // run as root.
      EXPECT_EQ(system_follows(c.link), c.followed) << c.what << ": the system disagrees";
    }
  }
  EXPECT_EQ(read_file(target), before);
}

TEST_F(SharedFolder, AnExtractionIsNotLedThroughAnotherUsersLink) {
  // Here the link leads to an existing folder, which would be a valid destination if it were
  // reached directly; the owner of the link is the reason for the refusal.
  expect_refused(check_folder(shared + "/theirs_dir"), "link of another user in a shared folder",
                 shared + "/theirs_dir", "destination link");
}

// ---- an extraction's destination --------------------------------------------

TEST(OutputFolder, RefusesWhatIsNoFolder) {
  TempDir dir("zk-checks-");
  const std::string file = dir.write("file.txt", "x");
  // Passed as the input in each row. It lies directly in the test folder, and the row that
  // extracts into that folder must still be allowed: an archive may be unpacked beside itself.
  const std::string archive = dir.write("a.tar", "x");
  ASSERT_EQ(::mkdir(dir.file("dest").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("dest", dir.file("todest").c_str()), 0);
  ASSERT_EQ(::symlink("gone", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    const char *what;
    std::string outdir;
    const char *wording;  // null: may start
  };
  const Case cases[] = {
      {"an existing folder", dir.file("dest"), nullptr},
      {"the folder the archive lies in", dir.path(), nullptr},
      {"a link to a folder", dir.file("todest"), nullptr},
      {"a folder not made yet", dir.file("new"), nullptr},
      {"a regular file", file, "not a folder"},
      {"a FIFO", dir.file("fifo"), "not a folder"},
      {"a dangling link", dir.file("dangling"), "link that points nowhere"},
      {"a component longer than NAME_MAX", dir.file(long_name(NAME_MAX + 1)), "too long for the system"},
      {"no destination", "", "No destination folder"},
  };
  for (const Case &c : cases) {
    const std::string line = check_folder(c.outdir, {archive});
    if (!c.wording) {
      EXPECT_EQ(line, "") << c.what;
    } else {
      // For the row without a destination, outdir is empty, so expect_refused checks the wording
      // and the line ending but no path.
      expect_refused(line, c.wording, c.outdir, c.what);
    }
  }
  struct stat st {};
  // A destination that does not exist yet is accepted but must not be made by the check.
  EXPECT_NE(::lstat(dir.file("new").c_str(), &st), 0) << "nothing was created";
}

// ---- the input file ---------------------------------------------------------

TEST(InputFile, OnlyARegularFileMayBeRead) {
  TempDir dir("zk-checks-");
  const std::string regular = dir.write("in.txt", "data\n");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("in.txt", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("gone", dir.file("dangling").c_str()), 0);
  Socket socket(dir.file("sock"));
  // Without a bound socket the row for it would test a missing file instead.
  ASSERT_TRUE(socket.bound) << "a socket could not be bound in " << dir.path();
  struct Case {
    const char *what;
    std::string path;
    const char *wording;  // null: may start
  };
  // A vector and not an array, because one more row is added below for users other than root.
  std::vector<Case> cases = {
      {"a regular file", regular, nullptr},
      {"a link to a regular file", dir.file("link"), nullptr},
      {"a FIFO", dir.file("fifo"), "FIFO"},
      {"a character device", "/dev/null", "a device"},
      {"a socket", dir.file("sock"), "a socket"},
      {"a folder", dir.path(), "a folder"},
      {"a missing file", dir.file("missing"), "does not exist"},
      {"a dangling link", dir.file("dangling"), "does not exist"},
      {"a component longer than NAME_MAX", dir.file(long_name(NAME_MAX + 1)), "too long for the system"},
      {"no input", "", "No input file"},
  };
  // Root can read a file whatever its mode bits say, so the row for an unreadable file would fail
  // for root.
  if (::geteuid() != 0) {
    const std::string locked = dir.write("locked", "x");
    ::chmod(locked.c_str(), 0);
    cases.push_back({"a file the user cannot read", locked, "cannot be read"});
  }
  for (const Case &c : cases) {
    // Runs on a thread of its own, because a check that opened the FIFO in blocking mode would
    // wait for a writer that does not come. The wait below turns that into a failure after 60
    // seconds.
    auto pending = std::async(std::launch::async, [&] { return check_input(c.path); });
    if (pending.wait_for(60s) != std::future_status::ready) {
      // Unblock a check stuck on the FIFO before failing.
      int w = ::open(dir.file("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) ::close(w);
      // The writer opened above has to come first. The future of std::async waits for its thread
      // when it is destroyed, so leaving with the check still stuck would hang the test here. With
      // O_NONBLOCK that open cannot hang itself: without a reader it fails at once.
      FAIL() << c.what << ": the check blocked";
    }
    const std::string line = pending.get();
    if (!c.wording) {
      EXPECT_EQ(line, "") << c.what;
    } else {
      expect_refused(line, c.wording, c.path, c.what);
    }
  }
}

// Regression: a FIFO given as input froze the worker until someone wrote
// to it; the open must come back at once, refused, with no writer present.
TEST(OpenRegularInput, NeverBlocksAndRefusesWhatIsNotARegularFile) {
  TempDir dir("zk-checks-");
  const std::string regular = dir.write("in.txt", "the data\n");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char *what;
    std::string path;
    HRESULT expected;
  };
  // What exists but is not a regular file gives one code, ERROR_INVALID_FUNCTION; a missing path
  // gives ERROR_FILE_NOT_FOUND, so a caller can tell them apart.
  const Case cases[] = {
      {"a FIFO with no writer", fifo, ZK_HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
      {"a character device", "/dev/null", ZK_HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
      {"a folder", dir.path(), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION)},
      {"a missing file", dir.file("missing"), ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const Case &c : cases) {
    // Made anew for each row, so the count of 1 below belongs to this row's refusal alone.
    zk::test::TraceBoxes boxes;
    // Any value other than INVALID_HANDLE_VALUE serves: it shows that a refusal overwrites the
    // caller's handle and does not leave an old number in it.
    HANDLE h = 12345;
    auto pending = std::async(std::launch::async, [&] { return zelkorw_open_regular_input(c.path.c_str(), &h); });
    if (pending.wait_for(60s) != std::future_status::ready) {
      int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) ::close(w);
      FAIL() << c.what << ": the open blocked";
    }
    // get() has to come before h is read: it waits for the other thread to finish, and with that
    // its write to h is visible here.
    EXPECT_EQ(pending.get(), c.expected) << c.what;
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(boxes.count(), 1u) << c.what << ": the refusal is traced";
  }
}

TEST(OpenRegularInput, GivesABlockingCloseOnExecDescriptorOfARegularFile) {
  TempDir dir("zk-checks-");
  const std::string regular = dir.write("in.txt", "the data\n");
  ASSERT_EQ(::symlink("in.txt", dir.file("link").c_str()), 0);
  // A link to a regular file must be followed and give the same descriptor properties and the same
  // bytes as the file itself.
  for (const std::string &path : {regular, dir.file("link")}) {
    HANDLE h = INVALID_HANDLE_VALUE;
    ASSERT_EQ(zelkorw_open_regular_input(path.c_str(), &h), 0) << path;
    ASSERT_GE(h, 0);
    // Status flags belong to the open file, not to one descriptor, so a child that inherits it
    // would see O_NONBLOCK too if it were still set.
    EXPECT_EQ(::fcntl(h, F_GETFL) & O_NONBLOCK, 0) << "O_NONBLOCK is cleared for the child";
    EXPECT_EQ(::fcntl(h, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0) << "only a child that is given it gets it";
    char buf[32] = {};
    // "the data\n" has 9 bytes. buf has 32 and was zeroed, so it still ends in a null byte for the
    // string comparison below.
    EXPECT_EQ(::read(h, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "the data\n");
    EXPECT_EQ(CloseHandleClean(&h), 0);
  }
}

// ---- secrets ------------------------------------------------------------------

// Regression: gpg reads a passphrase only up to the line feed, so a file
// encrypted with "pre\nA" opened with "pre".
TEST(Secret, ALineBreakCannotBeGiven) {
  struct Case {
    const char *what;
    const char *secret;
    bool refused;
  };
  // A CR or LF is refused wherever it stands, alone, inside or at the end. An empty secret and a
  // null one pass: this check is about line breaks and leaves the question of a missing secret to
  // others.
  const Case cases[] = {
      {"LF", "\n", true},
      {"CR", "\r", true},
      {"LF inside", "pre\nA", true},
      {"CR LF at the end", "secret\r\n", true},
      {"a plain passphrase", "ok", false},
      {"blanks and symbols", " p@ss w0rd! ", false},
      {"empty", "", false},
      {"none", nullptr, false},
  };
  for (const Case &c : cases) {
    const std::string line = refusal([&](char **out) { return zelkorw_check_secret(c.secret, out); });
    if (!c.refused) {
      EXPECT_EQ(line, "") << c.what;
      continue;
    }
    expect_refused(line, "line break", "", c.what);
    // The line itself ends in LF, so looking for the secret "\n" in it would succeed without
    // anything being shown. The rows made of a bare break are left out; "pre\nA" and "secret\r\n"
    // are searched for whole.
    if (c.secret[0] != '\r' && c.secret[0] != '\n') {
      EXPECT_EQ(line.find(c.secret), std::string::npos) << c.what << ": the secret is never shown";
    }
  }
}

TEST(Checks, RefuseALineThatIsAlreadySet) {
  zk::test::TraceBoxes boxes;
  // The literal may not be written to or freed. That holds as long as the check refuses a set line
  // before it touches it.
  char *line = const_cast<char *>("set");
  EXPECT_EQ(zelkorw_check_secret("ok", &line), ZK_E_INVALIDARG);
  // Without a place for the line the refusal of /dev/null could not be reported, so a null out
  // pointer is an invalid argument and not a silent pass.
  EXPECT_EQ(zelkorw_check_input_file("/dev/null", nullptr), ZK_E_INVALIDARG);
}

}  // namespace
