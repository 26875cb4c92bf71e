// The archiver and converter jobs, against the real bsdtar, 7-Zip and nkf:
// the exact command line of every builder, and real round trips through
// pipes and files.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/cmd_owners.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "support/processes.h"
#include "zelkorw.h"

namespace {

using zk::test::tar_entries;
using zk::test::file_exists;
using zk::test::read_file;
using zk::test::run;
using zk::test::TempDir;
using zk::test::write_file;
using zk::test::kSevenZip;
using zk::test::kTar;
using zk::test::dq;
using Job = zk::test::CmdJobPtr;
using List = zk::test::OwnedList;
using zk::test::make_list;
using zk::test::count_open_fds;

// The tools as the program folder's bin/ links them.
const std::string kNkf = ZK_DIST_DIR "/bin/nkf";
// The real 7-Zip program, with its self-extracting module beside it.
const std::string kSevenZipReal = "/usr/lib/p7zip/7za";
// Format 5 is expected to pass this full path to 7-Zip. The self-extracting rows fill it in for
// {SFX}, and a later test looks for it when the tool is reached through a link.
const std::string kSfxModule = "/usr/lib/p7zip/7zCon.sfx";

// One descriptor, closed on destruction.
class Fd {
 public:
  // An empty holder keeps -1, which reset and the destructor skip, so it can be filled later
  // through addr.
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left with -1, so a descriptor that moves between two holders is closed once, by
  // the last one.
  Fd(Fd &&o) noexcept : fd_(o.release()) {}
  // The argument is released before reset runs. Moving an object onto itself therefore keeps its
  // descriptor: release sets fd_ to -1, reset finds nothing to close and stores the number again.
  Fd &operator=(Fd &&o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // For calls that return a descriptor through a pointer. A descriptor already held would be
  // overwritten without being closed, so this is for an empty holder.
  int *addr() { return &fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the old descriptor first and then stores the new one, so the argument must not be the
  // descriptor already held: it would be closed and kept.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A pipe a child writes and the test reads.
struct ReadPipe {
  // The child end goes to a builder and must be reset here once the tool has started. While the
  // test keeps a copy of that write end, read_all never sees the end of the stream.
  Fd parent, child;
  ReadPipe() { EXPECT_EQ(util_create_read_pipe(parent.addr(), child.addr()), 0); }
};
// A pipe the test writes and a child reads.
struct WritePipe {
  // The child end is the read end. The test resets it after the start, so that a write fails once
  // the tool has gone. Resetting parent is what tells the tool that its input has ended.
  Fd parent, child;
  WritePipe() { EXPECT_EQ(util_create_write_pipe(parent.addr(), child.addr()), 0); }
};

// Blocks until every copy of the write end is closed. A read error other than EINTR ends the loop
// like the end of the stream, and the bytes read so far are returned.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt a read before any byte arrives. Taken as an end, it would cut the
    // output short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A tool may stop reading early (bsdtar on a stream it cannot read): the
// writer then sees EPIPE instead of dying of SIGPIPE.
[[maybe_unused]] const bool kSigpipeIgnored = (std::signal(SIGPIPE, SIG_IGN), true);

// Writes data until done or the reader has gone; false in the second case.
bool write_all(int fd, const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    // A pipe may accept just a part. If 4096 of 10000 bytes go through, done becomes 4096 and the
    // next call offers the remaining 5904.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // errno still holds the reason of the failed write at this point. The release test reads it
    // after this return and expects EPIPE.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A file for a child's standard error (close-on-exec; the runner hands it
// over as descriptor 2 only).
Fd open_log(const std::string &path) { return Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)); }

// Waits for the tool and then reads its exit code, in that order. A tool that fails is no failure
// of the wait: tests that expect exit code 2 or 255 pass through this same check for 0.
uint32_t finish(const Job &job) {
  EXPECT_EQ(zelkor_cmd_finish(job.get()), 0);
  return zelkor_cmd_get_exitcode(job.get());
}

// "Path = " entries of 7-Zip's technical listing, without the archive's.
std::vector<std::string> seven_entries(const std::string &archive, const std::string &password = "") {
  // -slt prints one property a line, which makes the names easy to find. -ba drops the heading
  // block, where the archive's own path would appear as one more "Path = " line.
  std::vector<std::string> argv = {kSevenZip, "l", "-slt", "-ba"};
  if (!password.empty()) argv.push_back("-p" + password);
  // Ends the switches, so an archive path that begins with a dash is still taken as a file.
  argv.push_back("--");
  argv.push_back(archive);
  auto r = run(argv);
  EXPECT_TRUE(r.ok()) << r.describe();
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = r.out.find("Path = ", pos)) != std::string::npos) {
    // The name runs from behind the 7 characters of "Path = " to the line feed. For "Path =
    // a.txt\n" at position 0 the line feed is at 12, and 12 - 0 - 7 = 5 characters give "a.txt".
    size_t nl = r.out.find('\n', pos);
    out.push_back(r.out.substr(pos + 7, nl - pos - 7));
    pos = nl;
  }
  // Sorting makes the result independent of the order inside the archive. Callers have to compare
  // it with a sorted list.
  std::sort(out.begin(), out.end());
  return out;
}

// 7-Zip's technical listing of an archive (its "Method" and "Encrypted" lines).
std::string seven_listing(const std::string &archive, const std::string &password) {
  // Unlike seven_entries, this keeps the heading block and hands over the password even when it is
  // empty. The whole text is returned, and the caller searches it for the method name.
  auto r = run({kSevenZip, "l", "-slt", "-p" + password, "--", archive});
  EXPECT_TRUE(r.ok()) << r.describe();
  return r.out;
}

// Counts the message boxes the error trace shows; the trace is armed anew.
class BoxCounter {
 public:
  // The hook receives this object's address as its context, so the object must stay where it is
  // until the destructor unregisters it. One counter may live at a time: the end of a second one
  // would also unhook the first.
  BoxCounter() {
    ResetDebugError();
    zelkorw_set_message_box(&BoxCounter::count, this);
  }
  ~BoxCounter() {
    zelkorw_set_message_box(nullptr, nullptr);
    ResetDebugError();
  }
  int boxes() const { return boxes_; }

 private:
  // Static, because the hook takes a plain function pointer; the object comes back through self.
  // The answer is that of a pressed OK button, so the traced code goes on without a user.
  static int count(void *self, const char *, const char *, unsigned int) {
    ++static_cast<BoxCounter *>(self)->boxes_;
    return ZK_IDOK;
  }
  int boxes_ = 0;
};

// ---- command lines ------------------------------------------------------

struct TarCase {
  const char *what;
  int format;
  std::vector<std::string> names;  // none: a null list
  // Needed beside names, because an empty vector still becomes a list object. Only this flag makes
  // the test pass a null pointer.
  bool null_list;
  std::string expected_tail;  // after the quoted tool path
};

// GoogleTest calls this to name the failing row; without it the parameter would be printed as raw
// bytes.
void PrintTo(const TarCase &c, std::ostream *os) { *os << c.what; }

// Each row of the table below is run as one test of its own, with its own temporary folder.
class TarCommandLine : public ::testing::TestWithParam<TarCase> {};

// Starts the real bsdtar with the named files in its working folder and compares the whole command
// line, character by character. The exit code is not checked here, since the row is about the text
// alone.
TEST_P(TarCommandLine, Exact) {
  const TarCase &c = GetParam();
  TempDir dir;
  for (const std::string &n : c.names) write_file(dir.file(n), "x");
  List names = make_list(c.names);
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_tar_create(kTar.c_str(), c.format, dir.path().c_str(), c.null_list ? nullptr : names.get(),
                              INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, &raw),
            0);
  // From here the job is owned, so it is released even when an expectation below fails.
  Job job(raw);
  EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()), dq(kTar) + c.expected_tail);
  finish(job);
}

