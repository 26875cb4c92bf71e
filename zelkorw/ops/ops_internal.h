// What the single-step operations share: the entry that runs the progress
// window for an argument record and gathers its outcome, the one shape of
// every worker, the runs of the children, the verdicts on gpg's work, the
// one decision that puts a result in place and the diagnostics collector.
// Inside the library only.
#ifndef ZK_ZELKORW_OPS_OPS_INTERNAL_H
#define ZK_ZELKORW_OPS_OPS_INTERNAL_H

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "util/secret.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/progress.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkorw_handle.h"
#include "ops/outcome.h"
#include "ops/part_file.h"
#include "ops/staging.h"

namespace zk::ops {

// A copy of a text that may be null: a program, a folder, a file or a key
// name.  A passphrase or a password is held in a SecretBuffer instead.
struct Text {
  Text() = default;
  Text(const char *s) : set(s != nullptr), value(s ? s : "") {}  // NOLINT: a copy of any text
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  const char *get() const { return set ? value.c_str() : nullptr; }
  bool set = false;
  std::string value;
};

// What every argument record starts with: the owner window, and what the
// worker leaves for the member's entry.
struct Record {
  Record(void *owner_window) : owner(owner_window) {}  // NOLINT: the records' first field, given as {owner}
  void *owner;
  bool succeeded = false;                 // see Outcome
  std::vector<std::string> status_lines;  // the deciding gpg job's
  std::string failure;                    // see Outcome
  // The gpg and home whose keyring names the keys of a failure line
  // (null: keys are named by their IDs alone).
  const char *naming_gpg = nullptr;
  const char *naming_home = nullptr;
};

// Runs the progress window for message with args (an argument record
// whose Record part is rec) and gathers the outcome.  The workers are
// registered first, should nothing have done it yet.
Outcome run(uint32_t message, void *args, Record &rec);
// The outcome of a member that could not run: status hr, traced.
Outcome refused(HRESULT hr);

// A member's entry: make() builds the argument record from the handle
// (it may throw std::bad_alloc); the window runs it.
template <typename Make>
Outcome run_member(uint32_t message, zelkorw_handle *h, const Make &make) {
  if (!h) return refused(ZK_E_INVALIDARG);
  try {
    auto args = make();
    return run(message, &args, args);
  } catch (const std::bad_alloc &) {
    return refused(ZK_E_OUTOFMEMORY);
  }
}

// The argument record of the window's request.
template <typename Args>
Args &args_of(void *window) {
  return *static_cast<Args *>(zelkorw_progress_get_request(window)->args);
}

// Step 1 of every worker: OK and Cancel off.
void begin(void *window);
// Publishes the child Cancel stops and enables Cancel.  Traced.
HRESULT publish(void *window, HANDLE process);
// The last step: the child withdrawn, text read-only, OK on, Cancel off.
void end(void *window);

// What a member must be refused for before any child starts, gathered in
// the order given: each check is made only while none has refused, and
// the first refusal's line is kept.  failure is the member's closing line
// after a failure (null for a member that has none).
struct Checks {
  explicit Checks(const char *failure_line) : failure(failure_line) {}
  // A passphrase or password that cannot be given (null passes).
  Checks &secret(const char *passphrase);
  // A regular file to be read.
  Checks &input(const char *path);
  // A file to be written beside the paths the member reads.
  Checks &output(const char *path, const std::vector<std::string> &inputs);
  // The folder an extraction writes into.
  Checks &folder(const char *outdir);
  // The selected items an archive is made of: none is refused.
  Checks &items(const stringlist *files);

