// Selections too large for one command line, against the real bsdtar,
// 7-Zip and gpg: the names reach the tool as a list on a descriptor of its
// own, every name arrives as one name, and a selection that fits keeps
// its names on the command line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/cmd_owners.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "zelkorw.h"

extern char **environ;

namespace {

using zk::test::read_file;
using zk::test::run;
using zk::test::TempDir;
using zk::test::write_file;
using zk::test::kSevenZip;
using zk::test::kTar;
using zk::test::dq;
using Job = zk::test::CmdJobPtr;
using GpgJob = zk::test::GpgJobPtr;
using List = zk::test::OwnedList;
using zk::test::make_list;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  int *addr() { return &fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A file a child writes through one of its standard handles.
Fd open_out(const std::string &path) {
  return Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

uint32_t finish(const Job &job) {
  EXPECT_EQ(zelkor_cmd_finish(job.get()), 0);
  return zelkor_cmd_get_exitcode(job.get());
}

// Every path below root, relative to it, sorted (folders too).
void walk(const std::string &root, const std::string &rel, std::vector<std::string> &out) {
  DIR *d = ::opendir((rel.empty() ? root : root + "/" + rel).c_str());
  ASSERT_NE(d, nullptr) << rel;
  while (dirent *e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string path = rel.empty() ? e->d_name : rel + "/" + e->d_name;
    out.push_back(path);
    struct stat st;
    if (::lstat((root + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk(root, path, out);
  }
  ::closedir(d);
}
std::vector<std::string> tree(const std::string &root) {
  std::vector<std::string> out;
  walk(root, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// The limit the system sets for a program's arguments and environment,
// as the job layer reckons it: a quarter of the stack limit, at most 6 MiB.
size_t start_limit() { return std::min(static_cast<size_t>(sysconf(_SC_ARG_MAX)), size_t{6} << 20); }
size_t cost(size_t length) { return length + 1 + sizeof(char *); }
size_t environment_cost() {
  size_t total = sizeof(char *);
  for (char **e = environ; *e; ++e) total += cost(std::strlen(*e));
  return total;
}

// count plain names of length bytes each ("n00000-xxx..."), distinct.
std::vector<std::string> plain_names(size_t count, size_t length) {
  std::vector<std::string> names;
  names.reserve(count);
  char head[32];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(head, sizeof head, "n%06zu-", i);
    std::string n = head;
    n.resize(length, 'x');
    names.push_back(n);
  }
  return names;
}

// At least 30,000 names, long enough together that they cannot stand on
// one command line.
std::vector<std::string> too_many_names() {
  size_t count = 30000;
  size_t length = start_limit() / count + 16;
  if (length > 200) {
    length = 200;
    count = start_limit() / cost(length) + 1000;
  }
  return plain_names(count, length);
}

// The names of the existing round trips, and those only a list can get
// wrong: blanks and tabs around a name, quotes, backslashes, line ends,
// switches, list files, wildcards, "-C", "%", Japanese, a name that is
// no UTF-8 (7-Zip refuses a list holding one unless told to read the
// list in the system's character set), a folder.
const std::vector<std::string> kAwkward = {
    "with blank.txt", " leading blank", "trailing blank ", "tab\tinside", "\tleading tab", "quote\"d 'single'",
    "\"", "\"quoted\"", "a\\\"b", "back\\slash", "ends in backslash\\", "-v", "-C", "@arc", "@x", "*", "a?b",
    "%20 %s%n", "日本語のファイル.txt", "Latin-1 caf\xe9", "line\nfeed", "carriage\rreturn", ";x", "#x", "folder"};

// Fills src with the selection (each file holding its own name; "folder"
// with a file inside, "@arc" a real archive) and decoys that a wildcard or
// a list file would reach.  Returns the paths an archive of the selection
// holds.
std::vector<std::string> fill(const TempDir &src, const std::vector<std::string> &selection) {
  for (const std::string &n : selection) {
    if (n == "folder" || n == "@arc") continue;
    write_file(src.file(n), n);
  }
  EXPECT_EQ(::mkdir(src.file("folder").c_str(), 0700), 0);
  write_file(src.file("folder/inner file.txt"), "inner");
  write_file(src.file("plain.txt"), "read from @arc");
  EXPECT_TRUE(run({kTar, "-cf", src.file("@arc"), "-C", src.path(), "plain.txt"}).ok());
  write_file(src.file("axb"), "decoy");
  write_file(src.file("x"), "axb\n");
  std::vector<std::string> held = selection;
  held.push_back("folder/inner file.txt");
  std::sort(held.begin(), held.end());
  return held;
}

std::vector<std::string> selection_with_awkward_names() {
  std::vector<std::string> names = too_many_names();
  // Among the plain names, so that order matters: "-C" before "folder".
  names.insert(names.begin() + static_cast<long>(names.size() / 2), kAwkward.begin(), kAwkward.end());
  return names;
}

// got and want hold the same paths; a difference is told by the paths
// missing and those too many, not by two lists of 30,000.
void expect_same_paths(const std::vector<std::string> &got, const std::vector<std::string> &want) {
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  auto some = [](const std::vector<std::string> &v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 10; ++i) s += " [" + v[i] + "]";
    return s;
  };
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing:" << some(missing);
  EXPECT_TRUE(extra.empty()) << extra.size() << " too many:" << some(extra);
}

// Every file of the selection holds its own name; "@arc" the archive.
void expect_contents(const TempDir &src, const std::string &out, const std::vector<std::string> &selection) {
  size_t wrong = 0;
  for (const std::string &n : selection) {
    if (n == "folder") continue;
    const std::string want = n == "@arc" ? read_file(src.file("@arc")) : n;
    const std::string path = out + "/" + n;
    if ((!zk::test::file_exists(path) || read_file(path) != want) && ++wrong < 5) ADD_FAILURE() << "content of " << n;
  }
  EXPECT_EQ(wrong, 0u);
  if (zk::test::file_exists(out + "/folder/inner file.txt"))
    EXPECT_EQ(read_file(out + "/folder/inner file.txt"), "inner");
}

// cmdline is prefix, a descriptor number, then suffix.
void expect_list_cmdline(const std::string &cmdline, const std::string &prefix, const std::string &suffix) {
  ASSERT_GE(cmdline.size(), prefix.size() + suffix.size() + 1) << cmdline;
  EXPECT_EQ(cmdline.substr(0, prefix.size()), prefix) << cmdline;
  EXPECT_EQ(cmdline.substr(cmdline.size() - suffix.size()), suffix) << cmdline;
  std::string number = cmdline.substr(prefix.size(), cmdline.size() - prefix.size() - suffix.size());
  EXPECT_FALSE(number.empty());
  EXPECT_TRUE(std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
      << cmdline;
}

size_t count_lines(const std::string &text, const std::string &head) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (text.compare(pos, head.size(), head) == 0) ++n;
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return n;
}

// bsdtar writes names into a tar file; its verbose lines go to a log.
struct TarRun {
  HRESULT hr = -1;
  uint32_t exit_code = 0xDEAD;
  std::string cmdline, log;
};
TarRun tar_to_file(const std::string &workdir, const std::vector<std::string> &names, const std::string &archive,
                   const std::string &log) {
  TarRun r;
  List list = make_list(names);
  Fd out = open_out(archive), err = open_out(log);
  zelkor_cmd *raw = nullptr;
  r.hr = zelkor_tar_create(kTar.c_str(), 0, workdir.c_str(), list.get(), out.get(), err.get(), &raw);
  Job job(raw);
  out.reset();
  err.reset();
  if (r.hr != 0) return r;
  r.cmdline = zelkor_cmd_get_cmdline(job.get());
  r.exit_code = finish(job);
  r.log = read_file(log);
  return r;
}

// ---- bsdtar -------------------------------------------------------------

TEST(TarListOfNames, SelectionTooLargeForOneCommandLineIsArchivedWhole) {
  TempDir src, out, work;
  const std::vector<std::string> names = selection_with_awkward_names();
  const std::vector<std::string> held = fill(src, names);
  const std::string archive = work.file("a.tar");
  TarRun r = tar_to_file(src.path(), names, archive, work.file("log"));
  ASSERT_EQ(r.hr, 0);
  EXPECT_EQ(r.exit_code, 0u) << r.log.substr(0, 2000);
  expect_list_cmdline(r.cmdline, dq(kTar) + " -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags --null -T /dev/fd/", "");
  // One verbose line per entry.
  EXPECT_EQ(count_lines(r.log, "a "), held.size());

  ASSERT_TRUE(run({kTar, "-xf", archive, "-C", out.path()}).ok());
  expect_same_paths(tree(out.path()), held);
  expect_contents(src, out.path(), names);
}

TEST(TarListOfNames, SelectionAtTheLimitStaysOnTheCommandLineAndStarts) {
  // Names that fill the room beside the environment and the reserve for
  // the program and its options exactly; one more goes to the list.
  const size_t length = 200;
  const size_t room = start_limit() - environment_cost() - (size_t{32} << 10);
  std::vector<std::string> names = plain_names(room / cost(length), length);
  TempDir src, work;
  for (const std::string &n : names) write_file(src.file(n), n);

  TarRun fits = tar_to_file(src.path(), names, work.file("fits.tar"), work.file("log"));
  ASSERT_EQ(fits.hr, 0) << "a selection judged to fit could not be started";
  EXPECT_EQ(fits.exit_code, 0u);
  EXPECT_EQ(fits.cmdline.find(" -T "), std::string::npos);
  EXPECT_EQ(fits.cmdline.substr(fits.cmdline.size() - length - 2), dq(names.back()));
  EXPECT_EQ(count_lines(fits.log, "a "), names.size());

  names.push_back("n-last-" + std::string(length - 7, 'x'));
  write_file(src.file(names.back()), "last");
  TarRun over = tar_to_file(src.path(), names, work.file("over.tar"), work.file("log"));
  ASSERT_EQ(over.hr, 0);
  EXPECT_EQ(over.exit_code, 0u);
  expect_list_cmdline(over.cmdline, dq(kTar) + " -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags --null -T /dev/fd/", "");
  EXPECT_EQ(count_lines(over.log, "a "), names.size());
}

TEST(TarListOfNames, SmallSelectionKeepsTheExactCommandLine) {
  TempDir src, work;
  const std::vector<std::string> names = {"a b", "-v", "@x", "line\nfeed"};
  for (const std::string &n : names) write_file(src.file(n), n);
  TarRun r = tar_to_file(src.path(), names, work.file("a.tar"), work.file("log"));
  ASSERT_EQ(r.hr, 0);
  EXPECT_EQ(r.exit_code, 0u) << r.log;
  EXPECT_EQ(r.cmdline, dq(kTar) + " -cvf - --no-read-sparse --no-xattrs --no-acls --no-fflags \"a b\" \"./-v\" \"./@x\" \"line\nfeed\"");
}

// ---- 7-Zip --------------------------------------------------------------

struct SevenCase {
  const char *what;
  int format;
  const char *password;
  const char *type;  // the type switch on the command line
  const char *password_switch;
};
void PrintTo(const SevenCase &c, std::ostream *os) { *os << c.what; }

class SevenZipListOfNames : public ::testing::TestWithParam<SevenCase> {};

TEST_P(SevenZipListOfNames, SelectionTooLargeForOneCommandLineIsArchivedWhole) {
  const SevenCase &c = GetParam();
  TempDir src, out, work;
  const std::vector<std::string> names = selection_with_awkward_names();
  const std::vector<std::string> held = fill(src, names);
  const std::string archive = work.file("names.arc");
  List list = make_list(names);
  Fd err = open_out(work.file("log"));
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_sevenzip_create(kSevenZip.c_str(), c.format, src.path().c_str(), list.get(), c.password,
                                   archive.c_str(), err.get(), &raw),
            0);
  Job job(raw);
  err.reset();
  // The names with a line end, which no list line can hold, stay operands.
  expect_list_cmdline(zelkor_cmd_get_cmdline(job.get()),
                      dq(kSevenZip) + " a " + c.type + " " + dq(archive) + " -r-" + c.password_switch +
                          " -spd -scsWIN @/dev/fd/",
                      " -- \"line\nfeed\" \"carriage\rreturn\"");
  EXPECT_EQ(finish(job), 0u) << read_file(work.file("log"));

  zelkor_cmd *xraw = nullptr;
  Fd xerr = open_out(work.file("xlog"));
  ASSERT_EQ(zelkor_unsevenzip_create(kSevenZip.c_str(), archive.c_str(), out.path().c_str(), 1, c.password,
                                     xerr.get(), &xraw),
            0);
  Job extract(xraw);
  xerr.reset();
  EXPECT_EQ(finish(extract), 0u) << read_file(work.file("xlog"));
  expect_same_paths(tree(out.path()), held);
  expect_contents(src, out.path(), names);
}

INSTANTIATE_TEST_SUITE_P(Table, SevenZipListOfNames,
                         ::testing::Values(SevenCase{"zip", 3, nullptr, "-tzip", ""},
                                           SevenCase{"7z with password", 2, "p w \"q\"", "-t7z", " -p"}));

TEST(SevenZipShortList, SmallSelectionKeepsTheExactCommandLine) {
  TempDir src, work;
  const std::vector<std::string> names = {"a b", "-v", "@x", "*", "line\nfeed"};
  for (const std::string &n : names) write_file(src.file(n), n);
  const std::string archive = work.file("x.zip");
  List list = make_list(names);
  zelkor_cmd *raw = nullptr;
  ASSERT_EQ(zelkor_sevenzip_create(kSevenZip.c_str(), 3, src.path().c_str(), list.get(), nullptr,
                                   archive.c_str(), INVALID_HANDLE_VALUE, &raw),
            0);
  Job job(raw);
  EXPECT_EQ(zelkor_cmd_get_cmdline(job.get()),
            dq(kSevenZip) + " a -tzip " + dq(archive) + " -r- -spd -- \"a b\" \"-v\" \"@x\" \"*\" \"line\nfeed\"");
  EXPECT_EQ(finish(job), 0u);
}

// ---- bsdtar into gpg ----------------------------------------------------

TEST(TarIntoGpg, SelectionTooLargeForOneCommandLineReachesGpgWhole) {
  zk::test::GnupgHome home;
  TempDir src, out, work;
  const std::vector<std::string> names = selection_with_awkward_names();
  const std::vector<std::string> held = fill(src, names);
  const std::string encrypted = work.file("a.tar.gpg");
  const char kPass[] = "pipe pass";

  List list = make_list(names);
  Fd data_r, data_w;
  ASSERT_EQ(util_create_read_pipe(data_r.addr(), data_w.addr()), 0);
  Fd tar_err = open_out(work.file("tar.log"));
  zelkor_cmd *traw = nullptr;
  ASSERT_EQ(zelkor_tar_create(kTar.c_str(), 0, src.path().c_str(), list.get(), data_w.get(), tar_err.get(), &traw),
            0);
  Job tar(traw);
  data_w.reset();
  tar_err.reset();
  Fd file = open_out(encrypted);
  zelkor_gpg *graw = nullptr;
  ASSERT_EQ(zelkor_gpg_create_encrypt(home.program().c_str(), home.path().c_str(), nullptr, nullptr, 0, nullptr,
                                      kPass, 0, 0, nullptr, data_r.get(), file.get(), INVALID_HANDLE_VALUE, &graw),
            0);
  GpgJob gpg(graw);
  data_r.reset();
  file.reset();

  EXPECT_EQ(finish(tar), 0u);
  ASSERT_EQ(zelkor_gpg_finish(gpg.get()), 0);
  EXPECT_EQ(zelkor_gpg_get_exitcode(gpg.get()), 0u);
  bool ended = false;
  for (stringlist_node *n = stringlist_get_head(zelkor_gpg_get_statuslist(gpg.get())); n; n = stringlist_get_next(n))
    if (zelkor_interpret_status(stringlist_get_string(n)) == ZELKOR_STATUS_END_ENCRYPTION) ended = true;
  EXPECT_TRUE(ended);
  EXPECT_NE(std::string(zelkor_cmd_get_cmdline(tar.get())).find(" --null -T /dev/fd/"), std::string::npos);

  const std::string plain = work.file("a.tar");
  auto dec = home.gpg({"--passphrase", kPass, "-o", plain, "-d", encrypted});
  ASSERT_TRUE(dec.ok()) << dec.describe();
  ASSERT_TRUE(run({kTar, "-xf", plain, "-C", out.path()}).ok());
  expect_same_paths(tree(out.path()), held);
  expect_contents(src, out.path(), names);
}

}  // namespace
