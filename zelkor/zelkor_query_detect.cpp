// Public-key detection: gpg lists the recipients of the data ("--list-only
// --decrypt") and the data is encrypted to a public key when any is named.
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/readfile.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

// 1 when a whole status line of the finished job begins with
// "[GNUPG:] ENC_TO", else 0.
int names_a_recipient(const zelkor_gpg *job) {
  int found = 0;
  zk::query::for_each_status_line(zelkor_gpg_get_statuslist(job), [&](const char *line) {
    if (zelkor_interpret_status(line) == ZELKOR_STATUS_ENC_TO) found = 1;
    return found == 0;
  });
  return found;
}

// Starts the list-only job on input, closes the caller's copy of input,
// waits and looks for a recipient.
HRESULT list_recipients(const char *gpg, const char *homedir, stringlist *secring,
                        stringlist *keyring, zk::UniqueFd &input, zk::GpgJob &job) {
  zelkor_gpg *raw = nullptr;
  HRESULT hr = zelkor_gpg_create_decrypt_listonly(gpg, homedir, secring, keyring, 0, nullptr,
                                                  input.get(), INVALID_HANDLE_VALUE,
                                                  INVALID_HANDLE_VALUE, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  job.reset(raw);
  input.reset();
  return 0;
}

// Writes the whole buffer to the pipe, then closes it.  Returns 0 or the
// Win32 error of the write (a reader that stopped early gives 109).
uint32_t buffer_writer_thread(zk::UniqueFd pipe, const void *data, size_t len) {
  uint32_t result = 0;
  if (len > 0 && !zk::write_all(pipe.get(), data, len)) result = zk::win32_from_errno(errno);
  pipe.reset();
  return result;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_ispublicencrypted(const char *gpg, const char *homedir, stringlist *secring,
                                        stringlist *keyring, const char *path, int *flag) {
  if (!flag) return ZK_TRACE(ZK_E_INVALIDARG);
  *flag = 0;
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd file(h);

  zk::GpgJob job;
  hr = list_recipients(gpg, homedir, secring, keyring, file, job);
  if (hr != 0) return ZK_TRACE(hr);
  hr = zelkor_gpg_finish(job.get());
  if (hr != 0) return ZK_TRACE(hr);
  *flag = names_a_recipient(job.get());
  return 0;
}

ZK_API HRESULT zelkor_ispublicencrypted_buff(const char *gpg, const char *homedir,
                                             stringlist *secring, stringlist *keyring,
                                             const void *data, size_t len, int *flag) {
  if (!flag || (!data && len > 0)) return ZK_TRACE(ZK_E_INVALIDARG);
  *flag = 0;
  HANDLE parent_write = INVALID_HANDLE_VALUE, child_read = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&parent_write, &child_read);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd writer_end(parent_write), gpg_end(child_read);

  zk::GpgJob job;
  hr = list_recipients(gpg, homedir, secring, keyring, gpg_end, job);
  if (hr != 0) return ZK_TRACE(hr);

  std::thread writer;
  try {
    writer = std::thread([pipe = std::move(writer_end), data, len]() mutable {
      buffer_writer_thread(std::move(pipe), data, len);
    });
  } catch (const std::system_error &e) {
    // The pipe closes with the failed thread's capture; gpg sees the end
    // of its input and the job's release ends it.
    return zk::hresult_from_win32(zk::win32_from_errno(e.code().value()));
  }
  writer.join();
  hr = zelkor_gpg_finish(job.get());
  if (hr != 0) return ZK_TRACE(hr);
  *flag = names_a_recipient(job.get());
  return 0;
}

}  // extern "C"
