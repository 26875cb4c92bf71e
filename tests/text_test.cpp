// Text and path helpers: line ends, code-page conversion, folder creation,
// extensions, the inside-a-folder test and the escape decoders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/trace_boxes.h"
#include "zelkorw.h"

namespace {

using zk::test::TempDir;

class Text : public ::testing::Test {
 protected:
  void TearDown() override { zelkorw_force_codepage(nullptr); }
  zk::test::TraceBoxes boxes_;
};

// Restores the locale's own code page at the end of a scope.
struct ForcedCodepage {
  explicit ForcedCodepage(const char *cs) { zelkorw_force_codepage(cs); }
  ~ForcedCodepage() { zelkorw_force_codepage(nullptr); }
};

bool is_dir(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// ---- push_dh, util_lftocrlf -----------------------------------------------

TEST_F(Text, PushDhPrefixesTwoDashes) {
  char *p = push_dh("armor");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "--armor");
  util_free(p);
  std::string longest(65532, 'a'), too_long(65533, 'a');
  p = push_dh(longest.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::strlen(p), 65534u);
  util_free(p);
  EXPECT_EQ(push_dh(too_long.c_str()), nullptr);
}

TEST_F(Text, LfToCrLf) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"a\nb", "a\r\nb"},       {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"},
      {"a\r\rb\n", "a\r\rb\r\n"}, {"", ""},             {"\n", "\r\n"},
      {"no line end", "no line end"}, {"\r\n\n", "\r\n\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char *out = reinterpret_cast<char *>(1);
    ASSERT_EQ(util_lftocrlf(c.in, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.out);
    util_free(out);
  }
}

// ---- code-page conversion -------------------------------------------------

struct ConvCase {
  const char *what;
  const char *codepage;
  std::string ansi;  // in the code page
  std::string utf8;
};

TEST_F(Text, ConversionsBothWays) {
  const ConvCase cases[] = {
      {"ASCII is the same everywhere", "SHIFT_JIS", "gpg: key 1234", "gpg: key 1234"},
      {"hiragana", "SHIFT_JIS", "\x82\xA0\x82\xA2", "\xE3\x81\x82\xE3\x81\x84"},
      {"a trail byte 0x5C", "SHIFT_JIS", "\x95\x5C", "\xE8\xA1\xA8"},  // 表
      {"half-width katakana", "SHIFT_JIS", "\xB1", "\xEF\xBD\xB1"},
      {"empty", "SHIFT_JIS", "", ""},
      {"UTF-8 code page keeps the text", "UTF-8", "\xE3\x81\x82", "\xE3\x81\x82"},
  };
  for (const ConvCase &c : cases) {
    SCOPED_TRACE(c.what);
    ForcedCodepage cp(c.codepage);
    char *out = nullptr;
    ASSERT_EQ(util_sjistoutf8(c.ansi.c_str(), &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), c.utf8);
    util_free(out);
    out = nullptr;
    ASSERT_EQ(util_utf8tosjis(c.utf8.c_str(), &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), c.ansi);
    util_free(out);
  }
  EXPECT_TRUE(boxes_.count() == 0);
}

// Bad input is replaced, never refused.
TEST_F(Text, ConversionsReplaceWhatTheyCannotConvert) {
  ForcedCodepage cp("SHIFT_JIS");
  char *out = nullptr;
  ASSERT_EQ(util_utf8tosjis("a\xFF" "b", &out), 0);  // 0xFF is no UTF-8
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[std::strlen(out) - 1], 'b');
  EXPECT_GT(std::strlen(out), 2u);
  util_free(out);
  out = nullptr;
  ASSERT_EQ(util_utf8tosjis("x\xF0\x9F\x98\x80y", &out), 0);  // no emoji in Shift_JIS
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[std::strlen(out) - 1], 'y');
  util_free(out);
  out = nullptr;
  ASSERT_EQ(util_sjistoutf8("\x82", &out), 0);  // a lead byte without its trail
  ASSERT_NE(out, nullptr);
  util_free(out);
  EXPECT_TRUE(boxes_.count() == 0);
}

