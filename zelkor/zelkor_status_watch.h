// A look at a status stream while its reader still runs.  Inside the
// library only.
#ifndef ZK_ZELKOR_ZELKOR_STATUS_WATCH_H
#define ZK_ZELKOR_ZELKOR_STATUS_WATCH_H

#include <string>

#include "zelkorw/zelkor_status.h"

namespace zk::status {

// Waits until the reader of st has read the stream's first PLAINTEXT line
// (true, with the line in line) or has ended without one (false).  gpg
// writes that line before the first byte of the literal data, so a caller
// that has read plaintext learns its stored name without waiting for gpg.
// Any thread; the reader must have been started.
bool wait_for_plaintext(zelkor_status *st, std::string &line);

}  // namespace zk::status

#endif