  const char *failure;
  std::string refusal;  // empty: the member may start
};

// Makes check's checks; on a refusal shows its line and then the failure
// closing line, and returns true.  Nothing is started, created or changed.
// *failure receives the member's failure closing line either way.
bool refused_by(void *window, const std::function<Checks()> &check, const char **failure = nullptr);

// Every worker: begin, the member's checks (a refusal ends it there with
// its line and the failure closing line), the member's steps on its
// argument record (which open, start, pump, wait, settle and write the
// closing line), end.  A step that fails after the checks (no part file,
// no pipe, a child that cannot start) is traced there and returns before
// the closing line; the worker then writes the member's failure closing
// line, so the window never ends without a verdict (untar, which has no
// closing line, stays silent).
template <typename Args, Checks (*Check)(const Args &args), HRESULT (*Steps)(void *window, Args &args)>
unsigned worker(void *window) {
  begin(window);
  Args &args = args_of<Args>(window);
  const char *failure = nullptr;
  if (!refused_by(window, [&args] { return Check(args); }, &failure) && Steps(window, args) != 0 && failure)
    progress_append(window, failure);
  end(window);
  return 0;
}

// fn runs on the user-interface thread (the worker waits), where it sees
// the window's state as the user last left it.  closed is true when the
// close box has ended the window.
void on_ui_thread(void *window, const std::function<void(bool closed)> &fn);

// An input file for a child (read; only a regular file is opened, never
// waiting) and a pipe whose write end a child gets.  Each traced.
HRESULT open_input(const char *path, UniqueFd &fd);
HRESULT read_pipe(UniqueFd &read_end, UniqueFd &write_end);

// Drains one child's diagnostics into a buffer on a thread of its own
// (collect_lines) while the worker pumps another child's output.
class Collector {
 public:
  Collector() = default;
  Collector(const Collector &) = delete;
  Collector &operator=(const Collector &) = delete;
  // Joins the thread if it still runs.
  ~Collector();
  // Starts draining read (kept open by the caller until join).  Traced.
  HRESULT start(HANDLE read);
  // Waits for the end of the stream.
  void join();
  // Appends what was collected to the window and empties the buffer.
  void show(void *window);
  // What was collected (after join), the buffer emptied.
  std::string take();

