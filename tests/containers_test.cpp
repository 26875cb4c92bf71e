// Growable strings and byte buffers, string lists and file lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zelkorw.h"

namespace {

// Follows the nodes from the head until get_next gives null and copies each text, so the result
// stays valid after the list changes or is released. An empty list has a null head and gives an
// empty vector.
std::vector<std::string> texts_of(const stringlist *list) {
  std::vector<std::string> out;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n))
    out.emplace_back(stringlist_get_string(n));
  return out;
}

// ---- string / binbuff --------------------------------------------------

TEST(String, NewRecordHasNoBufferUntilTheFirstAppend) {
  // The pointer must start as null: string_create refuses one that is already set.
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  EXPECT_EQ(string_c_str(s), nullptr);
  EXPECT_EQ(string_len(s), 0);
  EXPECT_EQ(string_capacity(s), 0);
  // Appending an empty text adds no characters but still allocates, so a null buffer means that
  // nothing was appended, which differs from holding an empty text.
  ASSERT_EQ(string_append(s, ""), 0);
  ASSERT_NE(string_c_str(s), nullptr);
  EXPECT_STREQ(string_c_str(s), "");
  EXPECT_EQ(string_release(&s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(string_release(&s), 0);  // already null
}

struct GrowthCase {
  const char *what;
  std::vector<int> appends;  // lengths appended one after the other
  // Expected capacity after the last append. It leaves out the terminator: 1024 characters fit a
  // capacity of 1024, although a zero is still read at index 1024.
  int32_t capacity;
};

// The capacity starts at 1024 and doubles until the text fits. 1024 + 1 = 1025 needs 2048, 3000 at
// once passes 1024 and 2048 and stops at 4096, and 10 + 20 + 30 = 60 stays in the first block.
TEST(String, GrowthDoublesFrom1024) {
  const GrowthCase cases[] = {
      {"1024 into an empty record fits exactly", {1024}, 1024},
      {"one more doubles", {1024, 1}, 2048},
      {"3000 at once", {3000}, 4096},
      {"small appends stay in the first block", {10, 20, 30}, 1024},
      {"1023 then 1 fills the block", {1023, 1}, 1024},
      {"4096 then 1", {4096, 1}, 8192},
  };
  for (const GrowthCase &c : cases) {
    SCOPED_TRACE(c.what);
    string *s = nullptr;
    ASSERT_EQ(string_create(&s), 0);
    std::string expect;
    char letter = 'a';
    for (int n : c.appends) {
      // Each append gets its own letter, so a part copied to the wrong offset changes the text and
      // not just its length. {10, 20, 30} gives ten a, twenty b and thirty c.
      std::string part(static_cast<size_t>(n), letter++);
      ASSERT_EQ(string_append(s, part.c_str()), 0);
      expect += part;
    }
    EXPECT_EQ(string_capacity(s), c.capacity);
    EXPECT_EQ(string_len(s), static_cast<int32_t>(expect.size()));
    EXPECT_EQ(std::string(string_c_str(s)), expect);
    EXPECT_EQ(string_c_str(s)[string_len(s)], 0);
    string_release(&s);
  }
}

// The third argument is an offset into the source and the fourth a count: offset 2 and count 3 of
// "abcdef" give "cde". A count of -1 takes the rest, 0 adds nothing, and -2 is refused with the
// text left as it was.
TEST(String, AppendCStrTakesCountFromOffset) {
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  EXPECT_EQ(string_append_c_str(s, "abcdef", 2, 3), 0);
  EXPECT_STREQ(string_c_str(s), "cde");
  EXPECT_EQ(string_append_c_str(s, "xyz", 1, -1), 0);  // to the terminator
  EXPECT_STREQ(string_c_str(s), "cdeyz");
  EXPECT_EQ(string_append_c_str(s, "abc", 0, 0), 0);
  EXPECT_EQ(string_len(s), 5);
  EXPECT_EQ(string_append_c_str(s, "abc", 0, -2), ZK_E_INVALIDARG);
  EXPECT_STREQ(string_c_str(s), "cdeyz");
  string_release(&s);
}

TEST(String, AppendOfItsOwnTextSurvivesGrowth) {
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  // 1000 characters fit the first block of 1024, but 2000 need 2048. The second append must
  // therefore copy from the old block before letting it go, or it would read freed memory.
  std::string part(1000, 'q');
  ASSERT_EQ(string_append(s, part.c_str()), 0);
  // The source lies in the block that the append replaces.
  ASSERT_EQ(string_append_c_str(s, string_c_str(s), 0, string_len(s)), 0);
  EXPECT_EQ(std::string(string_c_str(s)), part + part);
  EXPECT_EQ(string_capacity(s), 2048);
  string_release(&s);
}

TEST(String, CreateRefusesAPointerThatIsNotNull) {
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  string *keep = s;
  EXPECT_EQ(string_create(&s), ZK_E_INVALID_DATA);
  // A refused create must leave the pointer alone; overwriting it would lose the only reference to
  // the first record.
  EXPECT_EQ(s, keep);
  // The cast only supplies a pointer that is not null, to show that binbuff_create makes the same
  // check as string_create.
  binbuff *b = reinterpret_cast<binbuff *>(s);
  EXPECT_EQ(binbuff_create(&b), ZK_E_INVALID_DATA);
  string_release(&s);
}

TEST(String, DetachHandsOverTheBufferAndEmptiesTheRecord) {
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  EXPECT_EQ(string_detach(s), nullptr);  // nothing appended yet
  ASSERT_EQ(string_append(s, "hello"), 0);
  // The buffer now belongs to the caller, who frees it with util_free. The record drops its
  // pointer, length and capacity together, so a later append starts a new block and the release
  // does not free this one again.
  char *text = string_detach(s);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  util_free(text);
  EXPECT_EQ(string_c_str(s), nullptr);
  EXPECT_EQ(string_len(s), 0);
  EXPECT_EQ(string_capacity(s), 0);
  ASSERT_EQ(string_append(s, "again"), 0);  // still usable
  EXPECT_STREQ(string_c_str(s), "again");
  string_release(&s);
}

TEST(String, DupStrCopiesAndGivesEmptyForAnEmptyRecord) {
  string *s = nullptr;
  ASSERT_EQ(string_create(&s), 0);
  // string_c_str gives null for a record without a buffer, but string_dup_str gives an allocated
  // empty text, so its result can be read without a check for an empty record. Copies go back
  // through string_free_str, which also accepts null.
  char *empty = string_dup_str(s);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  string_free_str(empty);
  string_append(s, "abc");
  char *copy = string_dup_str(s);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  EXPECT_NE(copy, string_c_str(s));
  string_free_str(copy);
  string_free_str(nullptr);
  string_release(&s);
}

TEST(Binbuff, KeepsZeroBytesAndCountsThem) {
  binbuff *b = nullptr;
  ASSERT_EQ(binbuff_create(&b), 0);
  const char bytes[] = {'a', 0, 'b', 0, static_cast<char>(0xFF)};
  ASSERT_EQ(binbuff_append(b, bytes, 5), 0);
  ASSERT_EQ(binbuff_append(b, "cd", 2), 0);
  EXPECT_EQ(binbuff_len(b), 7);
  // The literal is split after \xFF because c and d are hex digits and would otherwise be read as
  // part of the escape. memcmp is needed since a string comparison would stop at the zero in the
  // second byte.
  EXPECT_EQ(std::memcmp(binbuff_buff(b), "a\0b\0\xFF" "cd", 7), 0);
  // A zero follows the 5 + 2 = 7 stored bytes and is not counted in the length.
  EXPECT_EQ(binbuff_buff(b)[7], 0);
  // Here a length of -1 is an error. It does not mean "to the terminator" as in
  // string_append_c_str, because the data may hold zeros of its own.
  EXPECT_EQ(binbuff_append(b, "x", -1), ZK_E_INVALIDARG);
  EXPECT_EQ(binbuff_len(b), 7);
  char *block = binbuff_detach(b);
  EXPECT_EQ(block[1], 0);
  util_free(block);
  EXPECT_EQ(binbuff_buff(b), nullptr);
  EXPECT_EQ(binbuff_release(&b), 0);
  EXPECT_EQ(b, nullptr);
}

TEST(Binbuff, ManySmallAppendsMatchOneBigOne) {
  binbuff *b = nullptr;
  ASSERT_EQ(binbuff_create(&b), 0);
  std::string expect;
  for (int i = 0; i < 100000; ++i) {
    // The cast keeps the low eight bits, so the bytes run through all 256 values, zero included: i
    // = 37 gives 259, stored as 3.
    char c = static_cast<char>(i * 7);
    expect += c;
    ASSERT_EQ(binbuff_append(b, &c, 1), 0);
  }
  ASSERT_EQ(binbuff_len(b), 100000);
  EXPECT_EQ(std::string(binbuff_buff(b), 100000), expect);
  // 1024 doubled seven times is 131072, the first size that holds 100000 bytes; 65536 is too
  // small.
  EXPECT_EQ(string_capacity(b), 131072);
  binbuff_release(&b);
}

// ---- stringlist -----------------------------------------------------------

TEST(Stringlist, KeepsOrderAndCount) {
  stringlist *list = nullptr;
  ASSERT_EQ(stringlist_create(&list), 0);
  EXPECT_EQ(stringlist_get_head(list), nullptr);
  EXPECT_EQ(stringlist_get_len(list), 0);
  // The empty text and the repeated "one" each get a node: the list neither skips nor merges
  // entries.
  const char *names[] = {"one", "", "three", "one"};
  for (const char *n : names) ASSERT_EQ(stringlist_add_node(list, n), 0);
  EXPECT_EQ(stringlist_get_len(list), 4);
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"one", "", "three", "one"}));
  EXPECT_EQ(stringlist_release(&list), 0);
  EXPECT_EQ(list, nullptr);
}

