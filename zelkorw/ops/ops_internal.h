// What the single-step operations share: running the progress window for
// an argument record, the steps every worker takes on the window, owned
// jobs and descriptors, the gpg verdict and the diagnostics collector.
// Inside the library only.
#ifndef ZK_ZELKORW_OPS_OPS_INTERNAL_H
#define ZK_ZELKORW_OPS_OPS_INTERNAL_H

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/progress.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkorw_handle.h"

namespace zk::ops {

// A copy of a text that may be null.
struct Text {
  Text() = default;
  Text(const char *s) : set(s != nullptr), value(s ? s : "") {}  // NOLINT: a copy of any text
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  // A passphrase may be among them: the copy is wiped.
  ~Text() { explicit_bzero(value.data(), value.size()); }
  const char *get() const { return set ? value.c_str() : nullptr; }
  bool set = false;
  std::string value;
};

// Runs the progress window for message with args (the argument record,
// whose first field is the owner) and returns its status.  The workers
// are registered first, should nothing have done it yet.
HRESULT run(uint32_t message, void *owner, void *args);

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

// fn runs on the user-interface thread (the worker waits), where it sees
// the window's state as the user last left it.  closed is true when the
// close box has ended the window.
void on_ui_thread(void *window, const std::function<void(bool closed)> &fn);

// An input file for a child (read), an output file created or emptied
// for a child (write), a pipe whose write end a child gets.  Each traced.
HRESULT open_input(const char *path, UniqueFd &fd);
HRESULT open_output(const char *path, UniqueFd &fd);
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

 private:
  binbuff *buffer_ = nullptr;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  collect_lines_param param_{};
  std::thread thread_;
};

// True when a finished gpg decryption is to be trusted: exit code 0, a
// DECRYPTION_OKAY and no DECRYPTION_FAILED among its status lines.  gpg
// can end with 0 on data that was never encrypted, and report
// DECRYPTION_OKAY yet fail afterwards (a full disk, a reader that stopped).
bool gpg_decrypted(const zelkor_gpg *job);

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

// The closing line for a verdict.
inline void closing_line(void *window, bool ok, const char *success, const char *failure) {
  progress_append(window, ok ? success : failure);
}

// The line shown when a decryption's result is thrown away.
inline constexpr char kNothingWritten[] = "Nothing was written: the data could not be verified.\n";

// Registration of each family's workers.
void register_encrypt_workers();
void register_tar_workers();
void register_sevenzip_workers();
void register_decrypt_workers();
void register_key_workers();
void register_sign_workers();

}  // namespace zk::ops

#endif
