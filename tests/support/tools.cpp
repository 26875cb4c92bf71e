// The listing of an archive by bsdtar.
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/run.h"

namespace zk::test {
namespace {

std::vector<std::string> sorted_lines(const RunResult &r) {
  EXPECT_TRUE(r.ok()) << r.describe();
  std::vector<std::string> names;
  // "b\n\na" gives "b" and "a": the blank line is skipped, and a last line without a line feed
  // ends at the text's size, after which at passes the end and stops the loop.
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    if (end > at) names.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> tar_entries(const std::string &archive) { return sorted_lines(run({kTar, "-tf", archive})); }

std::vector<std::string> tar_entries_of_bytes(const std::string &bytes) {
  // The "-" makes bsdtar read the archive from standard input.
  return sorted_lines(run({kTar, "-tf", "-"}, {.input = bytes}));
}

}  // namespace zk::test
