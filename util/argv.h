// Windows quoting and splitting of command lines, for the runner.
#ifndef ZK_UTIL_ARGV_H
#define ZK_UTIL_ARGV_H

#include <string>
#include <string_view>
#include <vector>

namespace zk {
// text in double quotes, inner quotes and the backslashes before them escaped.
std::string quote_windows(std::string_view text);
// The arguments of a command line by the Windows rules; [0] is the program.
std::vector<std::string> split_windows(std::string_view line);
}  // namespace zk

#endif