 private:
  binbuff *buffer_ = nullptr;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  collect_lines_param param_{};
  std::thread thread_;
};

// ---- what gpg said ---------------------------------------------------------

// True when one of the finished job's status lines carries code (a
// keyword of the table) or keyword (one beyond it, such as EXPORTED).
bool has_status(const zelkor_gpg *job, int32_t code);
bool has_keyword(const zelkor_gpg *job, std::string_view keyword);
// The finished job's status lines, in order.
std::vector<std::string> status_lines(const zelkor_gpg *job);

// True when a finished gpg decryption is to be trusted: exit code 0, a
// DECRYPTION_OKAY and no DECRYPTION_FAILED among its status lines.  gpg
// can end with 0 on data that was never encrypted, and report
// DECRYPTION_OKAY yet fail afterwards (a full disk, a reader that stopped).
bool gpg_decrypted(const zelkor_gpg *job);

// ---- results put in place -------------------------------------------------

// The one decision on a result, taken on the user-interface thread so that
// a close box comes either before it (nothing is written) or after the
// result is complete: unless ok is false or the close box has ended the
// window, commit() puts the result in place; otherwise discard() throws
// it away.  Either runs on the worker's thread once decided, so that a
// move of many entries never stalls the window; a close box meanwhile
// waits until the result is complete.  0 when committed, kDiscarded when
// thrown away, else commit's failure (traced).
inline constexpr HRESULT kDiscarded = 1;
HRESULT settle(void *window, bool ok, const std::function<HRESULT()> &commit,
               const std::function<void()> &discard);
// That decision for a part file: renamed onto the output, or deleted.
HRESULT settle(void *window, bool ok, staging::PartFile &part);
// That decision for a staging folder: its entries moved into the output
// folder (each one that cannot be told in a line), or the folder removed
// with the line "Nothing was written".
HRESULT settle(void *window, bool ok, staging::StagingDir &stage, bool overwrite);

// ---- the runs of the children ---------------------------------------------

// The common run of one gpg job whose standard error is pumped into the
// window: a diagnostic pipe, start(its write end, &job) (which closes the
// worker's copies of the files it gave gpg), the worker's copy of the
// write end closed, gpg published for Cancel, the pump, the wait.  On 0
// job holds the finished job.  Traced.
using GpgStart = std::function<HRESULT(HANDLE err, zelkor_gpg **out)>;
HRESULT run_gpg_pumped(void *window, const GpgStart &start, GpgJob &job);

// The same for a bsdtar or 7-Zip job: with pump_tar the tool's standard
// error is a pipe shown through progress_pump_tar; without it the error
// output is left to the runner's default and nothing is pumped.
using CmdStart = std::function<HRESULT(HANDLE err, zelkor_cmd **out)>;
HRESULT run_cmd(void *window, bool pump_tar, const CmdStart &start, CmdJob &job);

// A member's closing lines: after success, after failure.
struct Closing {
  const char *success;
  const char *failure;
};

// The start of a gpg job on the worker's descriptors: in (the input file,
// INVALID_HANDLE_VALUE when there is none), out (the part file, or
// INVALID_HANDLE_VALUE) and err (the diagnostic pipe's write end).
using GpgIoStart = std::function<HRESULT(HANDLE in, HANDLE out, HANDLE err, zelkor_gpg **job)>;

// A gpg job that writes no file (import, delete, verify): input (null:
// none) opened, run_gpg_pumped; rec gets the status lines, and succeeded
// when gpg ended with 0; the closing line.  A failing step is traced and
// leaves the window without a closing line.
HRESULT gpg_alone(void *window, const char *input, const GpgIoStart &start, const Closing &closing, Record &rec);

// What proves a finished gpg job's work done beyond exit code 0, given the
// part file it wrote.
using GpgProof = std::function<bool(const zelkor_gpg *job, const staging::PartFile &part)>;
// A gpg job that writes into the part file beside output: input (null:
// none) opened and the part file made before any child starts, the job
// run as run_gpg_pumped, then the part settled on exit code 0 and proof.
// rec gets the status lines, and succeeded once the output is in place;
// the closing line tells which.  A failing step is traced and leaves the
// window without a closing line.
HRESULT gpg_into_part(void *window, const char *input, const char *output, const GpgIoStart &start,
                      const GpgProof &proof, const Closing &closing, Record &rec);

// A bsdtar or 7-Zip job that writes into the part file beside output, run
// as run_cmd: start gets the part file and writes it through its
// descriptor (as standard output) or, with by_path, by its path (the tool
// makes the file itself); settled on exit code 0.  rec.succeeded once the
// output is in place; the closing line tells which.  A failing step is
// traced and leaves the window without a closing line.
using CmdOutStart = std::function<HRESULT(const staging::PartFile &part, HANDLE err, zelkor_cmd **job)>;
HRESULT cmd_into_part(void *window, const char *output, bool pump_tar, bool by_path, const CmdOutStart &start,
                      const Closing &closing, Record &rec);

// After a failed gpg job: the sentence that says why (from rec's status
// lines; disk_full when the output's disk was found full, which gpg tells
// in no status line) as a line of the window, shown before the result is
// settled, kept in rec.failure; nothing when nothing tells why.
void tell_failure(void *window, Record &rec, bool disk_full = false);
// True when the file system that holds path has no block left for the
// user (asked before a failed output is thrown away).
bool disk_full_at(const char *path);

// The closing line for a verdict.
inline void closing_line(void *window, bool ok, const char *success, const char *failure) {
  progress_append(window, ok ? success : failure);
}

// The line shown when a decryption's result is thrown away.
inline constexpr char kNothingWritten[] = "Nothing was written: the data could not be verified.\n";

// Registration of each family's workers, all made in one place (common.cpp).
void register_encrypt_workers();
void register_tar_workers();
void register_sevenzip_workers();
void register_decrypt_workers();
void register_key_workers();
void register_sign_workers();
void register_genkey_worker();

}  // namespace zk::ops

#endif
