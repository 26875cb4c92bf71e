// The ground every single-step operation stands on: the run of the
// window and its outcome, the worker's calls on it, the files and pipes of
// the children, the diagnostics collector, the verdicts on gpg's work, the
// decision that puts a result in place and the runs into a part file.
#include <fcntl.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>

#include "dialogs/failure_text.h"
#include "progress/progress_dialog.h"
#include "zelkorw/readfile.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_ops.h"
#include "ops/checks.h"
#include "ops/meters.h"
#include "ops/ops_internal.h"

// Carries an operation from the opening of its progress window to a remembered outcome. run hands
// the request to the window and afterwards moves what the worker left in the Record into an
// Outcome, of which a copy is kept per thread for the C callers. The worker's helpers make the
// checks, start a child, publish its process so that it can be cancelled, pump its messages and
// judge how it ended. Output goes into a part file or staging folder, and settle decides between
// commit and discard in one step with the window's cancel state.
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
  register_genkey_worker();
}

// The workers are in the table as soon as the library is loaded.
[[maybe_unused]] const bool g_loaded = [] {
  std::call_once(g_registered, register_all);
  return true;
}();

}  // namespace

namespace {

// The outcome of the last member that returned on this thread, for the
// callers of the C members.
thread_local Outcome g_last;
thread_local bool g_last_set = false;

// There is one slot per thread: a later run or refusal on the same thread replaces an outcome
// nobody has taken.
Outcome remembered(Outcome outcome) {
  g_last = outcome;
  g_last_set = true;
  return outcome;
}

}  // namespace

Outcome run(uint32_t message, void *args, Record &rec) {
  std::call_once(g_registered, register_all);
  HANDLE process = 0;
  progress_request request{message, args, &process, 0};
  Outcome outcome;
  outcome.status = zelkorw_progress_run(rec.owner, &request);
  // A cancel is an ordinary end of the window, so it is passed on without a trace.
  if (outcome.status < 0 && outcome.status != ZK_E_CANCELLED) ZK_TRACE(outcome.status);
  // Needed beside status: gpg_alone, for one, returns 0 even when gpg exited with 2, and only
  // rec.succeeded tells the difference.
  outcome.succeeded = rec.succeeded;
  outcome.status_lines = std::move(rec.status_lines);
  outcome.failure = std::move(rec.failure);
  return remembered(std::move(outcome));
}

Outcome refused(HRESULT hr) {
  Outcome outcome;
  outcome.status = ZK_TRACE(hr);
  return remembered(std::move(outcome));
}

void begin(void *window) {
  zelkorw_progress_enable_ok(window, 0);
  // Cancel stays off until publish has given the window a process to act on.
  zelkorw_progress_enable_cancel(window, 0);
}

HRESULT publish(void *window, HANDLE process) {
  // The process is set before Cancel is enabled, so a click can't arrive while the window has
  // none.
  HRESULT hr = zelkorw_progress_set_process(window, process);
  if (hr < 0) return ZK_TRACE(hr);
  zelkorw_progress_enable_cancel(window, 1);
  return 0;
}

void end(void *window) { zelkorw_progress_done(window); }

void on_ui_thread(void *window, const std::function<void(bool closed)> &fn) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  // fn is captured by reference, which relies on call returning only after the lambda has run;
  // settle relies on the same when it reads committing.
  dialog->call([dialog, &fn] { fn(dialog->request()->result == ZK_E_CANCELLED); });
}

// The checks are chained and the first refusal wins: once refusal holds a line, the later links do
// nothing. The order of the chain therefore decides which line the user sees.
Checks &Checks::secret(const char *passphrase) {
  if (refusal.empty()) refusal = checks::secret(passphrase);
  return *this;
}

Checks &Checks::input(const char *path) {
  if (refusal.empty()) refusal = checks::input_file(path);
  return *this;
}

Checks &Checks::output(const char *path, const std::vector<std::string> &inputs) {
  if (refusal.empty()) refusal = checks::output_file(path, inputs);
  return *this;
}

Checks &Checks::folder(const char *outdir) {
  if (refusal.empty()) refusal = checks::output_folder(outdir, {});
  return *this;
}

Checks &Checks::items(const stringlist *files) {
  if (refusal.empty()) refusal = checks::some_items(files);
  return *this;
}

bool refused_by(void *window, const std::function<Checks()> &check, const char **failure_line) {
  std::string refusal;
  const char *failure = nullptr;
  try {
    Checks made = check();
    refusal = std::move(made.refusal);
    failure = made.failure;
  } catch (const std::bad_alloc &) {
    ZK_TRACE(ZK_E_OUTOFMEMORY);
    refusal = "There is not enough memory to start.\n";
  }
  // Filled in even when nothing is refused, so the caller has the closing line either way. It is
  // null when memory ran out before the checks returned one.
  if (failure_line) *failure_line = failure;
  if (refusal.empty()) return false;
  progress_append(window, refusal.c_str());
  if (failure) progress_append(window, failure);
  return true;
}

