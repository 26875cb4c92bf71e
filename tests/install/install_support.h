// Helpers of the install tests: an install into a prefix, and readers of
// what it lays out (links, PNG headers, desktop entries).
#ifndef ZK_TESTS_INSTALL_INSTALL_SUPPORT_H
#define ZK_TESTS_INSTALL_INSTALL_SUPPORT_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/run.h"

namespace zk::test {

// The icon sizes of the hicolor theme that the install step fills.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// `cmake --install` of the build into prefix, under destdir when it is
// not empty (DESTDIR staging).
RunResult install_into(const std::string &prefix, const std::string &destdir = "");

// The text of a symbolic link; empty when path is none.
std::string link_text(const std::string &path);

// Width and height from a PNG file's header; {0, 0} when it is no PNG.
std::pair<int, int> png_size(const std::string &path);

// The lines of text, without their line ends, empty ones left out.
std::vector<std::string> lines(const std::string &text);

// A desktop entry or similar key file: the keys of "[Desktop Entry]" by
// their names, the keys of any other group as "group/key".
using KeyFile = std::map<std::string, std::string>;
KeyFile read_key_file(const std::string &path);

// An Exec value split into its arguments: the value's escapes undone,
// then double-quoted arguments with their backslash escapes.
std::vector<std::string> split_desktop_exec(const std::string &exec);

// Ends the gpg-agent of a GnuPG home, if one runs.
void end_agent(const std::string &home);

}  // namespace zk::test

#endif
