// One decryption that delivers its plaintext where its head says: gpg
// decrypts into a pipe; once the first block has arrived (or the data
// ended) and the status reader has seen the PLAINTEXT line, the caller
// chooses the sink, and the bytes move on to it (inside the kernel where
// the sink takes a splice).  The verdict is the trial decryption's.
#include "zelkor/zelkor_query_once.h"

#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_gpg_job.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkor/zelkor_status_watch.h"
#include "zelkorw/readfile.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk::query {

namespace {

constexpr size_t kChunk = 65536;
constexpr int kPipeSize = 1 << 20;
// How long a pipe found far from full is left to fill (about a quarter of
// its size at gpg's pace).
constexpr long kFillNanoseconds = 1000000;

// The stored name of a PLAINTEXT line (field 4), percent-decoded.
std::string stored_name_of(const char *line) {
  const char *tail = sv_pos(line, ' ', 4);
  std::string decoded(std::strlen(tail) + 1, '\0');
  unescapePercent(tail, decoded.data());
  decoded.resize(std::strlen(decoded.c_str()));
  return decoded;
}

// Writes n bytes of data to the sink; 0 or the failure.
HRESULT put(const PlaintextSink &sink, const char *data, size_t n) {
  if (sink.fd >= 0) return zk::write_all(sink.fd, data, n) ? 0 : zk::hresult_from_errno(errno);
  if (sink.keep && !sink.keep(data, n)) return ZK_E_OUTOFMEMORY;
  return 0;
}

// Reads the rest of the pipe at in to its end and throws it away.
void drain(int in, SecretBuffer &chunk) {
  zk::UniqueFd null_dev(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  bool spliced = null_dev.valid();
  for (;;) {
    long n = spliced ? zk::splice_some(in, null_dev.get(), kPipeSize) : zk::read_some(in, chunk.data(), kChunk);
    if (n < 0 && spliced) {
      spliced = false;
      continue;
    }
    if (n <= 0) return;
  }
}

// Lets the pipe at in fill for a moment when a move has left it nearly
// empty: gpg writes in small blocks, and a sink that takes each block as
// it comes costs both processes a wake-up per block.  A sink that is
// itself the slower side (bsdtar) keeps the pipe full and never waits.
void let_fill(int in) {
  int waiting = 0;
  if (::ioctl(in, FIONREAD, &waiting) != 0 || waiting >= kPipeSize / 4) return;
  const struct timespec pause = {0, kFillNanoseconds};
  nanosleep(&pause, nullptr);
}

// Moves the rest of the pipe at in to the sink; 0 or the failure that
// stopped it (the rest then still in the pipe).
HRESULT deliver(int in, const PlaintextSink &sink, SecretBuffer &chunk) {
  bool spliced = sink.fd >= 0;
  for (;;) {
    long n = spliced ? zk::splice_some(in, sink.fd, kPipeSize) : zk::read_some(in, chunk.data(), kChunk);
    if (n < 0 && spliced && (errno == EINVAL || errno == ENOSYS)) {
      spliced = false;
      continue;
    }
    if (n < 0) {
      // A read that failed is no fault of the sink's, but it ends the
      // delivery all the same.
      return zk::hresult_from_errno(errno);
    }
    if (n == 0) return 0;
    if (!spliced) {
      if (HRESULT hr = put(sink, chunk.data(), static_cast<size_t>(n)); hr != 0) return hr;
    }
    let_fill(in);
  }
}

}  // namespace

HRESULT decrypt_once_run(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                         const char *passphrase, const char *path, HANDLE err, const ChooseSink &choose,
                         const Started &started, GpgJob &job, HRESULT &written) {
  written = 0;
  job.reset();
  HANDLE a_read = INVALID_HANDLE_VALUE, a_write = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&a_read, &a_write);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd plain_in(a_read), gpg_out(a_write);
  (void)::fcntl(plain_in.get(), F_SETPIPE_SZ, kPipeSize);  // best effort

  HANDLE file_handle = INVALID_HANDLE_VALUE;
  hr = zelkor_open_file_inherit_read(&file_handle, path);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd file(file_handle);
  zelkor_gpg *raw = nullptr;
  hr = zk::gpg::create_decrypt(gpg, homedir, secring, keyring, 0, 0, passphrase, file.get(), gpg_out.get(), err,
                               false, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  job.reset(raw);
  if (started) started(zelkor_gpg_get_process_handle(raw), file.get());
  file.reset();
  gpg_out.reset();

  // The plaintext passes through this buffer: wiped when it goes.
  SecretBuffer chunk;
  if (!chunk.resize(kChunk)) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  // The head: enough for the tar magic, or all there is.
  size_t have = 0;
  bool at_end = false;
  while (have < kTarHead) {
    long n = zk::read_some(plain_in.get(), chunk.data() + have, kChunk - have);
    if (n < 0) return zk::hresult_from_errno(errno);
    if (n == 0) {
      at_end = true;
      break;
    }
    have += static_cast<size_t>(n);
  }
  std::string line;
  const bool named = zk::status::wait_for_plaintext(raw->status, line);

  PlaintextSink sink;
  bool delivering = false;
  if (named || have > 0) {
    PlaintextHead head;
    head.empty = have == 0;
    head.tar_magic = has_tar_magic(chunk.data(), have);
    if (named) head.stored_name = stored_name_of(line.c_str());
    written = choose(head, sink);
    delivering = written == 0;
  }
  if (delivering && have > 0) {
    written = put(sink, chunk.data(), have);
    delivering = written == 0;
  }
  if (!at_end) {
    if (delivering) written = deliver(plain_in.get(), sink, chunk);
    if (written != 0) drain(plain_in.get(), chunk);
  }
  plain_in.reset();

  if ((hr = zelkor_gpg_finish(job.get())) != 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT decrypt_once_verdict(const zelkor_gpg *job, stringlist *signers, stringlist *signer_fprs, char *plain_name,
                             int32_t plain_name_size) {
  if (plain_name && plain_name_size > 0) plain_name[0] = 0;
  if (!job) return ZK_TRACE(ZK_E_INVALIDARG);
  return decryption_verdict(job, signers, signer_fprs, plain_name, plain_name_size);
}

HRESULT decrypt_once(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                     const char *passphrase, const char *path, HANDLE err, const ChooseSink &choose,
                     stringlist *signers, stringlist *signer_fprs, char *plain_name, int32_t plain_name_size,
                     HRESULT &written) {
  if (plain_name && plain_name_size > 0) plain_name[0] = 0;
  GpgJob job;
  if (HRESULT hr = decrypt_once_run(gpg, homedir, secring, keyring, passphrase, path, err, choose, nullptr, job,
                                    written);
      hr != 0)
    return hr;
  return decrypt_once_verdict(job.get(), signers, signer_fprs, plain_name, plain_name_size);
}

}  // namespace zk::query
