// Bounded copies, comparison, decimal conversion and separated values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zelkorw.h"

namespace {

// Pins down the text helpers by their return value and by what they leave in the destination. The
// copying functions have two kinds of failure: a text that does not fit is cut, terminated and
// reported, while a refused call leaves the buffer as it was, which shows because the tests fill
// it with X or "keep" beforehand. Number conversion reports through the last-error value instead.
// Memory from util_malloc, util_strdup and util_strndup goes back through util_free.
struct CopyCase {
  const char *what;
  const char *src;
  int32_t cap;
  HRESULT hr;
  const char *stored;  // null: destination unchanged
};

TEST(UtilStrcpy, CutsReportsAndNeverWritesPastCap) {
  const CopyCase cases[] = {
      {"fits exactly", "abc", 4, 0, "abc"},
      {"one short is cut", "abc", 3, ZK_E_INSUFFICIENT_BUFFER, "ab"},
      {"cap one keeps only the terminator", "abc", 1, ZK_E_INSUFFICIENT_BUFFER, ""},
      {"cap zero is refused", "abc", 0, ZK_E_INVALIDARG, nullptr},
      {"negative cap is refused", "abc", -1, ZK_E_INVALIDARG, nullptr},
      {"empty source", "", 1, 0, ""},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The destination is exactly cap bytes on the heap, so the address
    // sanitizer catches a write past it.
    size_t size = c.cap > 0 ? static_cast<size_t>(c.cap) : 1;
    char *dst = static_cast<char *>(util_malloc(size));
    // util_malloc returns zeroed memory, in which an unwritten buffer would pass for an empty
    // string; the X's tell the two apart.
    std::memset(dst, 'X', size);
    EXPECT_EQ(util_strcpy(dst, c.cap, c.src), c.hr);
    if (c.stored)
      EXPECT_STREQ(dst, c.stored);
    else
      EXPECT_EQ(dst[0], 'X');
    util_free(dst);
  }
}

TEST(UtilStrncpy, CopiesAtMostN) {
  char dst[8];
  EXPECT_EQ(util_strncpy(dst, 8, "abcdef", 3), 0);
  EXPECT_STREQ(dst, "abc");
  // Both limits apply: n allows 5 characters, but a cap of 3 leaves room for two and the
  // terminator.
  EXPECT_EQ(util_strncpy(dst, 3, "abcdef", 5), ZK_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(dst, "ab");
  std::strcpy(dst, "keep");
  EXPECT_EQ(util_strncpy(dst, 8, "abc", -1), ZK_E_INVALIDARG);
  EXPECT_STREQ(dst, "keep");
  EXPECT_EQ(util_strncpy(dst, 8, "ab", 5), 0);  // a shorter source ends early
  EXPECT_STREQ(dst, "ab");
}

TEST(UtilStrcat, AppendsWithinCap) {
  char *dst = static_cast<char *>(util_malloc(6));
  std::strcpy(dst, "ab");
  EXPECT_EQ(util_strcat(dst, 6, "cd"), 0);
  EXPECT_STREQ(dst, "abcd");
  // "abcd" already takes 5 of the 6 bytes, so only the "e" fits before the terminator.
  EXPECT_EQ(util_strcat(dst, 6, "efg"), ZK_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(dst, "abcde");
  std::memset(dst, 'X', 6);  // no terminator within cap
  EXPECT_EQ(util_strcat(dst, 6, "a"), ZK_E_INVALIDARG);
  EXPECT_EQ(dst[5], 'X');
  util_free(dst);
}

TEST(UtilStrlen, LimitRules) {
  // The limit counts the terminator: three characters need a limit of at least 4, and -1 means no
  // limit.
  EXPECT_EQ(util_strlen("abc", 3), -1);
  EXPECT_EQ(util_strlen("abc", 4), 3);
  EXPECT_EQ(util_strlen("", 1), 0);
  EXPECT_EQ(util_strlen("abc", -1), 3);
}

TEST(UtilStrdup, RefusesTextsOf65535OrMore) {
  std::string longest(65534, 'a'), too_long(65535, 'a');
  char *p = util_strdup(longest.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::strlen(p), 65534u);
  util_free(p);
  EXPECT_EQ(util_strdup(too_long.c_str()), nullptr);

  char *n = util_strndup("abcdef", 3);
  EXPECT_STREQ(n, "abc");
  util_free(n);
  n = util_strndup("ab", 10);  // shorter source: fewer characters
  EXPECT_STREQ(n, "ab");
  util_free(n);
}

TEST(UtilStrchr, HighBytesAndZeroAreNeverFound) {
  const char *s = "a\xE3\x81\x82/b";
  // The three bytes of the UTF-8 character sit at offsets 1 to 3, so the slash is at 4.
  EXPECT_EQ(util_strchr(s, '/'), s + 4);
  EXPECT_EQ(util_strchr(s, 0xE3), nullptr);
  EXPECT_EQ(util_strchr(s, 0), nullptr);
  EXPECT_EQ(util_strchr(s, 'z'), nullptr);
}

TEST(UtilCompare, OrderAndCase) {
  EXPECT_EQ(util_strcmp("abc", "abc"), 0);
  EXPECT_EQ(util_strcmp("abc", "abd"), -1);
  EXPECT_EQ(util_strcmp("abd", "abc"), 1);
  EXPECT_NE(util_strcmp("ABC", "abc"), 0);  // only identical texts are equal
  EXPECT_EQ(util_stricmp("ABC", "abc"), 0);
  EXPECT_EQ(util_strncmp("abcX", "abcY", 3), 0);
  EXPECT_NE(util_strncmp("abcX", "abcY", 4), 0);
  EXPECT_EQ(util_strnicmp("ABcX", "abCY", 3), 0);
  // The first text sets the length compared, which makes this a prefix test: all 9 characters, the
  // blank included, must match.
  EXPECT_EQ(util_strncmpl("[GNUPG:] ", "[GNUPG:] NODATA 1"), 0);
  EXPECT_NE(util_strncmpl("[GNUPG:] ", "[GNUPG:]X"), 0);
  EXPECT_NE(util_strncmpl("abc", "ab"), 0);
}

TEST(UtilCompare, IgnoreCaseLeavesShiftJisTrailBytesAlone) {
  zelkorw_force_codepage("SHIFT_JIS");
  // 0x83 0x41 and 0x83 0x61 are two different katakana whose trail bytes
  // look like "A" and "a".
  EXPECT_NE(util_stricmp("\x83\x41", "\x83\x61"), 0);
  EXPECT_EQ(util_stricmp("A\x83\x41", "a\x83\x41"), 0);
  // The forced code page would otherwise stay in effect for later tests.
  zelkorw_force_codepage(nullptr);
}

TEST(UtilNumber, ItoaAndAtoi) {
  // Room for the ten digits of the largest int32_t and the terminator.
  char buf[11];
  EXPECT_STREQ(util_itoa(0, buf, 10), "0");
  EXPECT_STREQ(util_itoa(2147483647, buf, 10), "2147483647");
  EXPECT_EQ(util_get_last_error(), 0u);
  EXPECT_STREQ(util_itoa(12345, buf, 4), "");
  EXPECT_EQ(util_get_last_error(), ERROR_ARITHMETIC_OVERFLOW);

  // The rows run in order after a failed conversion, so an expected error of 0 also shows that a
  // good call clears the previous one. 2000000000 is refused although an int32_t could hold it,
  // while 1073741829 passes.
  struct {
    const char *text;
    int32_t value;
    uint32_t error;
  } const cases[] = {
      {"-42", -42, 0},
      {"12ab", 12, 0},
      {"1073741829", 1073741829, 0},
      {"2000000000", 0, ERROR_ARITHMETIC_OVERFLOW},
      {"", 0, 0},
      {"-", 0, 0},
      {"0042", 42, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(util_atoi(c.text), c.value);
    EXPECT_EQ(util_get_last_error(), c.error);
  }
}

TEST(SeparatedValues, FieldsAndMissingFields) {
  char out[16];
  // Adjacent separators enclose an empty field: "a  b" has the fields "a", "" and "b", numbered
  // from 0.
  EXPECT_EQ(sv_get("a  b", ' ', 1, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(sv_get("a  b", ' ', 2, out, sizeof out), 0);
  EXPECT_STREQ(out, "b");
  std::strcpy(out, "keep");
  EXPECT_EQ(sv_get("a b", ' ', 2, out, sizeof out), ZK_E_INVALID_DATA);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(sv_get("pub:u:abcdefgh", ':', 2, out, 4), ZK_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(out, "abc");

  const char *line = "x:y:z";
  EXPECT_EQ(sv_pos(line, ':', 0), line);
  EXPECT_EQ(sv_pos(line, ':', 2), line + 4);
  EXPECT_EQ(sv_pos(line, ':', 5), line + 5);  // the terminator

  // sv_cmp answers 1 for a match, where util_strcmp answers 0, and it compares the whole field, so
  // "NODAT" does not match "NODATA".
  EXPECT_EQ(sv_cmp("[GNUPG:] NODATA 1", ' ', 0, "[GNUPG:]"), 1);
  EXPECT_EQ(sv_cmp("[GNUPG:]X", ' ', 0, "[GNUPG:]"), 0);
  EXPECT_EQ(sv_cmp("[GNUPG:] NODATA 1", ' ', 1, "NODATA"), 1);
  EXPECT_EQ(sv_cmp("[GNUPG:] NODATA 1", ' ', 1, "NODAT"), 0);
  EXPECT_EQ(sv_cmp("[GNUPG:] NODATA", ' ', 2, "1"), 0);
  EXPECT_EQ(sv_cmp("a", ' ', 1, ""), 0);  // no such field
}

TEST(Memory, ZeroFilled) {
  unsigned char *p = static_cast<unsigned char *>(util_malloc(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  util_free(p);
  util_free(nullptr);
}

}  // namespace