// Formats 0, 1 and 2 differ in the letters z and j alone: format 1 with a.txt gives -czvf. Names
// are quoted, and a quote inside a name is escaped. bsdtar would read "-v" and "-C" as options and
// "@x" as an archive to merge, so these get "./" in front, which keeps them file names. A null
// list ends the line after the options.
INSTANTIATE_TEST_SUITE_P(
    Table, TarCommandLine,
    ::testing::Values(
        TarCase{"plain tar", 0, {"a.txt", "b c"}, false, R"( -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags "a.txt" "b c")"},
        TarCase{"gzip", 1, {"a.txt"}, false, R"( -czvf - --no-read-sparse --no-xattrs --no-acls --no-fflags "a.txt")"},
        TarCase{"bzip2", 2, {"a.txt"}, false, R"( -cjvf - --no-read-sparse --no-xattrs --no-acls --no-fflags "a.txt")"},
        TarCase{"null list: the option alone", 0, {}, true, " -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags"},
        TarCase{"option-like and list-like names get ./", 0, {"-v", "@x", "-C"}, false,
                R"( -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags "./-v" "./@x" "./-C")"},
        TarCase{"quote and Japanese", 0, {"a\"b", "日本語.txt"}, false, R"( -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags "a\"b" "日本語.txt")"}));

// The three builders take different arguments. Each row wraps its call in a function that needs
// just the output pointer, so that one loop can start, compare and finish them all.
TEST(TarCommandLine, ExtractAndTest) {
  struct Row {
    const char *what;
    std::function<HRESULT(zelkor_cmd **)> build;
    std::string tail;
  };
  TempDir dir;
  const Row rows[] = {
      {"extract, overwrite",
       [&](zelkor_cmd **o) {
         return zelkor_untar_create(kTar.c_str(), dir.path().c_str(), 1, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                    o);
       },
       " -xvf - --no-xattrs --no-acls --no-fflags"},
      {"extract, keep existing",
       [&](zelkor_cmd **o) {
         // Overwrite 0 adds the letter k, which makes bsdtar keep files that are already there;
         // overwrite 1 leaves it out.
         return zelkor_untar_create(kTar.c_str(), dir.path().c_str(), 0, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                    o);
       },
       " -xkvf - --no-xattrs --no-acls --no-fflags"},
      {"test",
       [&](zelkor_cmd **o) {
         // The test builder takes no folder: -t lists the entries and unpacks nothing.
         return zelkor_testtar_create(kTar.c_str(), INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, o);
       },
       " -tf -"},
  };
  for (const Row &row : rows) {
    zelkor_cmd *raw = nullptr;
    ASSERT_EQ(row.build(&raw), 0) << row.what;
    Job job(raw);
    EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()), dq(kTar) + row.tail) << row.what;
    // The null device is an empty stream, which bsdtar reads as an empty
    // archive.
    EXPECT_EQ(finish(job), 0u) << row.what;
  }
}

struct SevenCase {
  const char *what;
  int format;
  const char *password;  // may be null
  std::vector<std::string> names;
  std::string archive;   // relative to the working folder when not absolute
  std::string expected;  // with {ARC} for the quoted archive argument
};

void PrintTo(const SevenCase &c, std::ostream *os) { *os << c.what; }

class SevenZipCommandLine : public ::testing::TestWithParam<SevenCase> {};

// The search goes on behind the inserted text. With "\n" replaced by "\r\n" in "a\nb", the match
// is at 1 and the next search starts at 3, on the b. Starting at 1 again would find the same line
// feed forever. The text to replace must not be empty, as an empty text matches everywhere.
std::string replace_all(std::string text, const std::string &what, const std::string &with) {
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
    text.replace(pos, what.size(), with);
  return text;
}

// Beyond comparing the text, this runs each command to its end and looks for the archive, so an
// expected line that 7-Zip would refuse cannot pass.
TEST_P(SevenZipCommandLine, Exact) {
  const SevenCase &c = GetParam();
  TempDir dir;
  for (const std::string &n : c.names) write_file(dir.file(n), "content of " + n);
  List names = make_list(c.names);
  // The real program, so that the module is found beside it.
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_sevenzip_create(kSevenZipReal.c_str(), c.format, dir.path().c_str(), names.get(), c.password,
                                   c.archive.c_str(), INVALID_HANDLE_VALUE, &raw),
            0);
  Job job(raw);
  // {SFX} in an expected text becomes the module's full path; rows without it stay unchanged.
  std::string expected = replace_all(c.expected, "{SFX}", kSfxModule);
  EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()), dq(kSevenZipReal) + expected);
  // Null and empty passwords are left out, because an empty text is found in any string. A
  // password in the table must also not occur by chance in the tool path or the file names, or
  // this check would fail.
  if (c.password && *c.password) {
    EXPECT_EQ(std::string(zelkor_cmd_get_cmdline(job.get())).find(c.password), std::string::npos)
        << "the password stands on the command line";
  }
  EXPECT_EQ(finish(job), 0u);
  // A relative archive path counts from the job's working folder and not from the test's own, so
  // it is looked up in dir.
  std::string archive_path = c.archive[0] == '/' ? c.archive : dir.file(c.archive);
  EXPECT_TRUE(file_exists(archive_path));
}

// A bare -p makes 7-Zip ask for the password, which keeps its text off the command line. Null and
// empty passwords drop the switch, and formats 3 and 4 drop it whatever is given. -spd turns
// wildcards off and -r- turns recursion by name off. Names stand behind "--" and need no change,
// but the archive path stands before it, so "-x.zip" becomes "./-x.zip".
INSTANTIATE_TEST_SUITE_P(
    Table, SevenZipCommandLine,
    ::testing::Values(
        SevenCase{"zip with password", 0, "p w", {"a.txt"}, "x.zip", R"( a -tzip "x.zip" -r- -p -spd -- "a.txt")"},
        SevenCase{"zip with empty password", 0, "", {"a.txt"}, "x.zip", R"( a -tzip "x.zip" -r- -spd -- "a.txt")"},
        SevenCase{"zip with null password", 0, nullptr, {"a.txt"}, "x.zip",
                  R"( a -tzip "x.zip" -r- -spd -- "a.txt")"},
        SevenCase{"AES-256 zip", 1, "pw", {"a.txt", "b c"}, "x.zip",
                  R"( a -tzip -mem=AES256 "x.zip" -r- -p -spd -- "a.txt" "b c")"},
        SevenCase{"7z", 2, "pw", {"a.txt"}, "x.7z", R"( a -t7z "x.7z" -r- -p -spd -- "a.txt")"},
        SevenCase{"zip never with password", 3, "pw", {"a.txt"}, "x.zip", R"( a -tzip "x.zip" -r- -spd -- "a.txt")"},
        SevenCase{"7z never with password", 4, "pw", {"a.txt"}, "x.7z", R"( a -t7z "x.7z" -r- -spd -- "a.txt")"},
        SevenCase{"self-extracting", 5, "pw", {"a.txt"}, "x.sfx", R"( a -sfx"{SFX}" "x.sfx" -r- -p -spd -- "a.txt")"},
        SevenCase{"self-extracting without password", 5, nullptr, {"a.txt"}, "x.sfx",
                  R"( a -sfx"{SFX}" "x.sfx" -r- -spd -- "a.txt")"},
        SevenCase{"names that look like switches, lists and wildcards", 3, nullptr, {"-v", "@x", "*", "a?b"},
                  "x.zip", R"( a -tzip "x.zip" -r- -spd -- "-v" "@x" "*" "a?b")"},
        SevenCase{"archive path that looks like a switch", 3, nullptr, {"a.txt"}, "-x.zip",
                  R"( a -tzip "./-x.zip" -r- -spd -- "a.txt")"},
        SevenCase{"archive path that looks like a list", 3, nullptr, {"a.txt"}, "@x.zip",
                  R"( a -tzip "./@x.zip" -r- -spd -- "a.txt")"}));

