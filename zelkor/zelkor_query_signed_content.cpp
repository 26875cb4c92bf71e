// The content of signed data that is not encrypted (a signed message or a
// clear-signed text): gpg writes its literal data, the signature not
// checked again, to a handle of the caller's.
#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

extern "C" {

ZK_API HRESULT zelkor_signed_content(const char *gpg, const char *homedir, const char *path, HANDLE out,
                                     int *written) {
  if (!written || !gpg || !path || out == INVALID_HANDLE_VALUE) return ZK_TRACE(ZK_E_INVALIDARG);
  *written = 0;
  HANDLE in = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&in, path);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd input(in);
  zelkor_gpg *raw = nullptr;
  // No passphrase: data that turns out to be encrypted fails here.
  hr = zelkor_gpg_create_decrypt(gpg, homedir, nullptr, nullptr, 0, 1, nullptr, input.get(), out,
                                 INVALID_HANDLE_VALUE, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  zk::GpgJob job(raw);
  input.reset();
  if ((hr = zelkor_gpg_finish(job.get())) != 0) return ZK_TRACE(hr);
  bool literal = false, encrypted = false;
  zk::query::for_each_status_line(zelkor_gpg_get_statuslist(job.get()), [&](const char *line) {
    switch (zelkor_interpret_status(line)) {
      case ZELKOR_STATUS_PLAINTEXT: literal = true; break;
      case ZELKOR_STATUS_BEGIN_DECRYPTION: encrypted = true; break;
      default: break;
    }
    return true;
  });
  *written = zelkor_gpg_get_exitcode(job.get()) == 0 && literal && !encrypted;
  return 0;
}

}  // extern "C"
