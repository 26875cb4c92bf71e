// The command-line text the context menu starts the main program with:
// the plain form byte for byte, escapes only where the Windows split
// needs them, and the split giving every text back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillon/quillon_internal.h"
#include "util/argv.h"

namespace {

using namespace quillon;

// Encrypt splits the folder off the first path as an argument of its own and names the items
// relative to it: "/h/a" gives the base "/h", so "/h/sub/b" is written as "sub/b". The other three
// verbs pass their one path whole.
TEST(QuillonCommandLine, PlainNamesKeepTheTextByteForByte) {
  struct Row {
    const char *what;
    UINT verb;
    std::vector<std::string> paths;
    const char *line;
  };
  const Row rows[] = {
      {"three files of one folder", kVerbEncrypt, {"/home/u/a.txt", "/home/u/b.txt", "/home/u/c.txt"},
       R"("/opt/c/Corvella" -e "/home/u" "a.txt" "b.txt" "c.txt")"},
      {"blanks and inner backslashes stay as they are", kVerbEncrypt, {"/my docs/a b\\c.txt"},
       R"("/opt/c/Corvella" -e "/my docs" "a b\c.txt")"},
      {"a folder", kVerbEncrypt, {"/home/u/folder"}, R"("/opt/c/Corvella" -e "/home/u" "folder")"},
      {"decrypt", kVerbDecrypt, {"/home/u/a.txt.gpg"}, R"("/opt/c/Corvella" -d "/home/u/a.txt.gpg")"},
      {"sign", kVerbSign, {"/home/u/a b.pdf"}, R"("/opt/c/Corvella" -s "/home/u/a b.pdf")"},
      {"verify", kVerbVerify, {"/home/u/a b.pdf.sig"}, R"("/opt/c/Corvella" -v "/home/u/a b.pdf.sig")"},
      {"an item under the root", kVerbEncrypt, {"/a.txt"}, R"("/opt/c/Corvella" -e "/" "a.txt")"},
      {"a name below the base folder", kVerbEncrypt, {"/h/a", "/h/sub/b"},
       R"("/opt/c/Corvella" -e "/h" "a" "sub/b")"},
  };
  for (const Row &row : rows) {
    std::string line;
    ASSERT_EQ(build_command_line("/opt/c/Corvella", row.verb, row.paths, line), S_OK) << row.what;
    EXPECT_EQ(line, row.line) << row.what;
  }
}

TEST(QuillonCommandLine, QuotesAndTrailingBackslashesAreEscaped) {
  struct Row {
    std::string name;
    const char *quoted;
  };
  // Backslashes are doubled only where a quote comes right after them, be it one in the name or
  // the closing one. The name a\"b has one before its quote: that one becomes two, and the quote
  // brings its own escape, which makes three.
  const Row rows[] = {
      {"a\"b", R"("a\"b")"},
      {"end\\", R"("end\\")"},
      {"end\\\\", R"("end\\\\")"},
      {"a\\\"b", R"("a\\\"b")"},
      {"\"", R"("\"")"},
  };
  for (const Row &row : rows) {
    std::string line;
    ASSERT_EQ(build_command_line("/p/Corvella", kVerbDecrypt, {"/d/" + row.name}, line), S_OK);
    // The name sits behind "/d/" inside the same pair of quotes, so quoted + 1 skips the row's
    // opening quote and keeps its closing one.
    EXPECT_EQ(line, std::string(R"("/p/Corvella" -d ")") + "/d/" + (row.quoted + 1)) << row.name;
    std::vector<std::string> args = zk::split_windows(line);
    EXPECT_EQ(args, (std::vector<std::string>{"/p/Corvella", "-d", "/d/" + row.name})) << row.name;
  }
}

TEST(QuillonCommandLine, RefusesWhatItCannotName) {
  // Filled at the start, so the last check shows that refusals empty the output instead of leaving
  // an older command line in it.
  std::string line = "left over";
  EXPECT_EQ(build_command_line("/odd\"dir/Corvella", kVerbEncrypt, {"/a/b"}, line), E_INVALIDARG);
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbDecrypt, {"/a/b", "/a/c"}, line), E_INVALIDARG);
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbEncrypt, {}, line), E_INVALIDARG);
  // "/c/d" does not lie below "/a", the base folder that the first path sets.
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbEncrypt, {"/a/b", "/c/d"}, line), E_INVALIDARG);
  // "/a/" does lie in the base folder "/a" but leaves an empty name after it.
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbEncrypt, {"/a/b", "/a/"}, line), E_INVALIDARG);
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbSign, {"/a/b", "/a/c"}, line), E_INVALIDARG);
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbVerify, {}, line), E_INVALIDARG);
  // Counts on no verb having the value after kVerbVerify; a verb added there needs another number
  // here.
  EXPECT_EQ(build_command_line("/p/Corvella", kVerbVerify + 1, {"/a/b"}, line), E_INVALIDARG);
  EXPECT_TRUE(line.empty());
}

}  // namespace
