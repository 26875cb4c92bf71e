// The holders of secrets: their blocks are locked in memory where the
// limits allow, left out of core dumps, and grow without overflowing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/secret.h"

namespace {

// The flags the kernel shows for the mapping that holds address p
// ("dd": left out of core dumps, "lo": locked).
std::string flags_of(const void *p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') > line.find('-')) {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
  }
  return "";
}

bool has_flag(const void *p, const char *flag) { return flags_of(p).find(std::string(" ") + flag + " ") != std::string::npos; }

// True when this process may lock another n bytes.  The address
// sanitizer turns mlock into a call that does nothing.
bool may_lock(size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  (void)n;
  return false;
#endif
  if (::geteuid() == 0) return true;
  rlimit limit{};
  return ::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= n + (1 << 20));
}

TEST(SecretHolders, TheFieldIsZeroLockedAndLeftOutOfCoreDumps) {
  zk::SecretField field;
  ASSERT_EQ(field.size(), MAX_PATH);
  for (int i = 0; i < field.size(); ++i) ASSERT_EQ(field.text()[i], 0) << i;
  std::memset(field.text(), 'p', static_cast<size_t>(field.size()) - 1);
  EXPECT_TRUE(has_flag(field.text(), "dd")) << flags_of(field.text());
  if (may_lock(4096)) EXPECT_TRUE(has_flag(field.text(), "lo")) << flags_of(field.text());
}

TEST(SecretHolders, TheBufferKeepsItsContentAndItsMarksAsItGrows) {
  zk::SecretBuffer buffer;
  EXPECT_EQ(buffer.get(), nullptr);
  EXPECT_STREQ(buffer.data(), "");
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(buffer.append(piece.data(), piece.size()));
    expected += piece;
  }
  ASSERT_EQ(buffer.view(), expected);
  EXPECT_EQ(buffer.data()[buffer.size()], '\0');
  EXPECT_TRUE(has_flag(buffer.data(), "dd")) << flags_of(buffer.data());
  EXPECT_TRUE(has_flag(buffer.data() + buffer.size() - 1, "dd"));
  if (may_lock(1 << 16)) EXPECT_TRUE(has_flag(buffer.data(), "lo")) << flags_of(buffer.data());

  zk::SecretBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_EQ(buffer.get(), nullptr);
  moved.clear();
  EXPECT_EQ(moved.get(), nullptr);
  EXPECT_TRUE(moved.empty());
}

TEST(SecretHolders, AnAppendOrSizeThatWouldOverflowFailsAndKeepsTheContent) {
  zk::SecretBuffer buffer;
  ASSERT_TRUE(buffer.assign("kept"));
  const char byte = 'x';
  EXPECT_FALSE(buffer.append(&byte, SIZE_MAX));
  EXPECT_FALSE(buffer.append(&byte, SIZE_MAX - buffer.size() + 1));
  EXPECT_FALSE(buffer.resize(SIZE_MAX));
  EXPECT_FALSE(buffer.resize(SIZE_MAX / 2));
  EXPECT_EQ(buffer.view(), "kept");
  ASSERT_TRUE(buffer.resize(2));
  EXPECT_EQ(buffer.view(), "ke");
  ASSERT_TRUE(buffer.resize(6));
  EXPECT_EQ(buffer.view(), std::string("ke\0\0\0\0", 6));
}

TEST(SecretHolders, ANullTextStaysNullAndAnEmptyOneIsHeld) {
  zk::SecretBuffer none(nullptr), empty("");
  EXPECT_EQ(none.get(), nullptr);
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_STREQ(empty.get(), "");
  EXPECT_TRUE(has_flag(empty.get(), "dd"));
}

// Where the limit forbids locking, the holders work all the same, unlocked.
TEST(SecretHolders, WithoutTheRightToLockTheHoldersWorkUnlocked) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Root may lock whatever the limit says: the check runs as nobody.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    rlimit none{0, 0};
    if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) ::_exit(4);
    zk::SecretField field;
    std::strcpy(field.text(), "typed");
    zk::SecretBuffer buffer;
    if (!buffer.append(field.text(), 5) || buffer.view() != "typed") ::_exit(5);
    if (has_flag(buffer.data(), "lo") || has_flag(field.text(), "lo")) ::_exit(6);
    if (!has_flag(buffer.data(), "dd") || !has_flag(field.text(), "dd")) ::_exit(7);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The wipe is written once: no other file overwrites memory itself (a
// second holder of secrets would).
TEST(SecretHolders, OnlyTheHoldersCallTheWipe) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char *folder : {"platform", "util", "zelkor", "zelkorw", "appcommon", "appui", "Corvella", "Tindrel",
                             "CorvellaOp", "Quillon"}) {
    const fs::path root = fs::path(ZK_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      ++files;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string rel = fs::relative(entry.path(), ZK_SOURCE_DIR).string();
      if (rel == "util/util_secret.cpp") continue;
      for (const char *call : {"explicit_bzero", "memset_s", "SecureZeroMemory"})
        EXPECT_EQ(text.str().find(call), std::string::npos) << rel << " calls " << call << " (use util/secret.h)";
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