// The rows run in order on one real archive, and two folders receive its files. The archive has no
// password, so the row that gives one still has to end with 0.
TEST(SevenZipCommandLine, ExtractAndStream) {
  TempDir dir;
  const std::string archive = dir.file("in.zip");
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  write_file(dir.file("a.txt"), "abc");
  ASSERT_TRUE(run({kSevenZip, "a", "-tzip", archive, dir.file("a.txt")}).ok());
  // 7-Zip replaces a star in its -o switch by the archive's name: for in.zip, "o*t" would turn
  // into "oint". A folder really named with a star shows whether the builder avoids that.
  const std::string star = dir.file("o*t");
  ASSERT_EQ(mkdir(star.c_str(), 0700), 0);

  struct Row {
    const char *what;
    std::function<HRESULT(zelkor_cmd **)> build;
    std::string tail;
  };
  const Row rows[] = {
      {"extract, overwrite, no password",
       [&](zelkor_cmd **o) {
         return zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), out.c_str(), 1, nullptr,
                                         INVALID_HANDLE_VALUE, o);
       },
       " x -y  -o" + dq(out) + " -aoa -spd -- " + dq(archive)},
      {"extract, skip existing, empty password",
       [&](zelkor_cmd **o) {
         // On extraction an empty password differs from a null one: it is handed over as a bare
         // -p, while null adds no switch. When packing, both mean that there is no password.
         return zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), out.c_str(), 0, "",
                                         INVALID_HANDLE_VALUE, o);
       },
       " x -y  -o" + dq(out) + " -aos -p -spd -- " + dq(archive)},
      {"extract with a password: none on the command line",
       [&](zelkor_cmd **o) {
         return zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), out.c_str(), 1, "secret pw",
                                         INVALID_HANDLE_VALUE, o);
       },
       " x -y  -o" + dq(out) + " -aoa -spd -- " + dq(archive)},
      {"output folder with a star: the working folder",
       [&](zelkor_cmd **o) {
         // The folder's name must not appear behind -o, so the job runs inside that folder and
         // names it "." instead.
         return zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), star.c_str(), 1, nullptr,
                                         INVALID_HANDLE_VALUE, o);
       },
       " x -y  -o\".\" -aoa -spd -- " + dq(archive)},
      {"single stream to standard output",
       [&](zelkor_cmd **o) {
         // -so sends the content to standard output. There is no output folder, and no switch
         // about existing files is needed.
         return zelkor_unsevenzipunzip_create(kSevenZip.c_str(), archive.c_str(), INVALID_HANDLE_VALUE,
                                              INVALID_HANDLE_VALUE, o);
       },
       " x -y  -so -spd -- " + dq(archive)},
  };
  for (const Row &row : rows) {
    zelkor_cmd *raw = nullptr;
    ASSERT_EQ(row.build(&raw), 0) << row.what;
    Job job(raw);
    EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()), dq(kSevenZip) + row.tail) << row.what;
    EXPECT_EQ(finish(job), 0u) << row.what;
  }
  EXPECT_EQ(read_file(out + "/a.txt"), "abc");
  // The folder of the fourth row has to hold the file under its literal name, which the command
  // line alone could not prove.
  EXPECT_EQ(read_file(star + "/a.txt"), "abc") << "the star of the folder name was replaced";
}

// -Lw writes CR LF line ends, -x keeps half-width katakana and -m0 leaves MIME words undecoded.
// With the null device as input nkf converts nothing and ends with 0 at once.
TEST(NkfCommandLine, Exact) {
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_nkf_create(kNkf.c_str(), "UTF-8", "Shift_JIS", INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                              INVALID_HANDLE_VALUE, &raw),
            0);
  Job job(raw);
  EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()), dq(kNkf) + " --ic=UTF-8 --oc=Shift_JIS -Lw -x -m0");
  EXPECT_EQ(finish(job), 0u);
}

// ---- failures before the start ----------------------------------------

TEST(ArchiverFailure, OutOfRangeFormatsStartNothingAndTraceNothing) {
  BoxCounter boxes;
  TempDir dir;
  List names = make_list({"a.txt"});
  // A missing program: had a builder tried to start it, the start's own
  // error would come back instead.
  const std::string missing = dir.file("no-such-tool");
  const std::string archive = dir.file("x.zip");
  // The tar builder accepts 0 to 2, so 3 and 4, which the 7-Zip builder knows, must fail here. For
  // 7-Zip the range is 0 to 5, hence 6 and 7 in the second loop.
  for (int format : {3, 4, -1}) {
    // A pointer that is neither null nor valid and is never followed. It shows that the builder
    // itself sets the result to null, instead of leaving it as the caller had it.
    zelkor_cmd *job = reinterpret_cast<zelkor_cmd *>(0x1);
    EXPECT_EQ(zelkor_tar_create(missing.c_str(), format, dir.path().c_str(), names.get(), INVALID_HANDLE_VALUE,
                                INVALID_HANDLE_VALUE, &job),
              ZK_E_INVALID_DATA)
        << format;
    EXPECT_EQ(job, nullptr);
  }
  for (int format : {6, 7, -1}) {
    zelkor_cmd *job = reinterpret_cast<zelkor_cmd *>(0x1);
    EXPECT_EQ(zelkor_sevenzip_create(missing.c_str(), format, dir.path().c_str(), names.get(), "pw",
                                     archive.c_str(), INVALID_HANDLE_VALUE, &job),
              ZK_E_INVALID_DATA)
        << format;
    EXPECT_EQ(job, nullptr);
  }
  // A bad format comes back as a code without a message box, unlike the refusals and start errors
  // in the tests below, which show one each.
  EXPECT_EQ(boxes.boxes(), 0);
}

TEST(ArchiverFailure, MissingToolIsTheStartErrorTracedAndLeavesNothingOpen) {
  TempDir dir;
  const std::string missing = dir.file("no-such-tool");
  List names = make_list({"a.txt"});
  write_file(dir.file("a.txt"), "x");
  // Taken after the folder and the names exist, so that a later difference can come from a builder
  // alone. The rows with a password matter most: a pipe opened for it has to be closed again at
  // both ends when the start fails.
  const int fds_before = count_open_fds();
  struct Row {
    const char *what;
    std::function<HRESULT(zelkor_cmd **)> build;
  };
  const std::string archive = dir.file("x.7z");
  const Row rows[] = {
      {"tar", [&](zelkor_cmd **o) {
         return zelkor_tar_create(missing.c_str(), 0, dir.path().c_str(), names.get(), INVALID_HANDLE_VALUE,
                                  INVALID_HANDLE_VALUE, o);
       }},
      {"7-Zip with password pipe", [&](zelkor_cmd **o) {
         return zelkor_sevenzip_create(missing.c_str(), 2, dir.path().c_str(), names.get(), "pw", archive.c_str(),
                                       INVALID_HANDLE_VALUE, o);
       }},
      {"extract with password pipe", [&](zelkor_cmd **o) {
         return zelkor_unsevenzip_create(missing.c_str(), archive.c_str(), dir.path().c_str(), 1, "pw",
                                         INVALID_HANDLE_VALUE, o);
       }},
      {"nkf", [&](zelkor_cmd **o) {
         return zelkor_nkf_create(missing.c_str(), "UTF-8", "CP932", INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                                  INVALID_HANDLE_VALUE, o);
       }},
  };
  for (const Row &row : rows) {
    // A new counter for each row arms the trace again, so each failure has to show its own single
    // box.
    BoxCounter boxes;
    zelkor_cmd *job = reinterpret_cast<zelkor_cmd *>(0x1);
    EXPECT_EQ(row.build(&job), ZK_E_FILE_NOT_FOUND) << row.what;
    EXPECT_EQ(job, nullptr) << row.what;
    EXPECT_EQ(boxes.boxes(), 1) << row.what;
    EXPECT_EQ(count_open_fds(), fds_before) << row.what;
  }
}

