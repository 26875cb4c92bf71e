// Shared pieces of the keyring queries: owners for the C records they
// hold, the keyring options, running a child whose standard output is
// read line by line, and walking a status list by whole lines.
// Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_INTERNAL_H
#define ZK_ZELKOR_ZELKOR_QUERY_INTERNAL_H

#include <cstring>
#include <functional>
#include <memory>

#include "zelkorw/cmdez.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkor/zelkor_owners.h"

namespace zk::query {


// Lines of the listings are read with this capacity (terminator included);
// a longer line comes in pieces of kLineCap - 1 bytes.
inline constexpr int32_t kLineCap = 1024;
// The status reader of a gpg job stores lines of at most this many bytes;
// an entry of exactly this length is followed by the rest of its line.
inline constexpr size_t kStatusPieceMax = 1023;

// Adds one option (name="file") per entry of list, in list order; null
// adds nothing.  0 or the runner's traced error.
HRESULT add_keyring_options(cmdez *cmd, const char *name, const stringlist *list);

// Starts cmd with its standard output on a pipe (the other standard
// handles are the null device), reads the output line by line
// (kLineCap) and hands every line with its length to on_line.  When
// on_line returns a failure, the rest of the output is no longer looked
// at; the pipe is closed, so the child ends by itself, and the child is
// waited for.  Returns 0 or the first failure (traced).
HRESULT run_reading_lines(cmdez *cmd, const std::function<HRESULT(const char *line, size_t len)> &on_line);

// Calls f(line) for every entry of a finished job's status list that
// starts a status line: the pieces that continue an over-long line are
// skipped, so text inside a long line (a user ID) can never pose as a
// status line of its own.  f returns false to stop.
template <class F>
void for_each_status_line(const stringlist *list, F &&f) {
  bool continuation = false;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n)) {
    const char *line = stringlist_get_string(n);
    const bool cut = std::strlen(line) >= kStatusPieceMax;
    if (!continuation && !f(line)) return;
    continuation = cut;
  }
}

}  // namespace zk::query

#endif
