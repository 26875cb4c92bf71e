// The user-ID rules: validators for name, address and comment, and the
// splitters of an existing user ID, in UTF-8 and in Shift_JIS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zelkorw.h"

namespace {

// Treats the engine's code page as charset for one scope.
class CodepageScope {
 public:
  // The forced code page is state of the whole process, so a scope has to be created before the
  // call under test and live until after it.
  explicit CodepageScope(const char *charset) { zelkorw_force_codepage(charset); }
  // Null lifts the forced code page; it does not bring back an earlier one. Scopes therefore must
  // not be nested: the end of an inner one would also end the outer one's effect. Being a
  // destructor, it also runs when an ASSERT leaves the test early.
  ~CodepageScope() { zelkorw_force_codepage(nullptr); }
  // The destructor of a copy would lift the code page while the original scope is still in use.
  CodepageScope(const CodepageScope &) = delete;
  CodepageScope &operator=(const CodepageScope &) = delete;
};

constexpr const char *kUtf8 = "UTF-8";
constexpr const char *kSjis = "SHIFT_JIS";

// Shift_JIS bytes of a few characters.
#define SJ_YAMA "\x8e\x52"   // 山
// Macros are used because neighbouring string literals are joined at compile time, as in SJ_YAMA
// SJ_TA "(" SJ_FUTO, which constants cannot do. A hex escape ends with its own literal, so a
// letter or digit in the next literal is not drawn into it.
#define SJ_TA "\x93\x63"     // 田
#define SJ_FUTO "\x91\xbe"   // 太
#define SJ_RO "\x98\x59"     // 郎
// A search byte by byte would take the second byte, 0x40, for the "@" of an address. Shift_JIS
// trail bytes start at 0x40, so "@" can be one, while parentheses, angle brackets and digits lie
// below and cannot.
#define SJ_SMALL_A "\x83\x40"  // ァ: its trail byte is "@"
#define SJ_SO "\x83\x5c"     // ソ: its trail byte is "\"
#define SJ_SHIGOTO "\x8e\x64\x8e\x96"  // 仕事

// One text and the verdict on it, shared by the name, address and comment tables.
struct ValidatorCase {
  const char *what;
  // Charset forced while the row runs; it decides where one character ends and the next begins.
  const char *codepage;
  const char *text;
  // 0 accepts the text. For a name, 1 is a length fault and 2 a forbidden character or a leading
  // digit. For an address, 1 covers faults of form and disallowed ASCII, 2 a non-ASCII character.
  // The comment rows use 0 and 2.
  int expected;
};

// GoogleTest finds this overload through the argument's type and prints the label; without it a
// failing parameter would appear as raw bytes.
void PrintTo(const ValidatorCase &c, std::ostream *os) { *os << c.what; }

// ---- name -------------------------------------------------------------

class NameRule : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(NameRule, Verdict) {
  const ValidatorCase &c = GetParam();
  // Has to be in force before the validator looks at the bytes.
  CodepageScope cp(c.codepage);
  EXPECT_EQ(ValidateNameForGpg(c.text), c.expected) << c.what;
}

// The minimum is five bytes, not characters. Two kanji are six bytes in UTF-8 and pass, but four
// bytes in Shift_JIS and fail; three kanji there make six and pass. The length is judged first:
// "1ab" gives 1 although its leading digit alone would give 2.
INSTANTIATE_TEST_SUITE_P(
    Table, NameRule,
    ::testing::Values(
        ValidatorCase{"five ASCII bytes", kUtf8, "Abcde", 0},
        ValidatorCase{"four bytes are too short", kUtf8, "Abcd", 1},
        ValidatorCase{"empty", kUtf8, "", 1},
        ValidatorCase{"name with blank", kUtf8, "Abcde Fgh", 0},
        ValidatorCase{"leading digit", kUtf8, "1abcde", 2},
        ValidatorCase{"leading digit nine", kUtf8, "9 Lives", 2},
        ValidatorCase{"digit later is fine", kUtf8, "Agent 007", 0},
        ValidatorCase{"opening parenthesis", kUtf8, "Abc (de", 2},
        ValidatorCase{"closing parenthesis", kUtf8, "Abc de)", 2},
        ValidatorCase{"opening angle bracket", kUtf8, "Abc <de", 2},
        ValidatorCase{"closing angle bracket", kUtf8, "Abcde>", 2},
        ValidatorCase{"short text with digit is a length fault first", kUtf8, "1ab", 1},
        // UTF-8: two kanji are six bytes and pass the byte count.
        ValidatorCase{"UTF-8 two kanji", kUtf8, "山田", 0},
        ValidatorCase{"UTF-8 one kanji", kUtf8, "山", 1},
        ValidatorCase{"UTF-8 full name", kUtf8, "山田 太郎", 0},
        ValidatorCase{"UTF-8 kanji with bracket", kUtf8, "山田<太郎", 2},
        // Shift_JIS: two bytes per kanji, so three kanji pass and two do not.
        ValidatorCase{"Shift_JIS three kanji", kSjis, SJ_YAMA SJ_TA SJ_FUTO, 0},
        ValidatorCase{"Shift_JIS two kanji", kSjis, SJ_YAMA SJ_TA, 1},
        ValidatorCase{"Shift_JIS trail bytes are no delimiters", kSjis, SJ_SO SJ_SMALL_A SJ_YAMA, 0},
        ValidatorCase{"Shift_JIS name with parenthesis", kSjis, SJ_YAMA SJ_TA "(" SJ_FUTO, 2}));

// Null gets the same verdict as an empty name. The parameterised tests are registered as
// Table/NameRule, so this plain test can use the suite name NameRule without a clash.
TEST(NameRule, NullIsALengthFault) { EXPECT_EQ(ValidateNameForGpg(nullptr), 1); }

// ---- e-mail address ---------------------------------------------------

class EmailRule : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(EmailRule, Verdict) {
  const ValidatorCase &c = GetParam();
  CodepageScope cp(c.codepage);
  // The verdict depends on the code page too: the same byte 0x40 is an "@" on its own, but part of
  // a character after a Shift_JIS lead byte.
  EXPECT_EQ(ValidateEmailForGpg(c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmailRule,
    ::testing::Values(
        ValidatorCase{"plain address", kUtf8, "abcde@b.c", 0},
        ValidatorCase{"all allowed characters", kUtf8, "a+b_c-d@e.f", 0},
        ValidatorCase{"digits and capitals", kUtf8, "A1.B2@C3.example", 0},
        ValidatorCase{"empty", kUtf8, "", 1},
        ValidatorCase{"leading at sign", kUtf8, "@b.c", 1},
        ValidatorCase{"trailing at sign", kUtf8, "abc@", 1},
        ValidatorCase{"trailing dot", kUtf8, "abc@b.", 1},
        ValidatorCase{"two dots in a row", kUtf8, "a..b@c.d", 1},
        ValidatorCase{"two dots after the at sign", kUtf8, "ab@c..d", 1},
        ValidatorCase{"no at sign", kUtf8, "abc.de", 1},
        ValidatorCase{"two at signs", kUtf8, "a@b@c.d", 1},
        ValidatorCase{"blank", kUtf8, "ab c@d.e", 1},
        ValidatorCase{"comma", kUtf8, "ab,c@d.e", 1},
        ValidatorCase{"angle bracket", kUtf8, "<ab@d.e>", 1},
        // The first disallowed character decides between 1 and 2.
        ValidatorCase{"non-ASCII after a blank", kUtf8, "a b日@d.e", 1},
        ValidatorCase{"blank after non-ASCII", kUtf8, "a日 b@d.e", 2},
        ValidatorCase{"UTF-8 kanji", kUtf8, "山田@b.c", 2},
        ValidatorCase{"UTF-8 kanji in the domain", kUtf8, "abc@仕事.jp", 2},
        ValidatorCase{"Shift_JIS kanji", kSjis, SJ_YAMA SJ_TA "@b.c", 2},
        ValidatorCase{"Shift_JIS half-width katakana", kSjis, "\xb1\xb2@b.c", 2},
        // "ァ" ends in the byte "@": it is neither a last "@" nor a second
        // one; the address fails for its non-ASCII character.
        ValidatorCase{"Shift_JIS trail byte is no at sign", kSjis, "abc@" SJ_SMALL_A, 2},
        ValidatorCase{"Shift_JIS trail byte is no second at sign", kSjis, SJ_SMALL_A "x@b.c", 2}));

// Null is answered like an empty address, with 1.
TEST(EmailRule, NullIsALengthFault) { EXPECT_EQ(ValidateEmailForGpg(nullptr), 1); }

// ---- comment ----------------------------------------------------------

class CommentRule : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(CommentRule, Verdict) {
  const ValidatorCase &c = GetParam();
  CodepageScope cp(c.codepage);
  EXPECT_EQ(ValidateCommentForGpg(c.text), c.expected) << c.what;
}

// A comment may be empty and has no minimum length, unlike a name. Only parentheses are refused in
// these rows, since they delimit the comment inside a user ID; angle brackets pass. The trail byte
// 0x5c of SJ_SO does no harm, while a real ")" after Shift_JIS text is still found.
INSTANTIATE_TEST_SUITE_P(
    Table, CommentRule,
    ::testing::Values(ValidatorCase{"empty", kUtf8, "", 0},
                      ValidatorCase{"word", kUtf8, "work", 0},
                      ValidatorCase{"angle brackets are allowed", kUtf8, "a <b>", 0},
                      ValidatorCase{"opening parenthesis", kUtf8, "a (b", 2},
                      ValidatorCase{"closing parenthesis", kUtf8, "b)", 2},
                      ValidatorCase{"UTF-8 text", kUtf8, "仕事用", 0},
                      ValidatorCase{"Shift_JIS text", kSjis, SJ_SHIGOTO SJ_SO, 0},
                      ValidatorCase{"Shift_JIS with parenthesis", kSjis, SJ_SHIGOTO ")", 2}));

// ---- splitters --------------------------------------------------------

enum class Part { name, email, comment };

// Lets one table drive all three splitters, which share the same parameters and result codes.
HRESULT split(Part part, const char *uid, char *out, int32_t size) {
  switch (part) {
    case Part::name: return GetNameFromGpgId(uid, out, size);
    case Part::email: return GetEmailFromGpgId(uid, out, size);
    case Part::comment: return GetCommentFromGpgId(uid, out, size);
  }
  // Reached only with a value outside the enum, as each of the three parts returns from the
  // switch.
  return ZK_E_INVALIDARG;
}

// One splitter call: the part wanted, the user ID, the room given, and what must be returned and
// left in the buffer.
struct SplitCase {
  const char *what;
  const char *codepage;
  Part part;
  const char *userid;
  // Counts the terminator: "Abcde" needs 6.
  int32_t size;  // of the output buffer
  HRESULT expected;
  // Compared on failure as well, so a splitter must leave a terminated string behind even when it
  // returns an error.
  const char *result;
};

// Names the row by its label in the test output.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.what; }

class Splitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, Result) {
  const SplitCase &c = GetParam();
  CodepageScope cp(c.codepage);
  char buf[300];
  // The filler makes each byte that the splitter leaves alone recognisable, which the last check
  // relies on.
  std::memset(buf, 'X', sizeof buf);
  // Keeps the index c.size inside the 300 bytes of buf, with space left over to catch a write past
  // the stated size.
  ASSERT_LE(c.size, 260);
  EXPECT_EQ(split(c.part, c.userid, buf, c.size), c.expected) << c.what;
  EXPECT_STREQ(buf, c.result) << c.what;
  // The first byte after the stated size must still be the filler. With size 1, the terminator may
  // go into buf[0], and buf[1] has to stay X.
  EXPECT_EQ(buf[c.size], 'X') << c.what << ": written past the buffer";
}

constexpr HRESULT kOk = 0;

// Text with no delimiter counts as an address, so "Abcde Fgh" gives an empty name. Empty brackets
// give an empty part and 0, but brackets holding just blanks give ZK_E_INVALIDARG. A part that
// does not fit is cut at a whole character: size 6 leaves 5 bytes for text, so one UTF-8 kanji of
// 3 bytes fits, or two Shift_JIS kanji of 2 bytes; size 4 leaves 3 bytes, room for one Shift_JIS
// kanji.
INSTANTIATE_TEST_SUITE_P(
    Table, Splitter,
    ::testing::Values(
        // The full form.
        SplitCase{"name of the full form", kUtf8, Part::name, "Abcde Fgh (work) <abcde@b.c>", 260, kOk,
                  "Abcde Fgh"},
        SplitCase{"comment of the full form", kUtf8, Part::comment, "Abcde Fgh (work) <abcde@b.c>", 260, kOk,
                  "work"},
        SplitCase{"address of the full form", kUtf8, Part::email, "Abcde Fgh (work) <abcde@b.c>", 260, kOk,
                  "abcde@b.c"},
        SplitCase{"name without comment", kUtf8, Part::name, "Abcde <a@b.c>", 260, kOk, "Abcde"},
        SplitCase{"blanks around every part", kUtf8, Part::name, "  Abc de   (  x y  )  <  a@b.c  >", 260, kOk,
                  "Abc de"},
        SplitCase{"blanks around the comment", kUtf8, Part::comment, "  Abc de   (  x y  )  <  a@b.c  >", 260,
                  kOk, "x y"},
        SplitCase{"blanks around the address", kUtf8, Part::email, "  Abc de   (  x y  )  <  a@b.c  >", 260, kOk,
                  "a@b.c"},
        // Only an address.
        SplitCase{"address only: no name", kUtf8, Part::name, "abcde@b.c", 260, kOk, ""},
        SplitCase{"address only: no comment", kUtf8, Part::comment, "abcde@b.c", 260, kOk, ""},
        SplitCase{"address only: the address", kUtf8, Part::email, "abcde@b.c", 260, kOk, "abcde@b.c"},
        SplitCase{"bare address trimmed", kUtf8, Part::email, "  abcde@b.c  ", 260, kOk, "abcde@b.c"},
        // Only a name: no delimiter, so the whole text counts as address.
        SplitCase{"name only: no name", kUtf8, Part::name, "Abcde Fgh", 260, kOk, ""},
        SplitCase{"name only: no comment", kUtf8, Part::comment, "Abcde Fgh", 260, kOk, ""},
        SplitCase{"name only: taken as address", kUtf8, Part::email, "Abcde Fgh", 260, kOk, "Abcde Fgh"},
        // Malformed user IDs.
        SplitCase{"nothing before the comment", kUtf8, Part::name, "(work) <a@b.c>", 260, ZK_E_INVALID_DATA, ""},
        SplitCase{"only blanks before the address", kUtf8, Part::name, "   <a@b.c>", 260, ZK_E_INVALID_DATA, ""},
        SplitCase{"address without closing bracket", kUtf8, Part::email, "Abcde <a@b.c", 260, ZK_E_INVALID_DATA,
                  ""},
        SplitCase{"comment without closing parenthesis", kUtf8, Part::comment, "Abcde (work <a@b.c>", 260,
                  ZK_E_INVALID_DATA, ""},
        SplitCase{"empty user ID: empty name", kUtf8, Part::name, "", 260, kOk, ""},
        SplitCase{"empty user ID: no address", kUtf8, Part::email, "", 260, ZK_E_INVALID_DATA, ""},
        SplitCase{"all-blank user ID: no address", kUtf8, Part::email, "   ", 260, ZK_E_INVALID_DATA, ""},
        SplitCase{"empty comment", kUtf8, Part::comment, "Abcde () <a@b.c>", 260, kOk, ""},
        SplitCase{"empty address", kUtf8, Part::email, "Abcde <>", 260, kOk, ""},
        SplitCase{"blank-only comment", kUtf8, Part::comment, "Abcde (   ) <a@b.c>", 260, ZK_E_INVALIDARG, ""},
        SplitCase{"blank-only address", kUtf8, Part::email, "Abcde < >", 260, ZK_E_INVALIDARG, ""},
        SplitCase{"first parenthesis pair counts", kUtf8, Part::comment, "A (x) (y) <a@b.c>", 260, kOk, "x"},
        // Buffer sizes.
        SplitCase{"exact fit", kUtf8, Part::name, "Abcde <a@b.c>", 6, kOk, "Abcde"},
        SplitCase{"one byte short", kUtf8, Part::name, "Abcde <a@b.c>", 5, ZK_E_INSUFFICIENT_BUFFER, "Abcd"},
        SplitCase{"room for the terminator only", kUtf8, Part::email, "A <a@b.c>", 1, ZK_E_INSUFFICIENT_BUFFER,
                  ""},
        // Japanese in UTF-8.
        SplitCase{"UTF-8 name", kUtf8, Part::name, "山田 太郎 (仕事) <taro@example.jp>", 260, kOk, "山田 太郎"},
        SplitCase{"UTF-8 comment", kUtf8, Part::comment, "山田 太郎 (仕事) <taro@example.jp>", 260, kOk, "仕事"},
        SplitCase{"UTF-8 address", kUtf8, Part::email, "山田 太郎 (仕事) <taro@example.jp>", 260, kOk,
                  "taro@example.jp"},
        SplitCase{"UTF-8 cut at a whole character", kUtf8, Part::name, "山田 <a@b.c>", 6, ZK_E_INSUFFICIENT_BUFFER,
                  "山"},
        SplitCase{"UTF-8 exact fit", kUtf8, Part::name, "山田 <a@b.c>", 7, kOk, "山田"},
        // Japanese in Shift_JIS, with trail bytes that look like "\" and "@".
        SplitCase{"Shift_JIS name", kSjis, Part::name, SJ_YAMA SJ_TA " " SJ_SO " (" SJ_SHIGOTO ") <a@b.c>", 260,
                  kOk, SJ_YAMA SJ_TA " " SJ_SO},
        SplitCase{"Shift_JIS comment", kSjis, Part::comment,
                  SJ_YAMA SJ_TA " (" SJ_SMALL_A SJ_SHIGOTO ") <a@b.c>", 260, kOk, SJ_SMALL_A SJ_SHIGOTO},
        SplitCase{"Shift_JIS address", kSjis, Part::email, SJ_YAMA SJ_TA " <" SJ_SMALL_A "@b.c>", 260, kOk,
                  SJ_SMALL_A "@b.c"},
        SplitCase{"Shift_JIS cut at a whole character", kSjis, Part::name, SJ_YAMA SJ_TA SJ_FUTO SJ_RO " <a@b.c>", 6,
                  ZK_E_INSUFFICIENT_BUFFER, SJ_YAMA SJ_TA},
        SplitCase{"Shift_JIS odd room", kSjis, Part::name, SJ_YAMA SJ_TA " <a@b.c>", 4, ZK_E_INSUFFICIENT_BUFFER,
                  SJ_YAMA}));

// With size 0 there is no room even for a terminator, so the call is refused as a bad argument.
// Size 1 is different: it gives ZK_E_INSUFFICIENT_BUFFER and an empty string.
TEST(Splitter, SizeZeroLeavesTheBufferAlone) {
  char buf[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(GetNameFromGpgId("Abcde <a@b.c>", buf, 0), ZK_E_INVALIDARG);
  EXPECT_EQ(buf[0], 'X');
}

// A dialog prefilled from a user ID hands the parts back to the validators:
// the parts of a well-formed user ID pass them.
TEST(Splitter, PartsOfAWellFormedUserIdPassTheValidators) {
  CodepageScope cp(kUtf8);
  // The address uses each of the special characters an address may hold: plus, underscore, hyphen
  // and dot.
  const char *uid = "Abcde Fgh (work) <a+b_c-d@e.f>";
  char name[260], comment[260], email[260];
  // ASSERT is needed for the three splits, because the buffers start uninitialised and the
  // validators below would read them.
  ASSERT_EQ(GetNameFromGpgId(uid, name, sizeof name), 0);
  ASSERT_EQ(GetCommentFromGpgId(uid, comment, sizeof comment), 0);
  ASSERT_EQ(GetEmailFromGpgId(uid, email, sizeof email), 0);
  EXPECT_EQ(ValidateNameForGpg(name), 0);
  EXPECT_EQ(ValidateCommentForGpg(comment), 0);
  EXPECT_EQ(ValidateEmailForGpg(email), 0);
  // Joining the parts gives back the user ID byte for byte. This works because uid has single
  // blanks between its parts and none inside the brackets; the splitters would trim extra ones
  // away.
  EXPECT_EQ(std::string(name) + " (" + comment + ") <" + email + ">", uid);
}

}  // namespace