TEST(ArchiverFailure, SevenZipRefusesWhatItCannotPassSafely) {
  TempDir dir;
  write_file(dir.file("a.txt"), "x");
  List names = make_list({"a.txt"});
  List empty = make_list({});
  const std::string archive = dir.file("x.7z");
  // The last two rows have valid names and the first two a valid password, so each row gives the
  // builder one reason to refuse.
  struct Row {
    const char *what;
    const stringlist *names;
    const char *password;
  };
  // Without names 7-Zip would pack the whole working folder; a password
  // is one line of 7-Zip's standard input.
  const Row rows[] = {
      {"empty name list", empty.get(), "pw"},
      {"null name list", nullptr, "pw"},
      {"password with a line feed", names.get(), "a\nb"},
      {"password with a carriage return", names.get(), "a\rb"},
  };
  for (const Row &row : rows) {
    BoxCounter boxes;
    zelkor_cmd *job = nullptr;
    EXPECT_EQ(zelkor_sevenzip_create(kSevenZip.c_str(), 2, dir.path().c_str(), row.names, row.password,
                                     archive.c_str(), INVALID_HANDLE_VALUE, &job),
              ZK_E_INVALIDARG)
        << row.what;
    EXPECT_EQ(job, nullptr);
    // The refusal has to come before 7-Zip runs; an archive on disk would mean that it was
    // started.
    EXPECT_FALSE(file_exists(archive)) << row.what;
    EXPECT_EQ(boxes.boxes(), 1) << row.what;
  }
  BoxCounter boxes;
  zelkor_cmd *job = nullptr;
  // Extraction hands the password over in the same way, as one line, so a line feed in it is
  // refused here too.
  EXPECT_EQ(zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), dir.path().c_str(), 1, "a\nb",
                                     INVALID_HANDLE_VALUE, &job),
            ZK_E_INVALIDARG);
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(boxes.boxes(), 1);
}

// ---- 7-Zip round trips ----------------------------------------------------

struct SevenZipBuild {
  // The exit code and the log count only when hr is 0. After a failed start they keep 0 and the
  // empty text, so a test that looks at exit_code alone could take a failed start for a success.
  HRESULT hr = 0;
  uint32_t exit_code = 0;
  std::string log;  // standard error
};

// Runs one packing job to its end and collects what the tests compare. The names are relative to
// workdir, and a null password is passed on as null.
SevenZipBuild make_archive(const std::string &tool, int format, const std::string &workdir,
                           const std::vector<std::string> &names, const char *password, const std::string &archive) {
  SevenZipBuild result;
  List list = make_list(names);
  TempDir logdir;
  const std::string log = logdir.file("err");
  Fd err = open_log(log);
  zelkor_cmd *raw = nullptr;
  result.hr = zelkor_sevenzip_create(tool.c_str(), format, workdir.c_str(), list.get(), password, archive.c_str(),
                                     err.get(), &raw);
  // The running tool has its own copy of the log's descriptor, so the test's copy is not needed
  // after the start, whether that worked or not.
  err.reset();
  if (result.hr != 0) return result;
  Job job(raw);
  result.exit_code = finish(job);
  // Read after finish, when the tool has written its last line, and before logdir goes out of
  // scope.
  result.log = read_file(log);
  return result;
}

// The counterpart of make_archive, with the linked 7-Zip. Overwrite 0 skips existing files and 1
// replaces them. Null and empty passwords are passed on unchanged, because they lead to different
// exit codes.
SevenZipBuild extract_archive(const std::string &archive, const std::string &outdir, int overwrite,
                              const char *password) {
  SevenZipBuild result;
  TempDir logdir;
  const std::string log = logdir.file("err");
  Fd err = open_log(log);
  zelkor_cmd *raw = nullptr;
  result.hr = zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), outdir.c_str(), overwrite, password,
                                       err.get(), &raw);
  err.reset();
  if (result.hr != 0) return result;
  Job job(raw);
  result.exit_code = finish(job);
  result.log = read_file(log);
  return result;
}

// A folder with a file, a subfolder and a name with blanks and quotes.
void fill_sources(const TempDir &dir) {
  write_file(dir.file("a.txt"), "first file\n");
  // A failed ASSERT leaves this helper but not the calling test, which would go on with an
  // incomplete folder.
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  write_file(dir.file("sub/b \"q\".txt"), "second file\n");
}

// Names and contents must match fill_sources; a change to one needs the same change in the other.
void expect_sources(const std::string &out) {
  EXPECT_EQ(read_file(out + "/a.txt"), "first file\n");
  EXPECT_EQ(read_file(out + "/sub/b \"q\".txt"), "second file\n");
}

struct RoundTrip {
  const char *what;
  int format;
  const char *password;
  const char *method;  // in 7-Zip's listing of the archive
};

void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.what; }

// The rows cover the formats that accept a password. Each archive is packed, listed, opened with a
// wrong password and opened with the right one.
class SevenZipRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SevenZipRoundTrip, EncryptedWithThePasswordAlone) {
  const RoundTrip &c = GetParam();
  TempDir src, out, out2;
  fill_sources(src);
  // The ending says nothing about the format, so 7-Zip has to take it from the command line. The
  // archive lies in the folder being packed, but only the two given names are packed, so it cannot
  // contain itself.
  const std::string archive = src.file("result.arc");
  SevenZipBuild made = make_archive(kSevenZip, c.format, src.path(), {"a.txt", "sub"}, c.password, archive);
  ASSERT_EQ(made.hr, 0);
  ASSERT_EQ(made.exit_code, 0u) << made.log;

  std::string listing = seven_listing(archive, c.password);
  // A correct extraction alone would also succeed if the password had been ignored. The listing
  // proves that the entries are encrypted, and with the method that belongs to the format.
  EXPECT_NE(listing.find("Encrypted = +"), std::string::npos) << listing;
  EXPECT_NE(listing.find(c.method), std::string::npos) << listing;

  // The wrong password is tried in a folder of its own, so that anything it leaves behind cannot
  // pass for the result of the correct extraction.
  SevenZipBuild wrong = extract_archive(archive, out2.path(), 1, "not the password");
  ASSERT_EQ(wrong.hr, 0);
  EXPECT_EQ(wrong.exit_code, 2u) << wrong.log;

  SevenZipBuild extracted = extract_archive(archive, out.path(), 1, c.password);
  ASSERT_EQ(extracted.hr, 0);
  EXPECT_EQ(extracted.exit_code, 0u) << extracted.log;
  expect_sources(out.path());
}

// Format 5 shows the same method as format 2, since a self-extracting file is a 7z archive behind
// a program. The passwords hold blanks, quotes and Japanese text, which have to reach 7-Zip
// unchanged through its input. The Japanese one is tested with 7z, because the zip formats refuse
// it.
INSTANTIATE_TEST_SUITE_P(Table, SevenZipRoundTrip,
                         ::testing::Values(RoundTrip{"zip", 0, "zip pass \"word\"", "ZipCrypto"},
                                           RoundTrip{"AES-256 zip", 1, "aes pass", "AES-256"},
                                           RoundTrip{"7z", 2, "7z pass", "7zAES"},
                                           RoundTrip{"7z with a Japanese password", 2, "日本語のパス", "7zAES"},
                                           RoundTrip{"self-extracting", 5, "sfx pass", "7zAES"}));

TEST(SevenZipRoundTrip, SelfExtractingArchiveRunsByItselfWithThePasswordOnItsInput) {
  TempDir src, out;
  fill_sources(src);
  const std::string archive = src.file("result.sfx");
  SevenZipBuild made = make_archive(kSevenZip, 5, src.path(), {"a.txt", "sub"}, "sfx pass", archive);
  ASSERT_EQ(made.hr, 0);
  ASSERT_EQ(made.exit_code, 0u) << made.log;
  // The archive is about to be started as a program, which needs the execute permission.
  ASSERT_EQ(chmod(archive.c_str(), 0700), 0);
  zk::test::RunOptions options;
  // The program asks for its password like 7-Zip itself and reads one line, so the line feed
  // belongs to the input. -y answers its other questions.
  options.input = "sfx pass\n";
  auto r = run({archive, "-y", "-o" + out.path()}, options);
  EXPECT_TRUE(r.ok()) << r.describe();
  expect_sources(out.path());
}

