// The ground every single-step operation stands on: the run of the
// window, the worker's calls on it, the files and pipes of the children,
// the diagnostics collector and the verdict on a gpg decryption.
#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "zelkorw/progress/progress_dialog.h"
#include "zelkorw/readfile.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

std::once_flag g_registered;

void register_all() {
  register_encrypt_workers();
  register_tar_workers();
  register_sevenzip_workers();
  register_decrypt_workers();
  register_key_workers();
  register_sign_workers();
}

// The workers are in the table as soon as the library is loaded.
[[maybe_unused]] const bool g_loaded = [] {
  std::call_once(g_registered, register_all);
  return true;
}();

}  // namespace

HRESULT run(uint32_t message, void *owner, void *args) {
  std::call_once(g_registered, register_all);
  HANDLE process = 0;
  progress_request request{message, args, &process, 0};
  HRESULT hr = zelkorw_progress_run(owner, &request);
  if (hr < 0 && hr != ZK_E_CANCELLED) return ZK_TRACE(hr);
  return hr;
}

void begin(void *window) {
  zelkorw_progress_enable_ok(window, 0);
  zelkorw_progress_enable_cancel(window, 0);
}

HRESULT publish(void *window, HANDLE process) {
  HRESULT hr = zelkorw_progress_set_process(window, process);
  if (hr < 0) return ZK_TRACE(hr);
  zelkorw_progress_enable_cancel(window, 1);
  return 0;
}

void end(void *window) { zelkorw_progress_done(window); }

void on_ui_thread(void *window, const std::function<void(bool closed)> &fn) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  dialog->call([dialog, &fn] { fn(dialog->request()->result == ZK_E_CANCELLED); });
}

HRESULT open_input(const char *path, UniqueFd &fd) {
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr < 0) return ZK_TRACE(hr);
  fd.reset(h);
  return 0;
}

HRESULT open_output(const char *path, UniqueFd &fd) {
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_write(&h, path);
  if (hr < 0) return ZK_TRACE(hr);
  fd.reset(h);
  return 0;
}

HRESULT read_pipe(UniqueFd &read_end, UniqueFd &write_end) {
  HANDLE r = INVALID_HANDLE_VALUE, w = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&r, &w);
  if (hr < 0) return ZK_TRACE(hr);
  read_end.reset(r);
  write_end.reset(w);
  return 0;
}

Collector::~Collector() {
  join();
  binbuff_release(&buffer_);
}

HRESULT Collector::start(HANDLE read) {
  HRESULT hr = binbuff_create(&buffer_);
  if (hr < 0) return ZK_TRACE(hr);
  handle_ = read;
  param_.buffer = buffer_;
  param_.handle = &handle_;
  try {
    thread_ = std::thread([this] { collect_lines(&param_); });
  } catch (const std::system_error &e) {
    return ZK_TRACE(hresult_from_errno(e.code().value()));
  }
  return 0;
}

void Collector::join() {
  if (thread_.joinable()) thread_.join();
}

void Collector::show(void *window) {
  if (!buffer_ || binbuff_len(buffer_) == 0) return;
  std::string text(binbuff_buff(buffer_), static_cast<size_t>(binbuff_len(buffer_)));
  progress_append(window, text.c_str());
  binbuff_release(&buffer_);
}

HRESULT run_gpg_pumped(void *window, const GpgStart &start, GpgJob &job) {
  UniqueFd err_read, err_write;
  HRESULT hr = read_pipe(err_read, err_write);
  if (hr < 0) return ZK_TRACE(hr);
  zelkor_gpg *raw = nullptr;
  hr = start(err_write.get(), &raw);
  if (hr < 0) return ZK_TRACE(hr);
  job.reset(raw);
  err_write.reset();
  if ((hr = publish(window, zelkor_gpg_get_process_handle(job.get()))) < 0) return ZK_TRACE(hr);
  hr = progress_pump(window, err_read.get());
  err_read.reset();
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = zelkor_gpg_finish(job.get())) < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT run_cmd(void *window, bool pump_tar, const CmdStart &start, CmdJob &job) {
  UniqueFd err_read, err_write;
  HRESULT hr;
  if (pump_tar && (hr = read_pipe(err_read, err_write)) < 0) return ZK_TRACE(hr);
  zelkor_cmd *raw = nullptr;
  hr = start(pump_tar ? err_write.get() : INVALID_HANDLE_VALUE, &raw);
  if (hr < 0) return ZK_TRACE(hr);
  job.reset(raw);
  err_write.reset();
  if ((hr = publish(window, zelkor_cmd_get_process_handle(job.get()))) < 0) return ZK_TRACE(hr);
  if (pump_tar) {
    hr = progress_pump_tar(window, err_read.get());
    err_read.reset();
    if (hr < 0) return ZK_TRACE(hr);
  }
  if ((hr = zelkor_cmd_finish(job.get())) < 0) return ZK_TRACE(hr);
  return 0;
}

bool gpg_decrypted(const zelkor_gpg *job) {
  if (zelkor_gpg_get_exitcode(job) != 0) return false;
  bool okay = false;
  stringlist *lines = zelkor_gpg_get_statuslist(job);
  for (stringlist_node *n = lines ? stringlist_get_head(lines) : nullptr; n; n = stringlist_get_next(n)) {
    int32_t code = zelkor_interpret_status(stringlist_get_string(n));
    if (code == ZELKOR_STATUS_DECRYPTION_FAILED) return false;
    if (code == ZELKOR_STATUS_DECRYPTION_OKAY) okay = true;
  }
  return okay;
}

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_ops_register_workers(void) {
  zk::ops::register_all();
  return 0;
}
