// "%NAME%" expansion of settings values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "appcommon/expand.h"

namespace {

// Runs the expansion of "%NAME%" references over a table of texts, with the environment variables
// set once for the suite. A row gives a label for failure messages, the text and the expected
// result, where nullopt means that expand refused it.
struct ExpandCase {
  const char *what;
  std::string text;
  std::optional<std::string> expected;  // nullopt: refused
};

class Expand : public ::testing::TestWithParam<ExpandCase> {
 protected:
  // Runs before the first case. ZK_PCT holds text that looks like a reference, to show that values
  // are not scanned again, and ZK_LONG brings 250 bytes from a short reference, so the limit is
  // met by the expanded length.
  static void SetUpTestSuite() {
    ::setenv("ZK_X", "/opt/x", 1);
    ::setenv("ZK_EMPTY", "", 1);
    ::setenv("ZK_PCT", "%ZK_X%", 1);
    ::setenv("ZK_Mixed_Case", "mc", 1);
    ::setenv("ZK_LONG", std::string(250, 'L').c_str(), 1);
    ::unsetenv("ZK_UNSET");
  }
};

TEST_P(Expand, AsTheSystemExpands) {
  const ExpandCase &c = GetParam();
  EXPECT_EQ(zk::app::expand(c.text), c.expected) << c.what;
}

// The limit lies between 259 and 260 bytes of result: 250 from ZK_LONG plus 9 fits, plus 10 does
// not. An unknown reference stays in the result, so "%ZK_UNSET%" takes 10 bytes and 250 more make
// 260. In "%ZK_UNSET%ZK_X%" the second % is used up as the closing one, which leaves "ZK_X%" as
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(
        ExpandCase{"no variable", "/usr/bin/gpg", "/usr/bin/gpg"},
        ExpandCase{"empty text", "", ""},
        ExpandCase{"one variable", "%ZK_X%/bin/gpg", "/opt/x/bin/gpg"},
        ExpandCase{"two variables side by side", "%ZK_X%%ZK_X%", "/opt/x/opt/x"},
        ExpandCase{"an empty value", "a%ZK_EMPTY%b", "ab"},
        ExpandCase{"unknown name stays as written", "%ZK_UNSET%/conf", "%ZK_UNSET%/conf"},
        ExpandCase{"after an unknown name the scan goes on past its closing %", "%ZK_UNSET%ZK_X%",
                   "%ZK_UNSET%ZK_X%"},
        ExpandCase{"unknown then known", "%ZK_UNSET%%ZK_X%", "%ZK_UNSET%/opt/x"},
        ExpandCase{"%% stays", "100%%", "100%%"},
        ExpandCase{"%% before a name", "%%ZK_X%", "%%ZK_X%"},
        ExpandCase{"a lone %", "50% off", "50% off"},
        ExpandCase{"a trailing %", "%ZK_X%%", "/opt/x%"},
        ExpandCase{"a value is not expanded again", "%ZK_PCT%", "%ZK_X%"},
        ExpandCase{"a name in another case", "%zk_mixed_case%", "mc"},
        ExpandCase{"blank inside the name names nothing", "% ZK_X%", "% ZK_X%"},
        ExpandCase{"259 bytes fit", "%ZK_LONG%" + std::string(9, 'a'), std::string(250, 'L') + std::string(9, 'a')},
        ExpandCase{"260 bytes are refused, not cut", "%ZK_LONG%" + std::string(10, 'a'), std::nullopt},
        ExpandCase{"an unknown name counts with its two %", "%ZK_UNSET%" + std::string(250, 'a'),
                   std::nullopt}));

}  // namespace