TEST(SevenZipRoundTrip, ModuleFoundThroughTheProgramFolderLink) {
  // bin/7za links to a wrapper script that runs the real program elsewhere.
  TempDir src;
  write_file(src.file("a.txt"), "x");
  const std::string archive = src.file("r.sfx");
  List names = make_list({"a.txt"});
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_sevenzip_create(kSevenZip.c_str(), 5, src.path().c_str(), names.get(), nullptr,
                                   archive.c_str(), INVALID_HANDLE_VALUE, &raw),
            0);
  Job job(raw);
  // The blank and the quotes around the path are part of the search, so a bare module name or
  // another folder would not match.
  EXPECT_NE(std::string(zelkor_cmd_get_cmdline(job.get())).find(" a -sfx\"" + kSfxModule + "\" "),
            std::string::npos)
      << zelkor_cmd_get_cmdline(job.get());
  EXPECT_EQ(finish(job), 0u);
}

TEST(SevenZipRoundTrip, ModuleInTheUsersFolderIsNotUsed) {
  // Given the bare module name, 7-Zip started through a link would look in
  // its working folder, the user's.
  TempDir bin, src;
  // The tool is started through this link, and no module lies beside the link. The builder has to
  // follow it to the real program's folder.
  ASSERT_EQ(symlink(kSevenZipReal.c_str(), bin.file("7za").c_str()), 0);
  write_file(src.file("a.txt"), "x");
  write_file(src.file("7zCon.sfx"), "NOT A MODULE");
  SevenZipBuild made = make_archive(bin.file("7za"), 5, src.path(), {"a.txt"}, nullptr, src.file("r.sfx"));
  ASSERT_EQ(made.hr, 0);
  EXPECT_EQ(made.exit_code, 0u) << made.log;
  // A self-extracting file starts with its module, so a working one begins with the ELF mark,
  // while the decoy would give "NOT ". The literal is in two parts because the E would otherwise
  // be read as one more hex digit of \x7f.
  EXPECT_EQ(read_file(src.file("r.sfx")).substr(0, 4), "\x7f" "ELF");
}

TEST(SevenZipRoundTrip, EmptyPasswordMakesAnArchiveWithoutPassword) {
  // These are the formats that would use a password; 3 and 4 ignore it in any case.
  for (int format : {0, 1, 2, 5}) {
    TempDir src, out;
    fill_sources(src);
    const std::string archive = src.file("plain.arc");
    SevenZipBuild made = make_archive(kSevenZip, format, src.path(), {"a.txt", "sub"}, "", archive);
    ASSERT_EQ(made.hr, 0);
    ASSERT_EQ(made.exit_code, 0u) << made.log;
    // All standard handles on the null device: nothing could answer a
    // password question.
    auto t = run({kSevenZip, "t", "-y", "--", archive});
    // An encrypted archive would end with 255 here, as the next test shows, so 0 proves that no
    // password was set.
    EXPECT_EQ(t.exit_code, 0) << format << t.describe();
  }
}

// Exit codes the flows rely on, as the installed 7-Zip gives them.
TEST(SevenZipExitCode, MissingPasswordEndsAt255WithoutWaiting) {
  TempDir src, out;
  fill_sources(src);
  const std::string archive = src.file("x.7z");
  ASSERT_EQ(make_archive(kSevenZip, 2, src.path(), {"a.txt"}, "pw", archive).exit_code, 0u);
  // Null gives no -p, so 7-Zip has to ask for the password. It finds no line to read and gives up
  // with 255 instead of waiting.
  SevenZipBuild none = extract_archive(archive, out.path(), 1, nullptr);
  ASSERT_EQ(none.hr, 0);
  EXPECT_EQ(none.exit_code, 255u) << none.log;
  // Empty gives a bare -p, which is an answer, though a wrong one: the decryption fails with 2.
  // The two codes tell a missing password from a wrong one.
  SevenZipBuild empty = extract_archive(archive, out.path(), 1, "");
  ASSERT_EQ(empty.hr, 0);
  EXPECT_EQ(empty.exit_code, 2u) << "the empty password is a wrong one: " << empty.log;
  // The test command on an encrypted archive with the null device as input.
  auto t = run({kSevenZip, "t", "-y", "--", archive});
  EXPECT_EQ(t.exit_code, 255) << t.describe();
  // A file that is no archive also ends with 2, so this code alone does not mean a wrong password.
  auto bad = run({kSevenZip, "t", "-y", "--", src.file("a.txt")});
  EXPECT_EQ(bad.exit_code, 2) << bad.describe();
}

TEST(SevenZipExitCode, ZipRefusesAPasswordOutsideAscii) {
  TempDir src;
  fill_sources(src);
  const std::string archive = src.file("x.zip");
  // Both zip formats are tried, with and without AES. The 7z format accepts such a password, as
  // the round trip with the Japanese one shows.
  for (int format : {0, 1}) {
    SevenZipBuild made = make_archive(kSevenZip, format, src.path(), {"a.txt"}, "日本", archive);
    ASSERT_EQ(made.hr, 0) << "a tool's own failure is no failure of the builder";
    EXPECT_EQ(made.exit_code, 2u) << made.log;
    // The refusal leaves no partial archive behind, so the second format starts from a clean
    // folder too.
    EXPECT_FALSE(file_exists(archive));
  }
}

TEST(SevenZipNames, EveryNameIsAFileName) {
  TempDir src, out;
  // Read as patterns, "*" would match the whole folder and "a?b" would match axb; "@list" would
  // read the file list, which names axb. The listing has to show exactly these six names.
  const std::vector<std::string> names = {"-v", "@list", "*", "a?b", "x y \"z\"", "日本語.txt"};
  for (const std::string &n : names) write_file(src.file(n), "file " + n);
  // Files the wildcards and the list would reach.
  write_file(src.file("axb"), "not chosen");
  write_file(src.file("list"), "axb\n");
  const std::string archive = src.file("names.zip");
  SevenZipBuild made = make_archive(kSevenZip, 3, src.path(), names, nullptr, archive);
  ASSERT_EQ(made.hr, 0);
  ASSERT_EQ(made.exit_code, 0u) << made.log;
  // seven_entries returns its names sorted, so the expected ones are sorted in the same way.
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seven_entries(archive), expected);

  SevenZipBuild extracted = extract_archive(archive, out.path(), 1, nullptr);
  ASSERT_EQ(extracted.exit_code, 0u) << extracted.log;
  for (const std::string &n : names) EXPECT_EQ(read_file(out.file(n)), "file " + n) << n;
  EXPECT_FALSE(file_exists(out.file("axb")));
}

