// Whether gpg's compression pays for an input: zlib tried on a sample of
// it (the head and blocks spread through it; for a selection, its largest
// files).  Data that is already compressed or encrypted (photos, videos,
// archives) shrinks by next to nothing, and compressing it costs gpg most
// of its time.  Inside the library only.
#ifndef ZK_ZELKORW_OPS_COMPRESSION_H
#define ZK_ZELKORW_OPS_COMPRESSION_H

#include <string>

#include "zelkorw/stringlist.h"
#include "ops/meters.h"

namespace zk::ops {

struct CompressionChoice {
  bool compress = true;
  // The line for the window (the engine's code page, ending in "\n");
  // empty when nothing was decided (too little data to judge).
  std::string line;
};

// mode: the handle's ZK_COMPRESS_* setting.  For one file at path:
CompressionChoice choose_compression(int mode, const char *path);
// For a tar stream of a selection under basedir, from its sizes, which
// list at least files_to_sample(mode) of its largest files.
size_t files_to_sample(int mode);
CompressionChoice choose_compression(int mode, const char *basedir, const SelectionSizes &sizes);

// What a sample shows: the bytes looked at and what zlib made of them.
// Exposed for the tests.
struct SampleFigures {
  long long sampled = 0;
  long long compressed = 0;
};
// Adds the sample of the regular file at path (opened without following
// a link) to figures; false when it cannot be read.
bool sample_file(const char *path, SampleFigures &figures);

}  // namespace zk::ops

#endif
