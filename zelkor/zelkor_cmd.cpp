// The archiver and converter job: its record, the steps all builders
// share, and the operations on a running job.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_cmd_job.h"

// Runs an outside tool as a job wrapped around a cmdez command. A builder calls create, adds its
// arguments to the command, redirects streams with set_handle, and then calls start. JobPtr owns
// the job all that time, so an early return frees it; hand_over passes ownership to the caller.
// From then on the caller uses the exported functions and ends with zelkor_cmd_release.
static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace zk::cmdjob {

HRESULT create(const char *program, const char *workdir, JobPtr &job) {
  job.reset(new (std::nothrow) zelkor_cmd);
  if (!job) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  HRESULT hr = cmdez_initialize(&job->cmd, program, workdir);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT set_handle(zelkor_cmd *job, int which, HANDLE h) {
  // An invalid handle means no redirection, so builders can pass optional handles on unchecked.
  if (h == INVALID_HANDLE_VALUE) return 0;
  HRESULT hr = cmdez_set_handle(job->cmd, which, h);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

// A secret is fed through a pipe set as the tool's standard input, which must happen before the
// command is executed. With a null secret, standard input is left as it was.
HRESULT start(zelkor_cmd *job, const char *secret) {
  UniqueFd child_read, parent_write;
  if (secret) {
    if (!make_pipe(child_read, parent_write)) return ZK_TRACE(hresult_from_errno(errno));
    HRESULT hr = cmdez_set_handle(job->cmd, 0, child_read.get());
    if (hr < 0) return ZK_TRACE(hr);
  }
  HRESULT hr = cmdez_execute(job->cmd);
  if (hr < 0) return ZK_TRACE(hr);
  if (secret) {
    // The tool holds its own copy now; ours would keep the pipe open.
    child_read.reset();
    // Written only once the tool runs, since a full pipe blocks until someone reads it. A failed
    // write does not fail the start. parent_write closes on return, so the tool sees end of input
    // after this line.
    if (write_all(parent_write.get(), secret, std::strlen(secret))) write_all(parent_write.get(), "\n", 1);
  }
  return 0;
}

void hand_over(JobPtr &job, zelkor_cmd **out) { *out = job.release(); }

std::string as_file_name(const char *text) {
  std::string name;
  // The prefix names the same file relative to the working folder, but the argument now begins
  // with a dot.
  if (looks_like_switch(text)) name = "./";
  name += text;
  return name;
}

}  // namespace zk::cmdjob

extern "C" {

ZK_API HRESULT zelkor_cmd_finish(zelkor_cmd *job) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = cmdez_finish(job->cmd);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API uint32_t zelkor_cmd_get_exitcode(const zelkor_cmd *job) {
  // A null job also gives 0, so this value alone does not prove that a tool ran.
  return job ? cmdez_get_exitcode(job->cmd) : 0;
}

ZK_API HANDLE zelkor_cmd_get_process_handle(const zelkor_cmd *job) {
  return job ? cmdez_get_process(job->cmd) : INVALID_HANDLE_VALUE;
}

ZK_API const char *zelkor_cmd_get_cmdline(zelkor_cmd *job) {
  return job ? cmdez_get_cmdline(job->cmd) : nullptr;
}

// Clears the caller's pointer, which makes a second release through it harmless.
ZK_API HRESULT zelkor_cmd_release(zelkor_cmd **job) {
  if (!job || !*job) return 0;
  delete *job;
  *job = nullptr;
  return 0;
}

}  // extern "C"
