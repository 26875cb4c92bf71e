// Zero-filled heap blocks.
#include <cstdlib>

#include "platform/platform.h"
#include "zelkorw/util.h"

extern "C" {

// A size of 0 still asks for one byte, so a null result always means failure.
ZK_API void *util_malloc(size_t size) {
  void *p = std::calloc(size ? size : 1, 1);
  if (!p) zk::set_last_error(ERROR_OUTOFMEMORY);
  return p;
}

ZK_API void util_free(void *block) { std::free(block); }
}
