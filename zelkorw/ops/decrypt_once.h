// The decrypt flows' one decryption and the settling of what it left.
//
// decrypt_once runs gpg a single time: the stored name and the first
// block decide where the plaintext goes while it arrives
// ("_CONSOLE" into the caller's wiped memory, a tar through bsdtar into a
// private staging folder, anything else into a private file inside such
// a folder).  The staging folder (mode 0700) is made beside the input
// when that folder can be written and lies on the destination's file
// system, else in the user's own cache folder; nothing is made for
// "_CONSOLE".  decrypt_once_shown does the same with the progress window
// up while gpg runs (once the run proves long enough to be worth one).
// The flow then asks its questions, and settle_file or
// settle_tree open the progress window (as zelkorw_decrypt and
// zelkorw_decrypttar, with their checks and closing lines) to put the
// result in place: a rename on the staging folder's file system, a copy
// into a part file or staging folder beside the destination otherwise.
// Whatever is staged goes with the StagedDecryption.  Inside the library
// only; failures traced with source path zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_DECRYPT_ONCE_H
#define ZK_ZELKORW_OPS_DECRYPT_ONCE_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"
#include "ops/ops_internal.h"
#include "ops/outcome.h"
#include "ops/staging.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_query_once.h"

namespace zk::ops {

// Where the decryption left its plaintext, and what its children said.
struct StagedDecryption {
  enum class Kind { none, memory, file, tree };
  Kind kind = Kind::none;
  staging::StagingDir stage;  // file: holds kStagedFile; tree: the entries
  bool tar_ok = false;        // tree: bsdtar read the whole stream and ended with 0
  HRESULT write_failure = 0;  // what kept the plaintext from its staging area (a full disk)
  std::string gpg_log;        // gpg's diagnostics, shown when the result is settled
  std::string tar_log;        // bsdtar's verbose lines
};

// The name of the staged single file inside its staging folder.
inline constexpr char kStagedFile[] = "plaintext";

struct OnceRequest {
  zelkorw_handle *h = nullptr;
  stringlist *secring = nullptr;
  stringlist *keyring = nullptr;
  const char *passphrase = nullptr;
  const char *input = nullptr;
  const char *dest = nullptr;  // the destination folder when known (null: not yet)
  bool unpack = false;         // a tar goes through bsdtar (else it is one file)
  // Takes "_CONSOLE" content piece by piece; false when it can take no more.
  std::function<bool(const char *data, size_t n)> keep;
};

// The one decryption.  The result is the trial decryption's verdict (0,
// ZK_E_INVALID_PASSWORD untraced, ZK_E_DECRYPTION_FAILED), with signers,
// fprs and name (name_size bytes) filled as zelkor_isdecryptverified
// fills them; a plaintext that could not be staged in full (a full disk)
// is ZK_E_DECRYPTION_FAILED too, nothing kept.  On any failure staged
// holds nothing.
HRESULT decrypt_once(const OnceRequest &request, StagedDecryption &staged, stringlist *signers, stringlist *fprs,
                     char *name, int32_t name_size);

// The one decryption with the progress window up while gpg runs: shown
// once the run has gone on for a moment and its pace says it will take
// a while more (a short run shows no window at all, as decrypt_once),
// with its bar following gpg through the input file.  The window closes
// by itself when gpg has finished; the verdict is then given on the
// calling thread as decrypt_once gives it.  Cancel ends gpg (and with
// it bsdtar), says "Decryption Failed" and waits for OK: the result is
// ZK_E_DECRYPTION_FAILED; the close box ends gpg and the window at once:
// ZK_E_CANCELLED.  Both untraced, with nothing staged, and stopped set.
// owner: the window's owner (a QWidget, or null).
HRESULT decrypt_once_shown(void *owner, const OnceRequest &request, StagedDecryption &staged, stringlist *signers,
                           stringlist *fprs, char *name, int32_t name_size, bool &stopped);

// ---- the steps of the one decryption ----------------------------------------

// What the run leaves for the verdict: gpg's finished job, and what kept
// the plaintext from its sink (0: nothing).
struct OnceRun {
  GpgJob job;
  HRESULT written = 0;
};
// The run, on any thread: the staging area made, gpg run and the
// plaintext staged, the children finished, their diagnostics kept in
// staged (gpg's told as they come, when hooks.told is given).  0 or a step's failure (traced; what is staged stays for the
// caller to discard).
// What the run tells while it goes, on its own threads: gpg's start, and
// each of gpg's diagnostic lines (with its line feed) as it comes.
struct OnceHooks {
  query::Started started;
  std::function<void(const std::string &line)> told;
};
HRESULT stage_once(const OnceRequest &request, StagedDecryption &staged, const OnceHooks &hooks, OnceRun &run);
// The verdict on the run, on the thread that tells the user: as
// decrypt_once's result, with everything staged removed on a failure.
HRESULT conclude_once(StagedDecryption &staged, OnceRun &run, stringlist *signers, stringlist *fprs, char *name,
                      int32_t name_size);

// The staged single file onto output (the window of zelkorw_decrypt).
Outcome settle_file(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *output);
// The staged entries into outdir (the window of zelkorw_decrypttar).
Outcome settle_tree(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *outdir, int overwrite);

// ---- the window of the run, for the workers ----------------------------------

// What the thread that runs the decryption tells the window that watches
// it, and the user-interface thread that decides whether to show one.
class OnceWatch {
 public:
  // The run's thread: gpg has started (a duplicate of each is kept).
  void started(HANDLE process, int input);
  // Ends gpg, now or as soon as it starts.
  void stop();
  // The run's threads: one of gpg's lines, kept and shown in the window
  // while one is attached.
  void told(const std::string &line);
  // The window's worker: the window that shows the lines (what came so
  // far first); null detaches it.
  void attach(void *window);
  // The run's thread: the run is over, its children finished.
  void finished();
  bool is_finished();
  // Called (under the watch's lock, on the run's thread) when the run is
  // over; null: nothing.
  void set_waker(std::function<void()> waker);
  // Waits until gpg has started or the run is over.
  void wait_started();
  // Waits until the run is over.
  void wait_finished();
  // gpg's process (INVALID_HANDLE_VALUE before its start) and the input
  // file it reads (INVALID_HANDLE_VALUE when unknown); valid while the
  // watch lives.
  HANDLE process();
  HANDLE input();
  // How far gpg has read into its input and the input's size (-1 each
  // when not known: no regular file).
  int64_t position();
  int64_t size();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;   // guarded by mutex_
  bool finished_ = false;  // guarded by mutex_
  bool stopped_ = false;   // guarded by mutex_
  UniqueFd process_, input_;
  int64_t size_ = -1;
  std::function<void()> waker_;  // guarded by mutex_
  std::string said_;             // guarded by mutex_
  void *window_ = nullptr;       // guarded by mutex_
};

// The window's steps for a run: gpg published for Cancel, the bar on its
// input, the wait for the run's end; then the window closes by itself
// (rec.succeeded), or after Cancel tells "Decryption Failed" and waits
// for OK.
HRESULT follow_once(void *window, OnceWatch &watch, Record &rec);
// The window of the run (the window of zelkorw_decrypt, without checks).
Outcome watch_once(zelkorw_handle *h, void *owner, OnceWatch &watch);

// ---- settling, for the workers ----------------------------------------------

// The steps of the windows of settle_file and settle_tree, after their
// checks: the children's diagnostics shown, the result put in place (or
// thrown away: a tar bsdtar refused, the close box), the closing line;
// rec.succeeded once the result is in place.  A failing step is traced.
HRESULT settle_file_steps(void *window, StagedDecryption &staged, const char *output, Record &rec);
HRESULT settle_tree_steps(void *window, StagedDecryption &staged, const char *outdir, bool overwrite, Record &rec);

// True when the folders behind a and b lie on one mount (a rename between
// them can succeed).
bool same_mount(int a, int b);
// Copies the staged file name in the folder from into the part file
// (content, flushed); 0 or the system error (ENOSPC and the like).
int copy_file_into(int from, const char *name, int to_fd);
// Copies the tree below the folder from into the empty folder to: folders,
// regular files (content, mode, times) and links as links; device nodes,
// FIFOs and sockets are told through report and left out.  The copy is
// flushed to its file system.  0 or the first system error.
int copy_tree(int from, int to, const std::function<void(const std::string &)> &report);

}  // namespace zk::ops

#endif