HRESULT open_input(const char *path, UniqueFd &fd) {
  HRESULT hr = checks::open_regular_input(path, fd);
  if (hr < 0) return ZK_TRACE(hr);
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
  // The thread works on buffer_, so it has to end before the buffer is released. Destroying a
  // std::thread that is still joinable would also terminate the program.
  join();
  binbuff_release(&buffer_);
}

HRESULT Collector::start(HANDLE read) {
  HRESULT hr = binbuff_create(&buffer_);
  if (hr < 0) return ZK_TRACE(hr);
  handle_ = read;
  // param_ points at this object's own members and the thread at param_, so a started Collector
  // must stay at its address until join.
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

// Call join first: the buffer is read here, as in take, without a lock against the thread.
void Collector::show(void *window) {
  if (!buffer_ || binbuff_len(buffer_) == 0) return;
  std::string text(binbuff_buff(buffer_), static_cast<size_t>(binbuff_len(buffer_)));
  progress_append(window, text.c_str());
  binbuff_release(&buffer_);
}

std::string Collector::take() {
  std::string text;
  if (buffer_ && binbuff_len(buffer_) > 0)
    text.assign(binbuff_buff(buffer_), static_cast<size_t>(binbuff_len(buffer_)));
  binbuff_release(&buffer_);
  return text;
}

HRESULT run_gpg_pumped(void *window, const GpgStart &start, GpgJob &job) {
  UniqueFd err_read, err_write;
  HRESULT hr = read_pipe(err_read, err_write);
  if (hr < 0) return ZK_TRACE(hr);
  zelkor_gpg *raw = nullptr;
  hr = start(err_write.get(), &raw);
  if (hr < 0) return ZK_TRACE(hr);
  job.reset(raw);
  // The worker's copy of the write end must go before the pump starts. While it stayed open the
  // pipe could never reach its end, and the pump would wait on after gpg had exited.
  err_write.reset();
  if ((hr = publish(window, zelkor_gpg_get_process_handle(job.get()))) < 0) return ZK_TRACE(hr);
  hr = progress_pump(window, err_read.get());
  // Closed before the wait in finish: should the pump have stopped early, gpg gets a write error
  // instead of blocking on a full pipe that nobody reads.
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
  // Without pump_tar there is no pipe: the start function gets INVALID_HANDLE_VALUE and the run
  // goes straight from publish to finish.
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

namespace {

// Calls fn with each status line of job until it returns false.
template <typename Fn>
void each_status(const zelkor_gpg *job, const Fn &fn) {
  stringlist *lines = zelkor_gpg_get_statuslist(job);
  for (stringlist_node *n = lines ? stringlist_get_head(lines) : nullptr; n; n = stringlist_get_next(n))
    if (!fn(stringlist_get_string(n))) return;
}

}  // namespace

bool has_status(const zelkor_gpg *job, int32_t code) {
  bool found = false;
  // The callback returns the negated match, so the walk ends at the first line with this code.
  each_status(job, [&](const char *line) { return !(found = zelkor_interpret_status(line) == code); });
  return found;
}

bool has_keyword(const zelkor_gpg *job, std::string_view keyword) {
  static constexpr std::string_view kLead = "[GNUPG:] ";
  bool found = false;
  each_status(job, [&](const char *text) {
    std::string_view line(text);
    if (line.substr(0, kLead.size()) != kLead) return true;
    line.remove_prefix(kLead.size());
    // The keyword must be a whole word. For "[GNUPG:] GOODSIG AB", the keyword "GOODSIG" matches
    // because a space follows its 7 characters, while "GOOD" does not, because an S follows its 4.
    found = line.substr(0, keyword.size()) == keyword &&
            (line.size() == keyword.size() || line[keyword.size()] == ' ');
    return !found;
  });
  return found;
}

std::vector<std::string> status_lines(const zelkor_gpg *job) {
  std::vector<std::string> out;
  each_status(job, [&](const char *line) {
    out.emplace_back(line);
    return true;
  });
  return out;
}

bool gpg_decrypted(const zelkor_gpg *job) {
  if (zelkor_gpg_get_exitcode(job) != 0) return false;
  // Exit code 0 is not enough: gpg must also have reported the decryption as okay, and a single
  // failure line overrules that report.
  return has_status(job, ZELKOR_STATUS_DECRYPTION_OKAY) && !has_status(job, ZELKOR_STATUS_DECRYPTION_FAILED);
}

HRESULT settle(void *window, bool ok, const std::function<HRESULT()> &commit, const std::function<void()> &discard) {
  ProgressDialog *dialog = ProgressDialog::from_handle(window);
  bool committing = false;
  // Reading the cancel state and holding the close box happen in one call on the window. A cancel
  // thus either came earlier and leads to discard, or waits until the commit is over; it can't
  // strike halfway through.
  dialog->call([&] {
    committing = ok && dialog->request()->result != ZK_E_CANCELLED;
    if (committing) dialog->hold_close(true);
  });
  if (!committing) {
    discard();
    return kDiscarded;
  }
  // Runs outside dialog->call, on the worker's side, so the window is not occupied while files are
  // moved.
  const HRESULT hr = commit();
  // A close box used meanwhile takes effect now.
  dialog->call([&] { dialog->hold_close(false); });
  if (hr < 0) return ZK_TRACE(hr);
  return hr;
}

HRESULT settle(void *window, bool ok, staging::PartFile &part) {
  HRESULT hr = settle(window, ok, [&] { return part.commit(); }, [&] { part.discard(); });
  if (hr < 0) return ZK_TRACE(hr);
  return hr;
}

HRESULT settle(void *window, bool ok, staging::StagingDir &stage, bool overwrite) {
  HRESULT hr = settle(
      window, ok,
      [&] { return stage.commit(overwrite, [window](const std::string &line) { progress_append(window, line.c_str()); }); },
      [&] {
        // Only a discard prints this line. A commit that fails returns its error without it.
        stage.discard();
        progress_append(window, kNothingWritten);
      });
  if (hr < 0) return ZK_TRACE(hr);
  return hr;
}

namespace {

// The input file of a gpg job, when there is one.
HRESULT open_optional_input(const char *input, UniqueFd &fd) {
  // No input is not an error: fd stays invalid, and start_on then passes INVALID_HANDLE_VALUE to
  // the start function.
  if (!input) return 0;
  HRESULT hr = open_input(input, fd);
  if (hr < 0) return ZK_TRACE(hr);
  return 0;
}

// Starts the job on in and out, then closes the worker's copy of in.
HRESULT start_on(const GpgIoStart &start, UniqueFd &in, HANDLE out, HANDLE err, zelkor_gpg **job) {
  HRESULT hr = start(in.valid() ? in.get() : INVALID_HANDLE_VALUE, out, err, job);
  // Closed whether or not the start succeeded, but not before it returned, since the child takes
  // its input from this descriptor.
  in.reset();
  return hr;
}

}  // namespace

// The words for a gpg job that cannot be started: the program is missing.
static TraceWords::Fn gpg_start_words(const Record &rec) {
  // The lambda keeps a reference to rec, so rec must outlive the TraceWords built from it. For any
  // code but a missing file or path it returns an empty string.
  return [&rec](HRESULT code) -> std::string {
    if (code != ZK_E_FILE_NOT_FOUND && code != ZK_HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) return {};
    return zk::failures::tool_missing(rec.naming_gpg ? rec.naming_gpg : "gpg");
  };
}

// The part file beside output; a failure said with the place it met
// (no permission, a full disk, a missing folder).
static HRESULT create_part(staging::PartFile &part, const char *output) {
  TraceWords words([output](HRESULT code) { return zk::failures::system_failure(code, output ? output : ""); });
  return part.create(output);
}

HRESULT gpg_alone(void *window, const char *input, const GpgIoStart &start, const Closing &closing, Record &rec) {
  UniqueFd in;
  HRESULT hr = open_optional_input(input, in);
  if (hr < 0) return ZK_TRACE(hr);
  if (in.valid()) watch_input(window, in.get());
  GpgJob job;
  {
    // The block limits these words to the start and run of gpg; failures met later are not
    // described as a missing program.
    TraceWords words(gpg_start_words(rec));
    hr = run_gpg_pumped(
        window, [&](HANDLE err, zelkor_gpg **out) { return start_on(start, in, INVALID_HANDLE_VALUE, err, out); },
        job);
  }
  if (hr < 0) return ZK_TRACE(hr);
  // Must come before tell_failure, which looks for the reason in rec.status_lines.
  rec.status_lines = status_lines(job.get());
  rec.succeeded = zelkor_gpg_get_exitcode(job.get()) == 0;
  if (!rec.succeeded) tell_failure(window, rec);
  closing_line(window, rec.succeeded, closing.success, closing.failure);
  return 0;
}

HRESULT gpg_into_part(void *window, const char *input, const char *output, const GpgIoStart &start,
                      const GpgProof &proof, const Closing &closing, Record &rec) {
  UniqueFd in;
  HRESULT hr = open_optional_input(input, in);
  if (hr < 0) return ZK_TRACE(hr);
  if (in.valid()) watch_input(window, in.get());
  staging::PartFile part;
  if ((hr = create_part(part, output)) < 0) return ZK_TRACE(hr);
  GpgJob job;
  {
    TraceWords words(gpg_start_words(rec));
    hr = run_gpg_pumped(
        window, [&](HANDLE err, zelkor_gpg **out) { return start_on(start, in, part.fd(), err, out); }, job);
  }
  if (hr < 0) return ZK_TRACE(hr);
  rec.status_lines = status_lines(job.get());
  // proof is asked only after exit code 0, and its refusal sends the part file to discard just as
  // a failed gpg does.
  const bool ok = zelkor_gpg_get_exitcode(job.get()) == 0 && proof(job.get(), part);
  // Why gpg failed (a full disk asked before the part file is thrown away).
  if (!ok) tell_failure(window, rec, disk_full_at(output));
  // A failed commit is traced there; the output stays as it was.
  rec.succeeded = settle(window, ok, part) == 0;
  closing_line(window, rec.succeeded, closing.success, closing.failure);
  return 0;
}

void tell_failure(void *window, Record &rec, bool disk_full) {
  rec.failure = zk::failures::gpg_failure(rec.status_lines, rec.naming_gpg, rec.naming_home);
  // What gpg itself reported comes first; the full disk is named only when its status lines gave
  // no reason. With neither, rec.failure stays empty and nothing is printed.
  if (rec.failure.empty() && disk_full) rec.failure = zk::failures::system_failure(ZK_HRESULT_FROM_WIN32(ERROR_DISK_FULL), "");
  if (!rec.failure.empty()) progress_append(window, (rec.failure + "\n").c_str());
}

bool disk_full_at(const char *path) {
  if (!path || !*path) return false;
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  // The folder is taken from the text alone: "a.gpg" gives ".", "/a.gpg" gives "/" and
  // "/tmp/a.gpg" gives "/tmp".
  folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
  struct statvfs fs {};
  // f_bavail counts the blocks an ordinary user may still take, so it can be 0 while root has some
  // in reserve. When statvfs fails the disk is not called full.
  return ::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

HRESULT cmd_into_part(void *window, const char *output, bool pump_tar, bool by_path, const CmdOutStart &start,
                      const Closing &closing, Record &rec) {
  staging::PartFile part;
  HRESULT hr = create_part(part, output);
  if (hr < 0) return ZK_TRACE(hr);
  CmdJob job;
  hr = run_cmd(window, pump_tar, [&](HANDLE err, zelkor_cmd **out) { return start(part, err, out); }, job);
  if (hr < 0) return ZK_TRACE(hr);
  bool ok = zelkor_cmd_get_exitcode(job.get()) == 0;
  // by_path stands for a child that wrote to the part file by name rather than through the
  // descriptor. A failed adopt turns the verdict, so settle discards the part.
  if (ok && by_path && part.adopt() < 0) ok = false;  // traced
  rec.succeeded = settle(window, ok, part) == 0;
  closing_line(window, rec.succeeded, closing.success, closing.failure);
  return 0;
}

}  // namespace zk::ops

extern "C" {

ZK_API HRESULT zelkorw_ops_register_workers(void) {
  // Bypasses the once flag: each call runs every registration again, even after loading has done
  // so.
  zk::ops::register_all();
  return 0;
}

ZK_API HRESULT zelkorw_ops_take_outcome(int *succeeded, stringlist **status_lines) {
  if (succeeded) *succeeded = 0;
  // Tested before the outcome is taken, so a wrong argument doesn't use it up.
  if (status_lines && *status_lines) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::ops::g_last_set) return ZK_E_INVALID_FUNCTION;
  zk::ops::Outcome last = std::move(zk::ops::g_last);
  zk::ops::g_last = {};
  // An outcome can be taken once; a second call gives ZK_E_INVALID_FUNCTION until another run or
  // refusal on this thread. If building the list fails below, the outcome is gone as well.
  zk::ops::g_last_set = false;
  if (succeeded) *succeeded = last.succeeded ? 1 : 0;
  if (status_lines) {
    HRESULT hr = stringlist_create(status_lines);
    if (hr < 0) return ZK_TRACE(hr);
    for (const std::string &line : last.status_lines) {
      if ((hr = stringlist_add_node(*status_lines, line.c_str())) < 0) {
        stringlist_release(status_lines);
        return ZK_TRACE(hr);
      }
    }
  }
  return last.status;
}

}  // extern "C"
