// The list-only run of gpg that tells whether an input is encrypted, and
// to whom.
#include "zelkor/zelkor_query_encryption.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkorw/flows/encryption_probe";

namespace zk {

namespace {

// What gpg is given of a big file: room for tens of thousands of
// recipients before the encrypted packet.
constexpr off_t kHead = off_t{16} << 20;
constexpr size_t kChunk = 65536;

// Writes up to limit bytes of file into pipe, then closes pipe.  A reader
// that is gone ends it early.
void feed_head(UniqueFd file, UniqueFd pipe, off_t limit) {
  std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunk]);
  if (!chunk) return;
  while (limit > 0) {
    long n = read_some(file.get(), chunk.get(), std::min<off_t>(limit, kChunk));
    if (n <= 0 || !write_all(pipe.get(), chunk.get(), static_cast<size_t>(n))) return;
    limit -= n;
  }
}

}  // namespace

HRESULT probe_encryption(const char *gpg, const char *homedir, const char *path, EncryptionProbe &out) {
  out = EncryptionProbe{};
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd file(h);
  // A big regular file reaches gpg through a pipe, its head only.
  UniqueFd head_read, head_write;
  struct stat st;
  if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kHead) {
    HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
    hr = util_create_write_pipe(&w, &r);
    if (hr != 0) return ZK_TRACE(hr);
    head_write.reset(w);
    head_read.reset(r);
  }
  zelkor_gpg *raw = nullptr;
  hr = zelkor_gpg_create_decrypt_listonly(gpg, homedir, nullptr, nullptr, 0, nullptr,
                                          head_read.valid() ? head_read.get() : file.get(),
                                          INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  GpgJob job(raw);
  head_read.reset();
  std::jthread feeder;
  if (head_write.valid()) {
    try {
      feeder = std::jthread(feed_head, std::move(file), std::move(head_write), kHead);
    } catch (const std::system_error &e) {
      // gpg sees end of input at once and finds nothing: told as a failure.
      return ZK_TRACE(hresult_from_errno(e.code().value() > 0 ? e.code().value() : EAGAIN));
    }
  }
  file.reset();
  hr = zelkor_gpg_finish(job.get());
  if (feeder.joinable()) feeder.join();
  if (hr != 0) return ZK_TRACE(hr);
  query::for_each_status_line(zelkor_gpg_get_statuslist(job.get()), [&](const char *line) {
    switch (zelkor_interpret_status(line)) {
      case ZELKOR_STATUS_ENC_TO: {
        out.public_key = true;
        // "ENC_TO <long key ID> <algorithm> <length>"
        const char *id = sv_pos(line, ' ', 2);
        const char *end = std::strchr(id, ' ');
        try {
          out.recipients.emplace_back(id, end ? static_cast<size_t>(end - id) : std::strlen(id));
        } catch (const std::bad_alloc &) {
          // A recipient left unnamed; the probe's answer stands.
        }
        break;
      }
      case ZELKOR_STATUS_BEGIN_DECRYPTION:
        out.encrypted = true;
        break;
      default:
        break;
    }
    return true;
  });
  return 0;
}

}  // namespace zk