TEST(SevenZipNames, AFileNameDoesNotPickUpNamesakesInSubfolders) {
  TempDir src;
  write_file(src.file("a.txt"), "chosen");
  ASSERT_EQ(mkdir(src.file("sub").c_str(), 0700), 0);
  write_file(src.file("sub/a.txt"), "not chosen");
  ASSERT_EQ(mkdir(src.file("dir").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(src.file("dir/deep").c_str(), 0700), 0);
  write_file(src.file("dir/deep/c.txt"), "inside a chosen folder");
  const std::string archive = src.file("x.7z");
  // With recursion by name on, a.txt would also bring in sub/a.txt. Switching it off does not
  // affect a folder that was chosen itself: dir is packed with all it contains, and its folders
  // are entries of their own.
  SevenZipBuild made = make_archive(kSevenZip, 4, src.path(), {"a.txt", "dir"}, nullptr, archive);
  ASSERT_EQ(made.exit_code, 0u) << made.log;
  EXPECT_EQ(seven_entries(archive), (std::vector<std::string>{"a.txt", "dir", "dir/deep", "dir/deep/c.txt"}));
}

TEST(SevenZipArchive, ExistingFileIsReplacedAndAMissingOneIsNoError) {
  TempDir src;
  fill_sources(src);
  const std::string archive = src.file("x.zip");
  // 7-Zip's add command opens an existing archive to update it and would fail on this text. The
  // job succeeds only if the old file is removed first.
  write_file(archive, "this is no archive");
  SevenZipBuild made = make_archive(kSevenZip, 3, src.path(), {"a.txt"}, nullptr, archive);
  ASSERT_EQ(made.hr, 0);
  EXPECT_EQ(made.exit_code, 0u) << made.log;
  EXPECT_EQ(seven_entries(archive), std::vector<std::string>{"a.txt"});
  // A second run makes a new archive instead of adding to the first.
  made = make_archive(kSevenZip, 3, src.path(), {"sub"}, nullptr, archive);
  EXPECT_EQ(made.exit_code, 0u) << made.log;
  EXPECT_EQ(seven_entries(archive), (std::vector<std::string>{"sub", "sub/b \"q\".txt"}));
}

TEST(SevenZipArchive, UndeletableArchivePathIsTracedAndStartsNothing) {
  TempDir src;
  fill_sources(src);
  const std::string archive = src.file("a-folder.zip");
  // A folder cannot be removed as a file, so clearing the way for the new archive fails.
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  BoxCounter boxes;
  // With a tool that does not exist, an attempted start would return the not-found error. Any
  // other error shows that the builder stopped earlier.
  const std::string missing = src.file("no-such-tool");
  List names = make_list({"a.txt"});
  zelkor_cmd *job = nullptr;
  HRESULT hr = zelkor_sevenzip_create(missing.c_str(), 3, src.path().c_str(), names.get(), nullptr, archive.c_str(),
                                      INVALID_HANDLE_VALUE, &job);
  EXPECT_LT(hr, 0);
  EXPECT_NE(hr, ZK_E_FILE_NOT_FOUND) << "the start was attempted";
  EXPECT_EQ(job, nullptr);
  EXPECT_EQ(boxes.boxes(), 1);
}

TEST(SevenZipArchive, SkipOrOverwriteExistingFiles) {
  TempDir src;
  fill_sources(src);
  const std::string archive = src.file("x.7z");
  ASSERT_EQ(make_archive(kSevenZip, 4, src.path(), {"a.txt"}, nullptr, archive).exit_code, 0u);
  struct Row {
    int overwrite;
    const char *expected;
  };
  // The file is already there with other content, so the text found afterwards tells which of the
  // two was kept. Skipping is no failure: both rows end with 0.
  for (const Row &row : {Row{0, "kept"}, Row{1, "first file\n"}}) {
    TempDir out;
    write_file(out.file("a.txt"), "kept");
    SevenZipBuild r = extract_archive(archive, out.path(), row.overwrite, nullptr);
    EXPECT_EQ(r.exit_code, 0u) << r.log;
    EXPECT_EQ(read_file(out.file("a.txt")), row.expected) << row.overwrite;
  }
}

TEST(SevenZipArchive, ArchiveNameWithWildcardsIsOneArchive) {
  TempDir src, out;
  fill_sources(src);
  const std::string archive = src.file("a?c.7z");
  ASSERT_EQ(make_archive(kSevenZip, 4, src.path(), {"a.txt"}, nullptr, archive).exit_code, 0u);
  // A namesake the wildcard would reach as well.
  ASSERT_EQ(make_archive(kSevenZip, 4, src.path(), {"sub"}, nullptr, src.file("abc.7z")).exit_code, 0u);
  SevenZipBuild r = extract_archive(archive, out.path(), 1, nullptr);
  EXPECT_EQ(r.exit_code, 0u) << r.log;
  EXPECT_TRUE(file_exists(out.file("a.txt")));
  // Had the name worked as a pattern, abc.7z would have been extracted too and would have left
  // this folder.
  EXPECT_FALSE(file_exists(out.file("sub")));
}

TEST(SevenZipStream, SingleCompressedStreamToStandardOutput) {
  TempDir src;
  std::string content;
  // The lines add up to 208890 bytes, more than a pipe holds by default on Linux, so the tool
  // cannot finish until somebody reads.
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\n";
  write_file(src.file("data.txt"), content);
  ASSERT_TRUE(run({"gzip", "-k", src.file("data.txt")}).ok());
  ReadPipe out;
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_unsevenzipunzip_create(kSevenZip.c_str(), src.file("data.txt.gz").c_str(), out.child.get(),
                                          INVALID_HANDLE_VALUE, &raw),
            0);
  Job job(raw);
  out.child.reset();
  // Reading comes before finish. The other way round, the test would wait for the tool while the
  // tool waits for room in the pipe.
  EXPECT_EQ(read_all(out.parent.get()), content);
  EXPECT_EQ(finish(job), 0u);
}

// ---- bsdtar -----------------------------------------------------------

// bsdtar writes into a pipe and a second bsdtar extracts from it, both
// running at once, as bsdtar and gpg do in the flows.
struct TarPipeline {
  // The codes keep 0 when a job was not started; that failure is recorded by the expectation at
  // its start.
  uint32_t create_code = 0, extract_code = 0;
  std::string create_log, extract_log;
};

TarPipeline tar_through_pipe(const std::string &src, const std::vector<std::string> &names, int format,
                             const std::string &dest, int overwrite) {
  TarPipeline result;
  TempDir logs;
  List list = make_list(names);
  WritePipe stream;  // parent end unused: the creator writes the child end
  Fd create_err = open_log(logs.file("c")), extract_err = open_log(logs.file("x"));
  zelkor_cmd *c = nullptr, *x = nullptr;
  // The extractor reads the pipe's read end (stream.child); the creator
  // writes its write end (stream.parent).
  EXPECT_EQ(zelkor_untar_create(kTar.c_str(), dest.c_str(), overwrite, stream.child.get(), extract_err.get(), &x), 0);
  Job extract(x);
  EXPECT_EQ(zelkor_tar_create(kTar.c_str(), format, src.c_str(), list.get(), stream.parent.get(), create_err.get(),
                              &c),
            0);
  Job create(c);
  // Both ends are closed once both tools run. A write end left open here would keep the extractor
  // waiting for more after the creator has ended, and a read end left open would keep the creator
  // writing if the extractor died.
  stream.child.reset();
  stream.parent.reset();
  create_err.reset();
  extract_err.reset();
  // The creator can be waited for first, because the extractor is already running and empties the
  // pipe meanwhile.
  if (create) result.create_code = finish(create);
  if (extract) result.extract_code = finish(extract);
  result.create_log = read_file(logs.file("c"));
  result.extract_log = read_file(logs.file("x"));
  return result;
}

TEST(TarRoundTrip, AwkwardNamesThroughAPipe) {
  TempDir src, dest;
  const std::vector<std::string> names = {"plain.txt", "with blank.txt", "quote\"d 'single'", "-v", "-C", "@arc",
                                          "日本語のファイル.txt", "folder"};
  for (const std::string &n : names)
    if (n != "folder") write_file(src.file(n), "content of " + n);
  ASSERT_EQ(mkdir(src.file("folder").c_str(), 0700), 0);
  write_file(src.file("folder/inner file.txt"), "inner");
  // "@arc" names a valid archive: read as a list it would add that archive's
  // entries instead of the file.
  ASSERT_TRUE(run({kTar, "-cf", src.file("@arc"), "-C", src.path(), "plain.txt"}).ok());
  const std::string arc_bytes = read_file(src.file("@arc"));

  // The extractor is not told the format: bsdtar recognises gzip and bzip2 by itself, so one
  // extracting command serves all three.
  for (int format : {0, 1, 2}) {
    TempDir out;
    TarPipeline r = tar_through_pipe(src.path(), names, format, out.path(), 1);
    EXPECT_EQ(r.create_code, 0u) << format << r.create_log;
    EXPECT_EQ(r.extract_code, 0u) << format << r.extract_log;
    for (const std::string &n : names) {
      // These two do not hold the common text: one is a folder and the other was replaced by an
      // archive. Both are checked below.
      if (n == "folder" || n == "@arc") continue;
      EXPECT_EQ(read_file(out.file(n)), "content of " + n) << format << n;
    }
    EXPECT_EQ(read_file(out.file("@arc")), arc_bytes) << format;
    EXPECT_EQ(read_file(out.file("folder/inner file.txt")), "inner") << format;
    // Verbose lines: "a " for every name added, "x " for every entry extracted.
    EXPECT_NE(r.create_log.find("a ./-v\n"), std::string::npos) << r.create_log;
    EXPECT_NE(r.create_log.find("a with blank.txt\n"), std::string::npos) << r.create_log;
    EXPECT_NE(r.extract_log.find("x ./@arc\n"), std::string::npos) << r.extract_log;
  }
}

