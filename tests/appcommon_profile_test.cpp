// The private-profile file: reads and writes against real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <string>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "appcommon/profile.h"
#include "support/temp_dir.h"

namespace {

using zk::app::read_int;
using zk::app::read_string;
using zk::app::write_string;
using zk::test::TempDir;

// Checks reading and writing of one key in an ini file, using real files in a temporary folder
// made by each test. Tables of rows drive the three parameterised tests: a row's content is
// written, one call is made, and the value or the file's whole bytes are compared. The single
// tests cover what a table cannot show: file modes, links, replacement of the file, memory use and
// files that are not regular. The umask and the settings log are state of the whole process, so
// the tests that change them set them back.
struct ReadCase {
  const char *what;
  std::optional<std::string> content;  // nullopt: no file at all
  const char *section, *key;
  std::optional<std::string> expected;  // nullopt: refused
};

// The rows run under the name Cases/ProfileRead, while the plain tests further down that use the
// same suite name run as ProfileRead; a filter for one does not select the other. The same holds
// for ProfileWrite.
class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesTheValueOrTheDefault) {
  const ReadCase &c = GetParam();
  TempDir dir("zk-profile-");
  std::string file = dir.file("Corvella.ini");
  if (c.content) dir.write("Corvella.ini", *c.content);
  // The result is an optional, so a refusal (nullopt) and a fallback to the default are told
  // apart.
  EXPECT_EQ(read_string(file, c.section, c.key, "DEFAULT"), c.expected) << c.what;
}

// The longest value that is accepted. One more byte makes 260, and then the result is nullopt
// rather than a shortened value.
const std::string kLong(259, 'x');

// A key counts only inside the named section, and the line is split at its first =, so k=a=b gives
// a=b. LF, CR LF and a lone CR each end a line. Blanks at the ends go but inner ones stay: "
// gpgexe  =  /g h  " gives "/g h".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"missing file", std::nullopt, "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"missing key", "[Corvella]\ndebug=1\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"missing section", "[Other]\ngpgexe=/x\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"key of another section", "[Other]\ngpgexe=/x\n[Corvella]\ndebug=1\n", "Corvella", "gpgexe",
                 "DEFAULT"},
        ReadCase{"key before any section", "gpgexe=/x\n[Corvella]\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"empty value counts as missing", "[Corvella]\ngpgexe=\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"blank value counts as missing", "[Corvella]\ngpgexe=   \r\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"key without =", "[Corvella]\ngpgexe\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"plain LF", "[Corvella]\ngpgexe=/usr/bin/gpg\n", "Corvella", "gpgexe", "/usr/bin/gpg"},
        ReadCase{"CR LF", "[Corvella]\r\ngpgexe=/usr/bin/gpg\r\nhomedir=/h\r\n", "Corvella", "gpgexe",
                 "/usr/bin/gpg"},
        ReadCase{"last line without line end", "[Corvella]\r\ngpgexe=/g", "Corvella", "gpgexe", "/g"},
        ReadCase{"lone CR line ends", "[Corvella]\rdebug=1\rgpgexe=/g\r", "Corvella", "gpgexe", "/g"},
        ReadCase{"a lone CR ends the value", "[Corvella]\ngpgexe=/g\rdebug=1\n", "Corvella", "gpgexe", "/g"},
        ReadCase{"byte-order mark", "\xEF\xBB\xBF[Corvella]\r\ngpgexe=/g\r\n", "Corvella", "gpgexe", "/g"},
        ReadCase{"section and key in another case", "[CORVELLA]\nGpgExe=/g\n", "corvella", "GPGEXE", "/g"},
        ReadCase{"blanks around names and value", "  [ Corvella ]  \n  gpgexe  =  /g h  \n", "Corvella", "gpgexe",
                 "/g h"},
        ReadCase{"quotes are taken off", "[Corvella]\ngpgexe=\"/g h\"\n", "Corvella", "gpgexe", "/g h"},
        ReadCase{"first of two equal keys", "[Corvella]\ngpgexe=/a\ngpgexe=/b\n", "Corvella", "gpgexe", "/a"},
        ReadCase{"comment line is no key", "[Corvella]\n;gpgexe=/c\n", "Corvella", "gpgexe", "DEFAULT"},
        ReadCase{"value keeps its inner =", "[Corvella]\nk=a=b\n", "Corvella", "k", "a=b"},
        ReadCase{"259 bytes fit", "[Corvella]\nk=" + kLong + "\n", "Corvella", "k", kLong},
        ReadCase{"260 bytes are refused, not cut", "[Corvella]\nk=" + kLong + "y\n", "Corvella", "k",
                 std::nullopt}));

