// Armour: gpg adds or removes the ASCII armour of a file.
#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/zelkor_query.h"

// Gives gpg both files as already opened handles, waits for it to end and reports failure through
// one HRESULT.
static constexpr char kTraceSource[] = "zelkor/zelkor";

extern "C" {

ZK_API HRESULT zelkor_armor(const char *gpg, const char *homedir, const char *in, const char *out,
                            int enarmor) {
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, in);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd input(h);
  h = INVALID_HANDLE_VALUE;
  hr = zelkor_open_file_inherit_write(&h, out);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd output(h);

  zelkor_gpg *raw = nullptr;
  hr = zelkor_gpg_create_armor(gpg, homedir, enarmor, input.get(), output.get(), INVALID_HANDLE_VALUE,
                               &raw);
  if (hr != 0) return ZK_TRACE(hr);
  zk::GpgJob job(raw);
  // The job was given these handles through get(), so this function still owns and must close its
  // copies.
  input.reset();
  output.reset();
  hr = zelkor_gpg_finish(job.get());
  if (hr != 0) return ZK_TRACE(hr);
  // A finish result of 0 does not cover gpg's own exit code; removing armour fails with this same
  // encryption code.
  if (zelkor_gpg_get_exitcode(job.get()) != 0) return ZK_TRACE(ZK_E_ENCRYPTION_FAILED);
  return 0;
}

}  // extern "C"
