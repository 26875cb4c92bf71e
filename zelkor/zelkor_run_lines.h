// The one runner for short children whose standard output is read as
// lines: the keyring queries, the protection probe, the dialect's version
// question, the agent's answers to the key editor.  Inside the library
// only.
#ifndef ZK_ZELKOR_ZELKOR_RUN_LINES_H
#define ZK_ZELKOR_ZELKOR_RUN_LINES_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "zelkorw/cmdez.h"

namespace zk::job {

// Lines are read with this capacity (terminator included); a longer line
// comes in pieces of kLineCap - 1 bytes.
inline constexpr int32_t kLineCap = 1024;

// Starts cmd with its standard output on a pipe (the other standard
// handles are the null device), reads the output line by line (kLineCap)
// and hands every line with its length to on_line, the empty piece after
// a last line break included.  When on_line returns a failure, the rest of
// the output is no longer looked at; the pipe is closed, so the child ends
// by itself, and the child is waited for (its exit code is then in cmd).
// Returns 0 or the first failure, untraced: the caller traces it at its
// own position (the callback traces its own).
HRESULT run_reading_lines(cmdez *cmd, const std::function<HRESULT(const char *line, size_t len)> &on_line);

// The same, collecting the lines into *lines (the empty piece after a
// last line break left out).
HRESULT run_collecting_lines(cmdez *cmd, std::vector<std::string> *lines);

}  // namespace zk::job

#endif