TEST(ProfileRead, ADefaultTooLongIsRefused) {
  TempDir dir("zk-profile-");
  // The length limit holds for the default as well, even when there is no file to read.
  EXPECT_EQ(read_string(dir.file("none.ini"), "S", "k", std::string(260, 'd')), std::nullopt);
}

TEST(ProfileRead, AFolderInPlaceOfTheFileGivesTheDefault) {
  TempDir dir("zk-profile-");
  // A folder of that name exists but holds no text; both readers must treat it like a missing
  // file.
  ASSERT_EQ(::mkdir(dir.file("Corvella.ini").c_str(), 0700), 0);
  EXPECT_EQ(read_string(dir.file("Corvella.ini"), "Corvella", "k", "D"), "D");
  EXPECT_EQ(read_int(dir.file("Corvella.ini"), "Corvella", "k", 7), 7);
}

struct IntCase {
  const char *value;  // nullptr: no key
  int expected;
};

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileInt, ParsesAsTheSystemDoes) {
  const IntCase &c = GetParam();
  TempDir dir("zk-profile-");
  std::string content = "[Corvella]\r\n";
  // A null value leaves the key out altogether, while an empty one writes "debug="; both must give
  // 42.
  if (c.value) content += std::string("debug=") + c.value + "\r\n";
  dir.write("Corvella.ini", content);
  EXPECT_EQ(read_int(dir.file("Corvella.ini"), "Corvella", "debug", 42), c.expected) << (c.value ? c.value : "none");
}

// 42 means that the default was taken, so "abc" giving 0 shows that a present value without digits
// is not a missing one. Parsing stops at the first character that does not fit: "12abc" gives 12
// and "- 3" gives 0. The prefixes 0x, 0o and 0b count in lower case only, so "0X1F" stops after
// its 0. Large numbers wrap at 32 bits: 4294967295 is 2^32 - 1 and gives -1, 4294967297 gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         ::testing::Values(IntCase{nullptr, 42}, IntCase{"", 42}, IntCase{"0", 0}, IntCase{"5", 5},
                                           IntCase{"-1", -1}, IntCase{"+7", 7}, IntCase{"12abc", 12},
                                           IntCase{"abc", 0}, IntCase{"0x1F", 31}, IntCase{"0o17", 15},
                                           IntCase{"0b101", 5}, IntCase{"0X1F", 0}, IntCase{"- 3", 0},
                                           IntCase{"4294967295", -1}, IntCase{"4294967297", 1},
                                           IntCase{"\"9\"", 9}, IntCase{"1.5", 1}));

// ---- writing ---------------------------------------------------------------

struct WriteCase {
  const char *what;
  std::optional<std::string> before;  // nullopt: no file
  const char *section, *key, *value;
  // The whole file as it must be afterwards, byte for byte, so a changed line end or lost comment
  // shows as well.
  std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOneKeyAndKeepsEveryOtherByte) {
  const WriteCase &c = GetParam();
  TempDir dir("zk-profile-");
  std::string file = dir.file("Corvella.ini");
  if (c.before) dir.write("Corvella.ini", *c.before);
  ASSERT_TRUE(write_string(file, c.section, c.key, c.value)) << c.what;
  EXPECT_EQ(zk::test::read_file(file), c.after) << c.what;
  // The reader takes an empty value for a missing one, so a row that writes "" has to read back
  // the default.
  EXPECT_EQ(read_string(file, c.section, c.key, "DEFAULT"), std::string(*c.value ? c.value : "DEFAULT")) << c.what;
}

