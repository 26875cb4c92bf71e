// The nkf job: convert a text stream between character sets, writing
// CR LF line ends.  The text is otherwise left as it is: nkf by default
// turns half-width katakana into full-width ones and decodes MIME
// encoded words ("=?UTF-8?B?...?="), which "-x" and "-m0" switch off.
#include <new>

#include "platform/platform.h"
#include "zelkor/zelkor_cmd_job.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace {

HRESULT nkf_create(const char *nkf, const char *ic, const char *oc, HANDLE hstdin, HANDLE hstdout,
                   HANDLE hstderr, zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (!ic || !oc) return ZK_TRACE(ZK_E_INVALIDARG);
  zk::cmdjob::JobPtr job;
  HRESULT hr = zk::cmdjob::create(nkf, nullptr, job);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "--ic", ic, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "--oc", oc, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "-Lw", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "-x", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "-m0", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 0, hstdin)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 1, hstdout)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_nkf_create(const char *nkf, const char *ic, const char *oc, HANDLE hstdin,
                                 HANDLE hstdout, HANDLE hstderr, zelkor_cmd **out) {
  try {
    return nkf_create(nkf, ic, oc, hstdin, hstdout, hstderr, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
