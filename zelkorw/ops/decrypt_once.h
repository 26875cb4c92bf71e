// The decrypt flows' one decryption and the settling of what it left.
//
// decrypt_once runs gpg a single time, before any window: the stored name
// and the first block decide where the plaintext goes while it arrives
// ("_CONSOLE" into the caller's wiped memory, a tar through bsdtar into a
// private staging folder, anything else into a private file inside such
// a folder).  The staging folder (mode 0700) is made beside the input
// when that folder can be written and lies on the destination's file
// system, else in the user's own cache folder; nothing is made for
// "_CONSOLE".  The flow then asks its questions, and settle_file or
// settle_tree open the progress window (as zelkorw_decrypt and
// zelkorw_decrypttar, with their checks and closing lines) to put the
// result in place: a rename on the staging folder's file system, a copy
// into a part file or staging folder beside the destination otherwise.
// Whatever is staged goes with the StagedDecryption.  Inside the library
// only; failures traced with source path zelkorw/zelkorw.
#ifndef ZK_ZELKORW_OPS_DECRYPT_ONCE_H
#define ZK_ZELKORW_OPS_DECRYPT_ONCE_H

#include <functional>
#include <string>
#include <vector>

#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkorw_handle.h"
#include "ops/ops_internal.h"
#include "ops/outcome.h"
#include "ops/staging.h"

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

// The staged single file onto output (the window of zelkorw_decrypt).
Outcome settle_file(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *output);
// The staged entries into outdir (the window of zelkorw_decrypttar).
Outcome settle_tree(zelkorw_handle *h, void *owner, StagedDecryption &staged, const char *input,
                    const char *outdir, int overwrite);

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