TEST(TarRoundTrip, KeepOrOverwriteExistingFiles) {
  TempDir src;
  write_file(src.file("a.txt"), "from the archive");
  struct Row {
    int overwrite;
    const char *expected;
  };
  for (const Row &row : {Row{0, "kept"}, Row{1, "from the archive"}}) {
    TempDir out;
    write_file(out.file("a.txt"), "kept");
    // Packing works the same in both rows; only the extractor's treatment of the existing file
    // differs.
    TarPipeline r = tar_through_pipe(src.path(), {"a.txt"}, 0, out.path(), row.overwrite);
    EXPECT_EQ(r.create_code, 0u) << r.create_log;
    EXPECT_EQ(read_file(out.file("a.txt")), row.expected) << row.overwrite << r.extract_log;
  }
}

TEST(TarRoundTrip, WrittenToAFileAsGpgWouldReadIt) {
  TempDir src, dir;
  write_file(src.file("a b.txt"), "x");
  const std::string tarfile = dir.file("out.tar");
  Fd file(::open(tarfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  List names = make_list({"a b.txt"});
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_tar_create(kTar.c_str(), 0, src.path().c_str(), names.get(), file.get(), INVALID_HANDLE_VALUE,
                              &raw),
            0);
  Job job(raw);
  // bsdtar writes through its own copy of the descriptor, so closing this one early loses nothing.
  file.reset();
  EXPECT_EQ(finish(job), 0u);
  EXPECT_EQ(tar_entries(tarfile), std::vector<std::string>{"a b.txt"});
}

// ---- what bsdtar neither stores nor restores ---------------------------

// A downloaded file as browsers leave it: its origin in an extended
// attribute, and a file flag (nodump, harmless to a test folder).
constexpr char kOriginAttr[] = "user.xdg.origin.url";
constexpr char kOrigin[] = "https://downloads.example.org/private/report.pdf";

// Gives path the origin attribute and the nodump flag; false (with why)
// where the file system keeps neither.
bool mark_as_downloaded(const std::string &path, std::string *why) {
  // One is taken off the size to leave out the closing zero byte, so the attribute holds the text
  // alone.
  if (::setxattr(path.c_str(), kOriginAttr, kOrigin, sizeof kOrigin - 1, 0) != 0) {
    *why = std::string("no user extended attributes here: ") + std::strerror(errno);
    return false;
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  // The flags are read first because setting them replaces the whole set; this way nodump is added
  // to what the file has. If the open failed, the descriptor is -1 and this call fails as well, so
  // that case also returns false.
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
    *why = std::string("no file flags here: ") + std::strerror(errno);
    return false;
  }
  flags |= FS_NODUMP_FL;
  if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) {
    *why = std::string("no file flags here: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The call returns the length of the value, so 0 or more means that the attribute exists. A value
// longer than the buffer would be an error and count as absent; the one used here is far shorter.
bool has_origin(const std::string &path) {
  char value[256];
  return ::getxattr(path.c_str(), kOriginAttr, value, sizeof value) >= 0;
}

// A file that cannot be opened counts as having no flag, so a test that expects none should also
// check that the file is there.
bool has_nodump(const std::string &path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  int flags = 0;
  return fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NODUMP_FL) != 0;
}

TEST(TarMetadata, DownloadOriginAndFileFlagsStayOutOfTheStream) {
  TempDir src, work;
  write_file(src.file("report.pdf"), "the report");
  std::string why;
  // A file system without attributes or flags proves nothing either way, so the test is skipped
  // with the reason and not failed.
  if (!mark_as_downloaded(src.file("report.pdf"), &why)) GTEST_SKIP() << why;

  // bsdtar's own default stores both: the comparison shows the test can see them.
  ASSERT_TRUE(run({kTar, "-cf", work.file("default.tar"), "-C", src.path(), "report.pdf"}).ok());
  const std::string by_default = read_file(work.file("default.tar"));
  ASSERT_NE(by_default.find(kOrigin), std::string::npos);
  ASSERT_NE(by_default.find("fflags"), std::string::npos);

  for (int format : {0, 1, 2}) {
    const std::string archive = work.file("job" + std::to_string(format));
    Fd file(::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    List names = make_list({"report.pdf"});
    zelkor_cmd *raw = nullptr;
    ASSERT_EQ(zelkor_tar_create(kTar.c_str(), format, src.path().c_str(), names.get(), file.get(),
                                INVALID_HANDLE_VALUE, &raw),
              0);
    Job job(raw);
    file.reset();
    ASSERT_EQ(finish(job), 0u) << format;
    // The stream as it leaves the program, uncompressed.
    const std::string plain = run({kTar, "-xOf", archive}).out;
    EXPECT_EQ(plain, "the report") << format;
    std::string stream = read_file(archive);
    // The search below would find nothing in compressed bytes, whatever they contain, so formats 1
    // and 2 are unpacked first. The argument behind the script becomes $0, and the quotes keep a
    // path with blanks whole.
    if (format != 0) stream = run({"sh", "-c", std::string(format == 1 ? "gzip" : "bzip2") + " -dc < \"$0\"", archive}).out;
    EXPECT_EQ(stream.find(kOrigin), std::string::npos) << format;
    // The name of the header field is searched for besides the value, so an attribute stored in
    // encoded form would be noticed too.
    EXPECT_EQ(stream.find("xattr"), std::string::npos) << format;
    EXPECT_EQ(stream.find("fflags"), std::string::npos) << format;
  }
}

TEST(TarMetadata, ExtractionRestoresNoAttributesOrFlagsEvenAsRoot) {
  TempDir src, work;
  write_file(src.file("report.pdf"), "the report");
  std::string why;
  if (!mark_as_downloaded(src.file("report.pdf"), &why)) GTEST_SKIP() << why;
  // An archive that carries both, as another program may write it.
  ASSERT_TRUE(run({kTar, "-cf", work.file("carrying.tar"), "--xattrs", "--fflags", "-C", src.path(), "report.pdf"})
                  .ok());
  // The comparison is made for root alone, because an ordinary user may get neither back by
  // default. Then the checks below still hold, but prove less.
  if (::geteuid() == 0) {
    // As root bsdtar's default restores both: the test can see them.
    TempDir plain;
    ASSERT_TRUE(run({kTar, "-xf", work.file("carrying.tar"), "-C", plain.path()}).ok());
    ASSERT_TRUE(has_origin(plain.file("report.pdf")));
    ASSERT_TRUE(has_nodump(plain.file("report.pdf")));
  }
  for (int overwrite : {0, 1}) {
    TempDir dest;
    WritePipe in;
    zelkor_cmd *raw = nullptr;
    ASSERT_EQ(zelkor_untar_create(kTar.c_str(), dest.path().c_str(), overwrite, in.child.get(), INVALID_HANDLE_VALUE,
                                  &raw),
              0);
    Job job(raw);
    in.child.reset();
    // The stream is written by a second thread while this one waits in finish. Closing the write
    // end inside the thread gives bsdtar the end of its input, without which it would never
    // finish.
    std::thread writer([&] {
      write_all(in.parent.get(), read_file(work.file("carrying.tar")));
      in.parent.reset();
    });
    const uint32_t code = finish(job);
    // The join cannot hang: if bsdtar ends early, no reader is left, since the test's read end is
    // closed, and write_all returns false.
    writer.join();
    EXPECT_EQ(code, 0u) << overwrite;
    EXPECT_EQ(read_file(dest.file("report.pdf")), "the report") << overwrite;
    EXPECT_FALSE(has_origin(dest.file("report.pdf"))) << overwrite;
    EXPECT_FALSE(has_nodump(dest.file("report.pdf"))) << overwrite;
  }
}

TEST(TarTest, ExitCodeOfTheListingTest) {
  TempDir src;
  write_file(src.file("a.txt"), "x");
  ASSERT_TRUE(run({kTar, "-cf", src.file("t.tar"), "-C", src.path(), "a.txt"}).ok());
  ASSERT_TRUE(run({kTar, "-czf", src.file("t.tgz"), "-C", src.path(), "a.txt"}).ok());
  ASSERT_TRUE(run({kSevenZip, "a", "-tzip", src.file("t.zip"), src.file("a.txt")}).ok());
  const std::string tar = read_file(src.file("t.tar"));
  // The row holds the whole stream and the exit code it must lead to. The cut tar ends at 600
  // bytes, which is one header block of 512 and 88 bytes of the next, so the archive breaks off in
  // the middle of a block.
  struct Row {
    const char *what;
    std::string stream;
    uint32_t code;
  };
  const Row rows[] = {
      {"tar", tar, 0},
      {"gzip tar", read_file(src.file("t.tgz")), 0},
      {"text", "this is plain text\n", 1},
      {"cut tar", tar.substr(0, 600), 1},
      // bsdtar reads more than tar: these pass the test as well.
      {"empty stream", "", 0},
      {"zip", read_file(src.file("t.zip")), 0},
  };
  for (const Row &row : rows) {
    WritePipe in;
    zelkor_cmd *raw = nullptr;
    ASSERT_EQ(zelkor_testtar_create(kTar.c_str(), in.child.get(), INVALID_HANDLE_VALUE, &raw), 0);
    Job job(raw);
    in.child.reset();
    // A second thread feeds the stream, so the wait below can begin at once. A tool that rejects
    // its input early makes write_all stop, which is no failure here.
    std::thread writer([&] {
      write_all(in.parent.get(), row.stream);
      in.parent.reset();
    });
    uint32_t code = finish(job);
    writer.join();
    EXPECT_EQ(code, row.code) << row.what;
  }
}

TEST(TarCancel, EndedThroughItsProcessHandle) {
  TempDir dest;
  WritePipe in;  // never written: bsdtar waits for its stream
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_untar_create(kTar.c_str(), dest.path().c_str(), 1, in.child.get(), INVALID_HANDLE_VALUE, &raw), 0);
  Job job(raw);
  in.child.reset();
  HANDLE process = zelkor_cmd_get_process_handle(job.get());
  ASSERT_NE(process, INVALID_HANDLE_VALUE);
  // The handle still belongs to the job. Ending the process through it does not replace finish,
  // which has to collect the exit code.
  EXPECT_EQ(cmdez_terminate_process(process), 0);
  EXPECT_EQ(finish(job), 0xFFFFFFFFu);
  // After finish the job gives out no process handle, so a late cancel cannot reach a process that
  // has ended.
  EXPECT_EQ(zelkor_cmd_get_process_handle(job.get()), INVALID_HANDLE_VALUE);
}

TEST(TarCancel, ReleaseOfARunningJobEndsTheTool) {
  TempDir dest;
  WritePipe in;
  zelkor_cmd *raw = nullptr;
  // The raw pointer is kept without a Job, because this test releases it itself and looks at what
  // the call leaves in it.
  ASSERT_EQ(zelkor_untar_create(kTar.c_str(), dest.path().c_str(), 1, in.child.get(), INVALID_HANDLE_VALUE, &raw), 0);
  in.child.reset();
  EXPECT_EQ(zelkor_cmd_release(&raw), 0);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(zelkor_cmd_release(&raw), 0) << "null is accepted";
  // The tool is gone: nobody reads the stream any more.
  EXPECT_FALSE(write_all(in.parent.get(), std::string(1 << 20, 'x')));
  EXPECT_EQ(errno, EPIPE);
}

// ---- nkf --------------------------------------------------------------

std::string nkf_convert(const char *ic, const char *oc, const std::string &input, uint32_t *code) {
  // Two pipes connect the test with nkf. After the start both child ends are reset, so that nkf
  // sees the end of its input and read_all sees the end of the output.
  WritePipe in;
  ReadPipe out;
  zelkor_cmd *raw = nullptr;
  EXPECT_EQ(zelkor_nkf_create(kNkf.c_str(), ic, oc, in.child.get(), out.child.get(), INVALID_HANDLE_VALUE, &raw), 0);
  Job job(raw);
  in.child.reset();
  out.child.reset();
  // nkf writes while it still reads. If one thread wrote all the input first, a long text would
  // fill the output pipe, nkf would stop reading and both sides would wait forever.
  std::thread writer([&] {
    write_all(in.parent.get(), input);
    in.parent.reset();
  });
  std::string result = read_all(out.parent.get());
  writer.join();
  *code = job ? finish(job) : 0xDEADu;
  return result;
}

TEST(Nkf, Utf8ToShiftJisAndBackWithCrLf) {
  const std::string utf8_lf = "日本語テキスト\nline2 ①\n";
  // The expected bytes are written out, so the conversion is not checked against itself. The
  // circled one at the end, \x87\x40, belongs to CP932's additions to Shift_JIS, which is why the
  // rows name CP932.
  const std::string sjis_crlf =
      "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\r\nline2 \x87\x40\r\n";
  const std::string utf8_crlf = "日本語テキスト\r\nline2 ①\r\n";
  struct Row {
    const char *ic, *oc;
    std::string in, out;
  };
  // The first two rows go there and back, and the line ends stay CR LF on the way back. In
  // "a\nb\r\nc" the bare line feed gains a CR, the existing pair is not doubled and the last line
  // gets no line end. An empty input gives an empty output.
  const Row rows[] = {
      {"UTF-8", "CP932", utf8_lf, sjis_crlf},
      {"CP932", "UTF-8", sjis_crlf, utf8_crlf},
      {"UTF-8", "UTF-8", "a\nb\r\nc", "a\r\nb\r\nc"},
      {"UTF-8", "CP932", "", ""},
      // Half-width katakana and MIME-looking words stay as they were.
      {"UTF-8", "UTF-8", "ｶﾀｶﾅ =?UTF-8?B?5pel5pys?=\n", "ｶﾀｶﾅ =?UTF-8?B?5pel5pys?=\r\n"},
      {"CP932", "UTF-8", "\xb6\xc0 =?UTF-8?B?5pel5pys?=", "ｶﾀ =?UTF-8?B?5pel5pys?="},
  };
  for (const Row &row : rows) {
    uint32_t code = 0;
    EXPECT_EQ(nkf_convert(row.ic, row.oc, row.in, &code), row.out) << row.ic << " -> " << row.oc;
    EXPECT_EQ(code, 0u);
  }
}

TEST(Nkf, LargeTextFlowsThroughBothPipes) {
  std::string input;
  // Each line takes 3 bytes for the character, 1 to 5 digits and a line feed, 438890 bytes in all.
  // That is far more than a pipe holds by default, so the text has to flow through both pipes at
  // once.
  for (int i = 0; i < 50000; ++i) input += "行" + std::to_string(i) + "\n";
  uint32_t code = 0;
  std::string sjis = nkf_convert("UTF-8", "CP932", input, &code);
  EXPECT_EQ(code, 0u);
  std::string back = nkf_convert("CP932", "UTF-8", sjis, &code);
  EXPECT_EQ(code, 0u);
  // The first conversion adds a CR to each line and the second must not add another, so the result
  // is the input with each line end replaced once.
  EXPECT_EQ(back, replace_all(input, "\n", "\r\n"));
}

}  // namespace