// On replacement the text up to and including = stays and the rest of the line is replaced,
// without its line end: "  DEBUG = 5" becomes "  DEBUG =0", losing the blank after the =. A new
// key goes after the last key of its section, or right after the header if there is none. A line
// that lacks its end gets one before anything is added behind it. New lines end as the file's do:
// CR LF, or CR in a file that has only CR, with LF for an empty or new file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"no file: created with section and key", std::nullopt, "Corvella", "debug", "-1",
                  "[Corvella]\ndebug=-1\n"},
        WriteCase{"empty file", "", "Corvella", "debug", "0", "[Corvella]\ndebug=0\n"},
        WriteCase{"value replaced in place, CR LF kept",
                  "; settings\r\n[Corvella]\r\ngpgexe=%APPBIN%\\bin\\gpg\r\ndebug=0\r\n\r\n[Other]\r\nx=1\r\n",
                  "Corvella", "debug", "-1",
                  "; settings\r\n[Corvella]\r\ngpgexe=%APPBIN%\\bin\\gpg\r\ndebug=-1\r\n\r\n[Other]\r\nx=1\r\n"},
        WriteCase{"the key's own spelling and blanks up to = kept", "[corvella]\n  DEBUG = 5\n", "Corvella", "debug",
                  "0", "[corvella]\n  DEBUG =0\n"},
        WriteCase{"last line without line end", "[Corvella]\r\ndebug=0", "Corvella", "debug", "-1",
                  "[Corvella]\r\ndebug=-1"},
        WriteCase{"byte-order mark kept", "\xEF\xBB\xBF[Corvella]\r\ndebug=0\r\n", "Corvella", "debug", "-1",
                  "\xEF\xBB\xBF[Corvella]\r\ndebug=-1\r\n"},
        WriteCase{"only the first of two equal keys", "[Corvella]\ndebug=1\ndebug=2\n", "Corvella", "debug", "0",
                  "[Corvella]\ndebug=0\ndebug=2\n"},
        WriteCase{"key of the same name in another section untouched", "[Tindrel]\ndebug=1\n[Corvella]\ndebug=1\n",
                  "Corvella", "debug", "0", "[Tindrel]\ndebug=1\n[Corvella]\ndebug=0\n"},
        WriteCase{"missing key added after the section's last key, before its blank line and comment",
                  "[Corvella]\r\nhomedir=/h\r\n\r\n; next\r\n[Other]\r\nx=1\r\n", "Corvella", "debug", "-1",
                  "[Corvella]\r\nhomedir=/h\r\ndebug=-1\r\n\r\n; next\r\n[Other]\r\nx=1\r\n"},
        WriteCase{"missing key in an empty section goes right after its header", "[Corvella]\n[Other]\nx=1\n",
                  "Corvella", "debug", "0", "[Corvella]\ndebug=0\n[Other]\nx=1\n"},
        WriteCase{"missing key after a header without line end", "[Corvella]", "Corvella", "debug", "0",
                  "[Corvella]\ndebug=0\n"},
        WriteCase{"missing section added at the end in the file's line ends", "[Other]\r\nx=1\r\n", "Corvella",
                  "debug", "-1", "[Other]\r\nx=1\r\n[Corvella]\r\ndebug=-1\r\n"},
        WriteCase{"missing section after a last line without line end", "[Other]\nx=1", "Corvella", "debug", "0",
                  "[Other]\nx=1\n[Corvella]\ndebug=0\n"},
        WriteCase{"key without = gets its value", "[Corvella]\n debug\n", "Corvella", "debug", "0",
                  "[Corvella]\n debug=0\n"},
        WriteCase{"missing key after a last line ending in a lone CR", "[Corvella]\ngpgexe=/usr/bin/gpg\r",
                  "Corvella", "debug", "-1", "[Corvella]\ngpgexe=/usr/bin/gpg\rdebug=-1\n"},
        WriteCase{"missing key in a file of lone CR line ends", "[Corvella]\rgpgexe=/g\r", "Corvella", "debug", "0",
                  "[Corvella]\rgpgexe=/g\rdebug=0\r"},
        WriteCase{"missing section after a lone CR", "[Other]\rx=1\r", "Corvella", "debug", "0",
                  "[Other]\rx=1\r[Corvella]\rdebug=0\r"},
        WriteCase{"non-ASCII bytes around stay", "[Corvella]\nhomedir=/home/\xE6\x97\xA5\xE6\x9C\xAC\ndebug=0\n",
                  "Corvella", "debug", "-1", "[Corvella]\nhomedir=/home/\xE6\x97\xA5\xE6\x9C\xAC\ndebug=-1\n"}));

