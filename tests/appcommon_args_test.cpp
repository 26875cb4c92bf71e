// The arguments are copied before Qt sees them, and Qt sees the program name alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

namespace {

std::string hex(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Arguments, ReachTheProgramExactlyWhatQtWouldHaveTakenAway) {
  // Each of these is an option Qt's application object removes from argv
  // and acts on ("-reverse" would turn the layout right to left).
  std::vector<std::string> given = {"-reverse", "-style", "fusion", "-platform", "minimal", "-e",
                                    "a b", "\"q\"", "", "-qwindowgeometry", "1x1", "-session", "s",
                                    "-name", "n", "-stylesheet", "x.qss", "\xE6\x97\xA5\xE6\x9C\xAC"};
  std::vector<std::string> argv = {ZK_APP_CHILD_PATH, "args"};
  argv.insert(argv.end(), given.begin(), given.end());
  auto r = zk::test::run(argv, {.env = {"QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(r.ok()) << r.describe();
  std::string expected = hex("args") + "\n";
  for (const std::string &g : given) expected += hex(g) + "\n";
  expected += std::string("qt:") + ZK_APP_CHILD_PATH + "\nrtl:0\n";
  EXPECT_EQ(r.out, expected);
}

TEST(Arguments, QtGivenTheWholeArgvTakesItsOptionsAway) {
  // Why the copy is needed: the same options given to Qt vanish and act.
  auto r = zk::test::run({ZK_APP_CHILD_PATH, "qtargs", "-reverse", "-e", "-style", "fusion", "f"},
                         {.env = {"QT_QPA_PLATFORM=offscreen"}});
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(r.out, hex("qtargs") + "\n" + hex("-e") + "\n" + hex("f") + "\nrtl:1\n");
}

}  // namespace