TEST_F(Text, ConversionThatCannotStartIsTracedAndLeavesOutNull) {
  ForcedCodepage cp("NO-SUCH-CHARSET-ZK");
  char *out = reinterpret_cast<char *>(1);
  EXPECT_LT(util_sjistoutf8("abc", &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(boxes_.count(), 1u);
}

// ---- util_pathfindextension -----------------------------------------------

TEST_F(Text, PathFindExtension) {
  const struct {
    const char *path;
    int offset;  // -1: the terminator
  } cases[] = {
      {"a.b.c", 3}, {".profile", -1}, {"dir.x/file", 3}, {"name.", 4}, {"", -1},
      {"noext", -1}, {"archive.tar.gpg", 11},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const char *p = util_pathfindextension(c.path);
    const int expect = c.offset < 0 ? static_cast<int>(std::strlen(c.path)) : c.offset;
    EXPECT_EQ(p - c.path, expect);
  }
}

TEST_F(Text, PathFindExtensionOfShiftJisNames) {
  ForcedCodepage cp("SHIFT_JIS");
  EXPECT_STREQ(util_pathfindextension("\x95\x5C.txt"), ".txt");  // 表.txt
  EXPECT_STREQ(util_pathfindextension("\x95\x5C/a.b/\x82\xA0"), ".b/\x82\xA0");
  // A first character of two bytes is not the dot either.
  EXPECT_EQ(*util_pathfindextension("\x82\xA0"), 0);
}

// ---- util_createfolder ----------------------------------------------------

TEST_F(Text, CreateFolderMakesEveryMissingPart) {
  TempDir dir("zk-text-");
  const std::string deep = dir.file("a/b/c");
  EXPECT_EQ(util_createfolder(deep.c_str()), 0);
  EXPECT_TRUE(is_dir(deep));
  // Again on an existing folder: 0 and nothing changes.
  struct stat before;
  ASSERT_EQ(stat(deep.c_str(), &before), 0);
  EXPECT_EQ(util_createfolder(deep.c_str()), 0);
  struct stat after;
  ASSERT_EQ(stat(deep.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtime, after.st_mtime);
  // A trailing separator and a doubled one.
  EXPECT_EQ(util_createfolder(dir.file("x//y/").c_str()), 0);
  EXPECT_TRUE(is_dir(dir.file("x/y")));
  EXPECT_TRUE(boxes_.count() == 0);  // no trace
}

TEST_F(Text, CreateFolderStopsAtAFileInTheMiddle) {
  TempDir dir("zk-text-");
  dir.write("file", "data");
  EXPECT_EQ(util_createfolder(dir.file("file/sub/deeper").c_str()), ZK_E_INVALID_DATA);
  EXPECT_FALSE(exists(dir.file("file/sub")));
  EXPECT_EQ(util_createfolder(dir.file("file").c_str()), ZK_E_INVALID_DATA);  // the whole path
}

TEST_F(Text, CreateFolderLengthRules) {
  TempDir dir("zk-text-");
  std::string base = dir.path() + "/";
  std::string exactly = base + std::string(260 - base.size(), 'n');
  ASSERT_EQ(exactly.size(), 260u);
  EXPECT_EQ(util_createfolder(exactly.c_str()), ZK_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(util_createfolder((exactly + "n").c_str()), ZK_E_INVALID_DATA);
  EXPECT_FALSE(exists(exactly));
  // 259 characters fit.  (A single name that long exceeds no Linux limit.)
  std::string fits = exactly.substr(0, 259);
  EXPECT_EQ(util_createfolder(fits.c_str()), 0);
  EXPECT_TRUE(is_dir(fits));
}

TEST_F(Text, CreateFolderSystemErrorsComeBack) {
  // A name longer than the file system allows (255 bytes) is refused by it.
  const std::string too_long_name = "/" + std::string(256, 'n');
  EXPECT_EQ(util_createfolder(too_long_name.c_str()), ZK_HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir("zk-text-");
  ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0500), 0);
  EXPECT_EQ(util_createfolder(dir.file("locked/sub").c_str()), ZK_HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  chmod(dir.file("locked").c_str(), 0700);
}

TEST_F(Text, CreateFolderIsShiftJisAware) {
  ForcedCodepage cp("SHIFT_JIS");
  TempDir dir("zk-text-");
  // 表 is 0x95 0x5C: its trail byte is a backslash, and on Windows it would
  // have split the path.  Here the separator is "/" and the name stays whole.
  const std::string name = dir.file("\x95\x5C/sub");
  EXPECT_EQ(util_createfolder(name.c_str()), 0);
  EXPECT_TRUE(is_dir(dir.file("\x95\x5C")));
  EXPECT_TRUE(is_dir(name));
  // 0x81 0x2F is no character (0x2F is no trail byte): the "/" separates.
  EXPECT_EQ(util_createfolder(dir.file("\x81/x").c_str()), 0);
  EXPECT_TRUE(is_dir(dir.file("\x81/x")));
  // A path that ends with a lead byte ends inside a character.
  EXPECT_EQ(util_createfolder(dir.file("end\x95").c_str()), ZK_E_INVALID_DATA);
  EXPECT_FALSE(exists(dir.file("end\x95")));
}

// ---- util_createprivatefolder ---------------------------------------------

mode_t mode_of(const std::string &p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A GnuPG home made with the umask's 0755 made gpg warn about unsafe
// permissions at every start; the home is 0700 whatever the umask.
TEST_F(Text, PrivateFolderIsMadeOrTightenedToOwnerOnly) {
  struct Case {
    const char *what;
    mode_t before;  // 0: not there
    const char *path;
    bool noted;
  } cases[] = {
      {"missing, with missing parents", 0, "p/q/conf", false},
      {"missing, trailing slash", 0, "conf/", false},
      {"existing 0755", 0755, "conf", true},
      {"existing 0777", 0777, "conf", true},
      {"existing 0750", 0750, "conf", true},
      {"existing 0700", 0700, "conf", false},
  };
  const mode_t old_mask = umask(022);
  for (const Case &c : cases) {
    TempDir dir("zk-text-");
    const std::string log = dir.file("debug.log");
    InitDebugError(log.c_str());
    const std::string path = dir.file(c.path);
    std::string bare = path;
    if (bare.back() == '/') bare.pop_back();
    if (c.before) {
      ASSERT_EQ(mkdir(bare.c_str(), 0700), 0);
      ASSERT_EQ(chmod(bare.c_str(), c.before), 0);
    }
    EXPECT_EQ(util_createprivatefolder(path.c_str()), 0) << c.what;
    EXPECT_EQ(mode_of(bare), 0700u) << c.what;
    const std::string noted = zk::test::file_exists(log) ? zk::test::read_file(log) : "";
    if (c.noted) {
      char line[64];
      std::snprintf(line, sizeof line, " had mode %04o, now 0700\n", static_cast<unsigned>(c.before));
      EXPECT_EQ(noted, "Private folder " + bare + line) << c.what;
    } else {
      EXPECT_EQ(noted, "") << c.what;
    }
    InitDebugError("");
    ResetDebugError();
  }
  umask(old_mask);
  EXPECT_EQ(boxes_.count(), 0u);  // a note is no failure
}

TEST_F(Text, PrivateFolderRefusesAFileAndKeepsALinkedHome) {
  TempDir dir("zk-text-");
  dir.write("file", "data");
  EXPECT_EQ(util_createprivatefolder(dir.file("file").c_str()), ZK_E_INVALID_DATA);
  EXPECT_EQ(util_createprivatefolder(dir.file("file/conf").c_str()), ZK_E_INVALID_DATA);
  // A link the user made to a home elsewhere is followed, its target left alone.
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
  EXPECT_EQ(util_createprivatefolder(dir.file("link").c_str()), 0);
  EXPECT_EQ(mode_of(dir.file("elsewhere")), 0755u);
}

// ---- util_is_file_included_in_a_folder ------------------------------------

TEST_F(Text, IncludedInAFolder) {
  TempDir dir("zk-text-");
  ASSERT_EQ(mkdir(dir.file("docs").c_str(), 0700), 0);
  dir.write("notes.txt", "x");
  target_filelist *tf = nullptr;
  ASSERT_EQ(target_filelist_create(&tf, dir.path().c_str()), 0);
  ASSERT_EQ(target_filelist_add_node(tf, "notes.txt"), 0);  // files are not considered
  ASSERT_EQ(target_filelist_add_node(tf, "docs"), 0);
  const struct {
    std::string path;
    int included;
  } cases[] = {
      {dir.file("docs/out.gpg"), 1},
      {dir.file("docs/deep/er/out.gpg"), 1},
      {dir.file("docs.gpg"), 0},
      {dir.file("docs"), 0},
      {dir.file("docs") + "x/out.gpg", 0},
      {dir.file("notes.txt/out.gpg"), 0},
      {dir.file("out.gpg"), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    int included = -1;
    EXPECT_EQ(util_is_file_included_in_a_folder(c.path.c_str(), tf, &included), 0);
    EXPECT_EQ(included, c.included);
  }
  target_filelist_release(&tf);

  // A base folder that already ends with "/" gets no second one.
  ASSERT_EQ(target_filelist_create(&tf, (dir.path() + "/").c_str()), 0);
  ASSERT_EQ(target_filelist_add_node(tf, "docs"), 0);
  int included = -1;
  EXPECT_EQ(util_is_file_included_in_a_folder(dir.file("docs/a").c_str(), tf, &included), 0);
  EXPECT_EQ(included, 1);
  target_filelist_release(&tf);
  EXPECT_TRUE(boxes_.count() == 0);
}

TEST_F(Text, IncludedFailsForANameThatIsGone) {
  TempDir dir("zk-text-");
  target_filelist *tf = nullptr;
  ASSERT_EQ(target_filelist_create(&tf, dir.path().c_str()), 0);
  ASSERT_EQ(target_filelist_add_node(tf, "vanished"), 0);
  int included = -1;
  EXPECT_EQ(util_is_file_included_in_a_folder(dir.file("vanished/x").c_str(), tf, &included),
            ZK_E_FILE_NOT_FOUND);
  EXPECT_EQ(included, 0);
  EXPECT_EQ(boxes_.count(), 1u);  // traced
  target_filelist_release(&tf);

  // A candidate of 260 characters or more is refused.
  ASSERT_EQ(target_filelist_create(&tf, dir.path().c_str()), 0);
  std::string name(260 - dir.path().size() - 1, 'n');
  ASSERT_EQ(target_filelist_add_node(tf, name.c_str()), 0);
  EXPECT_EQ(util_is_file_included_in_a_folder("/x", tf, &included), ZK_E_INVALID_DATA);
  target_filelist_release(&tf);
}

// ---- escapes --------------------------------------------------------------

TEST_F(Text, UnescapePercent) {
  const struct {
    const char *src, *dst;
  } cases[] = {
      {"a%20b", "a b"}, {"%4a%4A", "JJ"}, {"50%", "50"}, {"a%zzb", "a"}, {"%4", ""},
      {"", ""},         {"100%25", "100%"}, {"%E3%81%82", "\xE3\x81\x82"}, {"plain", "plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.src);
    // dst exactly as large as src: the sanitizer sees a write past it.
    const size_t size = std::strlen(c.src) + 1;
    char *dst = static_cast<char *>(util_malloc(size));
    unescapePercent(c.src, dst);
    EXPECT_STREQ(dst, c.dst);
    // In place as well.
    char *same = static_cast<char *>(util_malloc(size));
    std::memcpy(same, c.src, size);
    unescapePercent(same, same);
    EXPECT_STREQ(same, c.dst);
    util_free(dst);
    util_free(same);
  }
}

TEST_F(Text, UnescapeTarMessage) {
  const struct {
    const char *what;
    std::string in, out;
  } cases[] = {
      {"tab", "a\\tb", "a\tb"},
      {"octal bytes of a UTF-8 name", "a \\343\\201\\202", "a \xE3\x81\x82"},
      {"backslash", "a\\\\b", "a\\b"},
      {"control letters", "\\a\\b\\f\\n", "\a\b\f\n"},
      {"CR and VT as bsdtar writes them", "\\r\\v", "\r\v"},
      {"an unnamed letter stands for itself", "\\q", "q"},
      {"octal modulo 256", "\\777", "\xFF"},
      {"a trailing backslash ends the decoding", "abc\\", "abc"},
      {"an octal escape cut short ends the decoding", "ab\\34", "ab"},
      {"the permissions note is cut off",
       "file.txt: Can't set permissions: Function not implemented", "file.txt"},
      {"the note cut off with what follows it",
       "x: Can't set permissions: Function not implemented\nmore", "x"},
      {"a different note stays", "x: Can't set times", "x: Can't set times"},
      {"trailing line feeds go down to one", "x\n\n\n", "x\n"},
      {"one line feed stays", "x\n", "x\n"},
      {"two line feeds alone stay", "\n\n", "\n\n"},
      {"three line feeds alone become two", "\n\n\n", "\n\n"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back(0);
    unescapeTarMessage(buf.data());
    EXPECT_EQ(std::string(buf.data()), c.out);
  }
}

TEST_F(Text, UnescapeTarMessageKeepsShiftJisTrailBackslashes) {
  ForcedCodepage cp("SHIFT_JIS");
  // "表\t" : the trail byte 0x5C of 表 must not start an escape.
  char text[] = "a \x95\x5Ctb\\t";
  unescapeTarMessage(text);
  EXPECT_STREQ(text, "a \x95\x5Ctb\t");
}

}  // namespace