// The names in folder, sorted, one a line.
std::string listing(const std::string &folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives the same empty result as one with nothing in it.
  if (DIR *d = ::opendir(folder.c_str())) {
    while (dirent *e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir gives the names in no fixed order, so they are sorted to make the result comparable.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string &n : names) out += n + "\n";
  return out;
}

mode_t mode_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
  // file type. After a failed stat the zeroed struct makes this 0, beside the failure already
  // recorded.
  return st.st_mode & 07777;
}

TEST(ProfileWrite, KeepsTheFileModeAndLeavesNoTemporaryFile) {
  TempDir dir("zk-profile-");
  std::string file = dir.write("Corvella.ini", "[Corvella]\ndebug=0\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(write_string(file, "Corvella", "debug", "-1"));
  EXPECT_EQ(mode_of(file), 0640u);
  // A second, different mode: a writer that gave each file one fixed mode could pass the first
  // check but not both.
  ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
  ASSERT_TRUE(write_string(file, "Corvella", "debug", "0"));
  EXPECT_EQ(mode_of(file), 0604u);
  // The settings file must be the only name left after two writes.
  EXPECT_EQ(listing(dir.path()), "Corvella.ini\n");
}

TEST(ProfileWrite, ANewFileGetsTheModeOfTheUmask) {
  TempDir dir("zk-profile-");
  mode_t old = ::umask(027);
  // The result is kept and checked only after the umask is restored, because a failed ASSERT would
  // return with the changed umask still set for the tests that follow.
  bool ok = write_string(dir.file("Corvella.ini"), "Corvella", "debug", "0");
  ::umask(old);
  ASSERT_TRUE(ok);
  // 0666 without the bits of 027 is 0640.
  EXPECT_EQ(mode_of(dir.file("Corvella.ini")), 0640u);
}

TEST(ProfileWrite, ReplacesTheFileRatherThanWritingIntoIt) {
  // A reader that has the old file open keeps reading the old content whole.
  TempDir dir("zk-profile-");
  std::string file = dir.write("Corvella.ini", "[Corvella]\ndebug=0\n");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(write_string(file, "Corvella", "debug", "-1"));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // Writing into the file would keep its inode number. A new file made while the old one still
  // exists must have another.
  EXPECT_NE(before.st_ino, after.st_ino);
}

TEST(ProfileWrite, FollowsALinkToTheRealFile) {
  TempDir dir("zk-profile-");
  std::string real = dir.write("real.ini", "[Corvella]\ndebug=0\n");
  ASSERT_EQ(::symlink(real.c_str(), dir.file("Corvella.ini").c_str()), 0);
  ASSERT_TRUE(write_string(dir.file("Corvella.ini"), "Corvella", "debug", "-1"));
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. Replacing the file under the
  // link's name would leave a regular file there and the old content in real.ini.
  ASSERT_EQ(::lstat(dir.file("Corvella.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(zk::test::read_file(real), "[Corvella]\ndebug=-1\n");
}

TEST(ProfileWrite, RefusesLineBreaksAndLeavesTheFileAsItWas) {
  TempDir dir("zk-profile-");
  std::string file = dir.write("Corvella.ini", "[Corvella]\ndebug=0\n");
  // A line break would let one value write further lines: "1\n[x]" would put a section header
  // after the key. An empty key is refused too. The rows must all deduce to the same tuple type,
  // here three C strings.
  for (auto [section, key, value] : {std::tuple{"Corvella", "debug", "1\n[x]"}, std::tuple{"Corvella", "de\nbug", "1"},
                                     std::tuple{"Cor\rvella", "debug", "1"}, std::tuple{"Corvella", "", "1"},
                                     // Names the reader would not find again (found by fuzzing the
                                     // settings file): a key read as a header or a comment, a section
                                     // with blanks at its ends.
                                     std::tuple{"Corvella", "[x", "1"}, std::tuple{"Corvella", ";x", "1"},
                                     std::tuple{" Corvella", "debug", "1"}, std::tuple{"Corvella\t", "debug", "1"}}) {
    EXPECT_FALSE(write_string(file, section, key, value)) << section << key << value;
  }
  // Checked once after all the rows, so a refused call that changed the file shows here whichever
  // row it was.
  EXPECT_EQ(zk::test::read_file(file), "[Corvella]\ndebug=0\n");
}

TEST(ProfileWrite, AFolderThatCannotBeWrittenFailsWithoutTouchingTheFile) {
  TempDir dir("zk-profile-");
  // The folder "missing" is not there, and write_string must fail rather than create it.
  std::string file = dir.file("missing/Corvella.ini");
  EXPECT_FALSE(write_string(file, "Corvella", "debug", "0"));
  EXPECT_FALSE(zk::test::file_exists(file));
}

}  // namespace

namespace {

// What was written reads back as written, and every other key keeps its
// value, whatever line ends the file had.
TEST(ProfileWrite, EveryOtherKeyReadsBackAsBefore) {
  const std::vector<std::string> files = {
      "[Corvella]\ngpgexe=/usr/bin/gpg\r",
      "[Corvella]\rgpgexe=/usr/bin/gpg\r\n",
      "[Corvella]\r\ngpgexe=/usr/bin/gpg\r\r\n[Other]\rx=1",
      "[Corvella]\rgpgexe=/usr/bin/gpg",
  };
  for (const std::string &before : files) {
    TempDir dir("zk-profile-");
    std::string file = dir.write("Corvella.ini", before);
    // This write adds a key and the later one replaces a key that was there before. After each,
    // both keys are read, since a wrongly placed line end would join one key to the other's value.
    ASSERT_TRUE(write_string(file, "Corvella", "debug", "-1")) << before;
    // The default 5 differs from the written -1, so it can only show up if the new key is not
    // found.
    EXPECT_EQ(read_int(file, "Corvella", "debug", 5), -1) << before;
    EXPECT_EQ(read_string(file, "Corvella", "gpgexe", "DEFAULT"), "/usr/bin/gpg") << before;
    ASSERT_TRUE(write_string(file, "Corvella", "gpgexe", "/g")) << before;
    EXPECT_EQ(read_string(file, "Corvella", "gpgexe", "DEFAULT"), "/g") << before;
    EXPECT_EQ(read_int(file, "Corvella", "debug", 5), -1) << before;
  }
}

// The peak memory of the process in KiB.
long peak_kib() {
  // On Linux ru_maxrss is in KiB. It is a high-water mark that does not fall when memory is freed,
  // so a difference shows only growth above the earlier peak.
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A file within the bound costs memory in proportion to its content: a
// line is not kept once passed.
TEST(ProfileRead, AFileOfManyBlankLinesCostsMemoryInProportionToItsSize) {
  TempDir dir("zk-profile-");
  // 1048512 line ends and 21 more bytes make 1048533, 43 below the 1 MiB bound, so the file still
  // fits after the write adds its short line. Keeping a 32-byte string object for each line would
  // take about 32 MiB, twice what the check allows.
  const std::string body = std::string((1 << 20) - 64, '\n') + "[Corvella]\r\ndebug=7\r\n";
  const std::string file = dir.write("Corvella.ini", body);
  // Taken once body exists, so that the test's own copy of the text is not counted as growth.
  const long before = peak_kib();
  EXPECT_EQ(read_int(file, "Corvella", "debug", 0), 7);
  ASSERT_TRUE(write_string(file, "Corvella", "gpgexe", "/g"));
  EXPECT_EQ(read_string(file, "Corvella", "gpgexe", ""), "/g");
  // The text, its copy being written and little else: well under 16 MiB.
  EXPECT_LT(peak_kib() - before, 16 * 1024) << "peak grew by " << peak_kib() - before << " KiB";
}

// Reads "debug" in a process of its own; the exit code is the value, 99
// when the child had to be stopped because it hung.
int read_debug_in_child(const std::string &file) {
  // The child leaves through _exit, so it runs none of the test program's exit handlers. An exit
  // code carries only 8 bits: the value must lie in 0 to 255 and differ from 99 to be told from a
  // hang.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    ::_exit(read_int(file, "Corvella", "debug", 42));
  }
  int status = 0;
  // 500 waits of 10 ms give the child about 5 seconds. The parent thus acts before the child's own
  // 10-second alarm, which matters when no parent is left to kill it.
  for (int i = 0; i < 500; ++i) {
    // A child ended by a signal, the alarm included, has no exit code and counts as 99.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return 99;
}

// A settings file that is no regular file (a FIFO nobody writes, a link
// to a device) or larger than the bound gives the defaults at once, with a
// line in the settings log, and is never written.
TEST(ProfileRead, AFileThatIsNoRegularFileOrTooLargeGivesTheDefaultsAtOnce) {
  TempDir dir("zk-profile-");
  const std::string log = dir.file("debug.log");
  zk::app::set_settings_log(log);
  struct Row {
    const char *what;
    std::function<void(const std::string &)> make;
    // The middle of the expected log line, between the file's path and "; its defaults are used".
    const char *line;
  };
  // The link itself leads to a device, so the type that counts is that of its target. In the large
  // file debug=1 stands behind 20 MiB of line ends: a reader that went through it all would return
  // 1 instead of 42.
  const std::vector<Row> rows = {
      {"a FIFO", [](const std::string &f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "is not a regular file"},
      {"a link to a device", [](const std::string &f) { ASSERT_EQ(::symlink("/dev/null", f.c_str()), 0); },
       "is not a regular file"},
      {"20 MiB of blank lines",
       [](const std::string &f) { zk::test::write_file(f, std::string(20 << 20, '\n') + "[Corvella]\ndebug=1\n"); },
       "is larger than 1 MiB"},
  };
  for (const Row &row : rows) {
    // The rows share one file name, so what the last row made is removed first; unlink takes away
    // the link and not the device behind it. The log goes too, so a line found below belongs to
    // this row.
    const std::string file = dir.file("Corvella.ini");
    ::unlink(file.c_str());
    ::unlink(log.c_str());
    row.make(file);
    // Opening a FIFO that has no writer normally blocks, so the first read is made in a child,
    // where a hang can be stopped and shows as 99. The read after it repeats the check in this
    // process.
    EXPECT_EQ(read_debug_in_child(file), 42) << row.what;
    EXPECT_EQ(read_int(file, "Corvella", "debug", 42), 42) << row.what;
    EXPECT_FALSE(write_string(file, "Corvella", "debug", "1")) << row.what;
    ASSERT_TRUE(zk::test::file_exists(log)) << row.what;
    // Searches for the line anywhere in the log, since the child's read, this process's read and
    // the write may each have added to it.
    EXPECT_NE(zk::test::read_file(log).find("Settings file " + file + " " + row.line + "; its defaults are used\n"),
              std::string::npos)
        << row.what << ": " << zk::test::read_file(log);
  }
  // The log path applies to the whole process and points into this test's own folder, so it is set
  // back before the test ends.
  zk::app::set_settings_log("");
}

}  // namespace
