// Every source file traces under one of the module names the repository
// README lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, so a missing README ends in the size
// check of the test.
std::string text_of(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The names the README's "Trace source names" section gives in backticks.
std::set<std::string> listed_names() {
  const std::string readme = text_of(fs::path(ZK_SOURCE_DIR) / "README.md");
  const size_t from = readme.find("## Trace source names");
  // The newline and the space after the two marks keep "### " subsections inside the section. When
  // the heading is missing, from + 1 wraps to 0, but the result is dropped by the return below.
  const size_t to = readme.find("\n## ", from + 1);
  std::set<std::string> names;
  if (from == std::string::npos) return names;
  const std::string section = readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
  // At least one slash is required: `util/log` is taken, a lone `util` is not.
  static const std::regex name("`([A-Za-z]+(?:/[A-Za-z_]+)+)`");
  for (std::sregex_iterator it(section.begin(), section.end(), name), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST(TraceNames, EverySourceFileUsesAModuleNameTheReadmeLists) {
  const std::set<std::string> modules = listed_names();
  ASSERT_GE(modules.size(), 10u) << "the README lists no module names";
  // The re delimiter is needed because the pattern itself contains )", which would end a plain raw
  // string.
  static const std::regex source(R"re(kTraceSource\[\]\s*=\s*"([^"]*)")re");
  int files = 0;
  for (const char *folder : {"platform", "util", "zelkor", "zelkorw", "appcommon", "appui", "Corvella", "Tindrel",
                             "CorvellaOp", "Quillon"}) {
    const fs::path root = fs::path(ZK_SOURCE_DIR) / folder;
    // The directory iterator would throw on a missing folder.
    if (!fs::exists(root)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string text = text_of(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), source), end; it != end; ++it) {
        // Counts matches, so a file with two definitions adds two.
        ++files;
        EXPECT_EQ(modules.count((*it)[1]), 1u)
            << fs::relative(entry.path(), ZK_SOURCE_DIR).string() << " traces as \"" << (*it)[1] << "\"";
      }
    }
  }
  // Without this floor, a pattern that matched nothing would let the test pass.
  EXPECT_GT(files, 50);
}

}  // namespace
