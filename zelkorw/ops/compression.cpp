// The compression decision of the encryptions, from a zlib trial on a
// sample of the input.
#include "ops/compression.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "dialogs/strings.h"
#include "zelkorw/zelkorw_handle.h"
#include "ops/meters.h"

namespace zk::ops {

namespace {

// The sample of one file: its head, then blocks spread evenly through the
// rest; a file no larger than the whole sample is taken whole.
constexpr long long kHead = 64 << 10;
constexpr long long kBlock = 32 << 10;
constexpr int kSpreadBlocks = 6;
constexpr long long kWhole = kHead + kSpreadBlocks * kBlock;
// gpg's own level (zlib's default).
constexpr int kLevel = 6;
// Below this much data there is nothing worth deciding: gpg compresses
// as it always does.
constexpr long long kTooLittle = 16 << 10;
// Compression stays on when it saves at least this share (per cent).
constexpr long long kWorthPercent = 5;
// A selection is judged by its largest files; once a whole file's worth
// has been sampled, the next files are looked at only while the verdict
// is still close: a saving between half and twice the share above.
constexpr size_t kLargestFiles = 4;

// The bytes zlib makes of buf.
long long deflated(const std::vector<char> &buf, size_t n) {
  // qCompress puts a 4-byte length before zlib's stream.
  const QByteArray out = qCompress(reinterpret_cast<const uchar *>(buf.data()), static_cast<qsizetype>(n), kLevel);
  return out.size() > 4 ? out.size() - 4 : static_cast<long long>(n);
}

void sample_block(int fd, off_t at, long long size, std::vector<char> &buf, SampleFigures &figures) {
  buf.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::pread(fd, buf.data() + got, buf.size() - got, at + static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) return;
  figures.sampled += static_cast<long long>(got);
  figures.compressed += deflated(buf, got);
}

// Whether a sample's saving lies near the share that decides.
bool close_call(const SampleFigures &f) {
  const long long saved_percent_x10 = (f.sampled - f.compressed) * 1000 / f.sampled;
  return saved_percent_x10 >= kWorthPercent * 5 && saved_percent_x10 < kWorthPercent * 20;
}

std::string replaced(std::string text, const char *mark, const std::string &by) {
  const size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, std::strlen(mark), by);
  return text;
}

// The decision on what a sample showed.
CompressionChoice judged(const SampleFigures &f) {
  CompressionChoice c;
  if (f.sampled < kTooLittle) return c;
  const long long saved_percent_x10 = (f.sampled - f.compressed) * 1000 / f.sampled;
  c.compress = saved_percent_x10 >= kWorthPercent * 10;
  const long long shown = saved_percent_x10 < 0 ? 0 : saved_percent_x10;
  std::string percent = std::to_string(shown / 10) + "." + std::to_string(shown % 10);
  std::string line = strings::text(c.compress ? strings::kCompressionOn : strings::kCompressionOff);
  line = replaced(line, "%1", std::to_string((f.sampled + 1023) / 1024));
  line = replaced(line, "%2", percent);
  c.line = line + "\n";
  return c;
}

CompressionChoice as_set(int mode) {
  CompressionChoice c;
  c.compress = mode != ZK_COMPRESS_NEVER;
  c.line = strings::text(c.compress ? strings::kCompressionSetOn : strings::kCompressionSetOff) + "\n";
  return c;
}

}  // namespace

bool sample_file(const char *path, SampleFigures &figures) {
  UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::vector<char> buf;
  const long long size = st.st_size;
  if (size <= kWhole) {
    sample_block(fd.get(), 0, size, buf, figures);
    return true;
  }
  sample_block(fd.get(), 0, kHead, buf, figures);
  const long long rest = size - kHead;
  for (int i = 1; i <= kSpreadBlocks; ++i) {
    const long long at = kHead + rest * i / (kSpreadBlocks + 1) - kBlock / 2;
    sample_block(fd.get(), static_cast<off_t>(at), kBlock, buf, figures);
  }
  return true;
}

CompressionChoice choose_compression(int mode, const char *path) {
  if (mode != ZK_COMPRESS_SAMPLE) return as_set(mode);
  SampleFigures f;
  if (!path || !sample_file(path, f)) return {};
  return judged(f);
}

size_t files_to_sample(int mode) { return mode == ZK_COMPRESS_SAMPLE ? kLargestFiles : 0; }

CompressionChoice choose_compression(int mode, const char *basedir, const SelectionSizes &sizes) {
  if (mode != ZK_COMPRESS_SAMPLE) return as_set(mode);
  SampleFigures f;
  for (const auto &[size, rel] : sizes.largest) {
    if (f.sampled >= kWhole && !close_call(f)) break;
    const std::string path = std::string(basedir) + "/" + rel;
    sample_file(path.c_str(), f);
  }
  return judged(f);
}

}  // namespace zk::ops
