// What the progress bar of an operation follows: how far a child has got
// through its input, read from the kernel a few times a second while the
// bar looks, so that measuring costs the children nothing and needs no
// line of theirs.  Inside the library only.
#ifndef ZK_ZELKORW_OPS_METERS_H
#define ZK_ZELKORW_OPS_METERS_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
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
// so far (the kernel's count for it), against total; with total 0 or
// less the bar stays busy until zelkorw_progress_set_total tells it.
// Made right after the child's start, while it cannot yet have been
// waited for.
void watch_reads(void *window, HANDLE process, int64_t total);

// The bar follows a tool's own percentage on its standard output (7-Zip's
// "-bsp1": each figure follows a run of backspaces); the rest of the
// output is read and dropped.
class PercentReader {
 public:
  PercentReader() = default;
  PercentReader(const PercentReader &) = delete;
  PercentReader &operator=(const PercentReader &) = delete;
  // Joins the reader, which ends with the tool's output.
  ~PercentReader();
  // The pipe, unless the window shows no bar.  Traced.
  HRESULT open(void *window);
  // The tool's end of the pipe (INVALID_HANDLE_VALUE without one).
  HANDLE tool_end() const { return tool_end_.valid() ? tool_end_.get() : INVALID_HANDLE_VALUE; }
  // Once the tool has started: our copy of its end closed, the reader
  // started.  Traced.
  HRESULT started();
  // Waits for the end of the tool's output.
  void join();
  // The tool has ended: after success the bar shows the whole (7-Zip's
  // last figure may stand below 100).
  void finish(bool ok);

 private:
  void *window_ = nullptr;
  UniqueFd read_end_, tool_end_;
  std::thread thread_;
};

// The sizes of a selection (names relative to basedir; folders with
// everything in them, links not followed): the sum of its regular files'
// sizes and its largest files, biggest first, as paths relative to
// basedir.  With max_entries (0: no bound) the walk stops after that many
// entries, and with stop it stops once *stop is set; complete tells
// whether it saw them all.
struct SelectionSizes {
  int64_t total = 0;
  std::vector<std::pair<int64_t, std::string>> largest;
  bool complete = true;
};
SelectionSizes selection_sizes(const char *basedir, const stringlist *names, size_t keep_largest,
                               size_t max_entries = 0, const std::atomic<bool> *stop = nullptr);

}  // namespace zk::ops

#endif