TEST(Stringlist, NodesHoldCopies) {
  stringlist *list = nullptr;
  ASSERT_EQ(stringlist_create(&list), 0);
  char text[] = "mutable";
  ASSERT_EQ(stringlist_add_node(list, text), 0);
  text[0] = 'X';
  EXPECT_STREQ(stringlist_get_string(stringlist_get_head(list)), "mutable");
  stringlist_release(&list);
}

// The length is an upper limit. 3 cuts "abcdef" to "abc", 5 stops at the end of "ab", and 0 still
// adds a node with an empty text. The refused -1 adds none, so three nodes remain.
TEST(Stringlist, AddNodeLenCopiesAtMostN) {
  stringlist *list = nullptr;
  ASSERT_EQ(stringlist_create(&list), 0);
  EXPECT_EQ(stringlist_add_node_len(list, "abcdef", 3), 0);
  EXPECT_EQ(stringlist_add_node_len(list, "ab", 5), 0);
  EXPECT_EQ(stringlist_add_node_len(list, "abc", 0), 0);
  EXPECT_EQ(stringlist_add_node_len(list, "abc", -1), ZK_E_INVALIDARG);
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"abc", "ab", ""}));
  EXPECT_EQ(stringlist_get_len(list), 3);
  stringlist_release(&list);
}

