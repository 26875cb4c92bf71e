// The list-only run of gpg that tells whether an input is encrypted, and
// to whom.
#include "zelkorw/flows/encryption_probe.h"

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_status.h"

// Opens the input, hands it to a list-only gpg job, waits for that job and then folds its status
// lines into two independent flags. The result code covers opening, starting and finishing only,
// so 0 with both flags false is an ordinary answer, not a failure.
static constexpr char kTraceSource[] = "zelkorw/flows/encryption_probe";

namespace zk::flows {

HRESULT probe_encryption(const char *gpg, const char *homedir, const char *path, EncryptionProbe &out) {
  // Reset first, so an early failure leaves the default flags and not those of a previous probe.
  out = EncryptionProbe{};
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd file(h);
  zelkor_gpg *raw = nullptr;
  hr = zelkor_gpg_create_decrypt_listonly(gpg, homedir, nullptr, nullptr, 0, nullptr, file.get(),
                                          INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, &raw);
  if (hr != 0) return ZK_TRACE(hr);
  GpgJob job(raw);
  // The job already has its input, so this copy need not stay open during the wait.
  file.reset();
  hr = zelkor_gpg_finish(job.get());
  if (hr != 0) return ZK_TRACE(hr);
  query::for_each_status_line(zelkor_gpg_get_statuslist(job.get()), [&](const char *line) {
    switch (zelkor_interpret_status(line)) {
      case ZELKOR_STATUS_ENC_TO:
        out.public_key = true;
        break;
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

}  // namespace zk::flows
