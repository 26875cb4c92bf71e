// What the progress bar of an operation follows: how far a child has got
// through its input, read from the kernel a few times a second while the
// bar looks, so that measuring costs the children nothing and needs no
// line of theirs.  Inside the library only.
#ifndef ZK_ZELKORW_OPS_METERS_H
#define ZK_ZELKORW_OPS_METERS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "zelkorw/stringlist.h"

namespace zk::ops {

// The bar follows the file offset of input, a regular file a child reads
// (a duplicate of the descriptor shares the offset with the child's
// copy), against the file's size.  Anything else leaves the bar busy.
void watch_input(void *window, HANDLE input);

// The bar follows the bytes the child behind process (a pidfd) has read
// so far (the kernel's count for it), against total; total 0 or less
// leaves the bar busy.  Made right after the child's start, while it
// cannot yet have been waited for.
void watch_reads(void *window, HANDLE process, int64_t total);

// The sizes of a selection (names relative to basedir; folders with
// everything in them, links not followed): the sum of its regular files'
// sizes and its largest files, biggest first, as paths relative to
// basedir.
struct SelectionSizes {
  int64_t total = 0;
  std::vector<std::pair<int64_t, std::string>> largest;
};
SelectionSizes selection_sizes(const char *basedir, const stringlist *names, size_t keep_largest);

}  // namespace zk::ops

#endif