TEST(Stringlist, MisuseCodes) {
  stringlist *list = nullptr;
  // Releasing a null list is an error, whereas string_release returns 0 for a null pointer.
  EXPECT_EQ(stringlist_release(&list), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(stringlist_add_node(nullptr, "x"), ZK_E_INVALID_DATA);
  EXPECT_EQ(stringlist_add_node_len(nullptr, "x", 1), ZK_E_INVALID_DATA);
  ASSERT_EQ(stringlist_create(&list), 0);
  stringlist *keep = list;
  EXPECT_EQ(stringlist_create(&list), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(list, keep);
  EXPECT_EQ(stringlist_concat(list, nullptr), ZK_E_INVALID_DATA);
  EXPECT_EQ(stringlist_concat(nullptr, list), ZK_E_INVALID_DATA);
  stringlist_release(&list);
}

TEST(Stringlist, ConcatAppendsCopiesInOrder) {
  stringlist *a = nullptr, *b = nullptr;
  ASSERT_EQ(stringlist_create(&a), 0);
  ASSERT_EQ(stringlist_create(&b), 0);
  stringlist_add_node(a, "a1");
  EXPECT_EQ(stringlist_concat(a, b), 0);  // empty source: nothing changes
  EXPECT_EQ(texts_of(a), (std::vector<std::string>{"a1"}));
  stringlist_add_node(b, "b1");
  stringlist_add_node(b, "b2");
  EXPECT_EQ(stringlist_concat(a, b), 0);
  EXPECT_EQ(texts_of(a), (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(stringlist_get_len(a), 3);
  EXPECT_EQ(stringlist_get_len(b), 2);
  // The head of b and the second node of a both read "b1" but lie at different addresses, so each
  // list can be released on its own.
  EXPECT_NE(stringlist_get_string(stringlist_get_head(b)),
            stringlist_get_string(stringlist_get_next(stringlist_get_head(a))));
  // A list appended to itself doubles once.
  EXPECT_EQ(stringlist_concat(b, b), 0);
  // With the same list as source and target, the copying has to stop at the node that was last
  // before the call. Otherwise it would go on through its own copies without end.
  EXPECT_EQ(texts_of(b), (std::vector<std::string>{"b1", "b2", "b1", "b2"}));
  // Appending after a concat goes to the true end.
  stringlist_add_node(a, "a2");
  EXPECT_EQ(texts_of(a), (std::vector<std::string>{"a1", "b1", "b2", "a2"}));
  stringlist_release(&a);
  stringlist_release(&b);
}

// The table is an array of texts closed by a null entry, so an empty list gives a table with just
// that entry. The list owns the array: callers do not free it, and a table is valid only until the
// next stringlist_get_table or the release.
TEST(Stringlist, TableIsRebuiltAtEveryCall) {
  stringlist *list = nullptr;
  ASSERT_EQ(stringlist_create(&list), 0);
  const char **empty = stringlist_get_table(list);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], nullptr);
  stringlist_add_node(list, "x");
  stringlist_add_node(list, "y");
  const char **table = stringlist_get_table(list);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table[0], "x");
  EXPECT_STREQ(table[1], "y");
  EXPECT_EQ(table[2], nullptr);
  stringlist_add_node(list, "z");
  table = stringlist_get_table(list);  // the earlier array is freed (the sanitizer checks)
  EXPECT_STREQ(table[2], "z");
  EXPECT_EQ(table[3], nullptr);
  stringlist_release(&list);  // frees the last table too
}

TEST(Stringlist, HundredThousandNodes) {
  stringlist *list = nullptr;
  ASSERT_EQ(stringlist_create(&list), 0);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(stringlist_add_node(list, std::to_string(i).c_str()), 0);
  EXPECT_EQ(stringlist_get_len(list), 100000);
  int i = 0;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n), ++i)
    ASSERT_EQ(std::string(stringlist_get_string(n)), std::to_string(i));
  // A chain that broke off early would end the loop without a failure, so the number of nodes
  // visited is checked as well.
  EXPECT_EQ(i, 100000);
  stringlist_release(&list);
}

// ---- target_filelist ------------------------------------------------------

TEST(TargetFilelist, HoldsBaseFolderAndNames) {
  target_filelist *tf = nullptr;
  std::string base = "/home/user/work";
  ASSERT_EQ(target_filelist_create(&tf, base.c_str()), 0);
  base[1] = 'X';  // the record has its own copy
  EXPECT_STREQ(target_filelist_get_basedir(tf), "/home/user/work");
  EXPECT_EQ(target_filelist_get_number_of_files(tf), 0);
  ASSERT_EQ(target_filelist_add_node(tf, "docs"), 0);
  ASSERT_EQ(target_filelist_add_node(tf, "a.txt"), 0);
  EXPECT_EQ(target_filelist_get_number_of_files(tf), 2);
  EXPECT_EQ(texts_of(target_filelist_get_files(tf)), (std::vector<std::string>{"docs", "a.txt"}));
  EXPECT_EQ(target_filelist_release(&tf), 0);
  EXPECT_EQ(tf, nullptr);
  EXPECT_EQ(target_filelist_release(&tf), ZK_E_INVALID_FUNCTION);  // a second release is harmless
}

TEST(TargetFilelist, CreateRefusesAPointerThatIsNotNull) {
  target_filelist *tf = nullptr;
  ASSERT_EQ(target_filelist_create(&tf, "/tmp"), 0);
  target_filelist *keep = tf;
  EXPECT_EQ(target_filelist_create(&tf, "/other"), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(tf, keep);
  // The base folder is still the first one, so the refused create did not write "/other" into the
  // existing record.
  EXPECT_STREQ(target_filelist_get_basedir(tf), "/tmp");
  target_filelist_release(&tf);
  // Adding to a null record gives ZK_E_INVALID_DATA, while a create over a live record gives
  // ZK_E_INVALID_FUNCTION.
  EXPECT_EQ(target_filelist_add_node(nullptr, "x"), ZK_E_INVALID_DATA);
}

}  // namespace
