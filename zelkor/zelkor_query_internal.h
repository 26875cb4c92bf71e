// Shared pieces of the keyring queries: the runner and option builder
// they use, and walking a status list by whole lines.
// Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_INTERNAL_H
#define ZK_ZELKOR_ZELKOR_QUERY_INTERNAL_H

#include <cstring>
#include <functional>
#include <memory>

#include "zelkorw/cmdez.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkor/zelkor_options.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_run_lines.h"

namespace zk::query {

// The listings are read with the runner's line capacity.
using zk::job::kLineCap;
// The status reader of a gpg job stores lines of at most this many bytes;
// an entry of exactly this length is followed by the rest of its line.
inline constexpr size_t kStatusPieceMax = 1023;

// A tar archive's first header block holds the magic "ustar" (POSIX and
// GNU forms alike) at offset 257.  bsdtar also lists zip, cpio and other
// formats, and an empty input as an empty archive: the magic is what
// makes a plaintext a tar.  kTarHead bytes of a plaintext's head decide.
inline constexpr size_t kTarMagicAt = 257;
inline constexpr char kTarMagic[] = "ustar";
inline constexpr size_t kTarHead = kTarMagicAt + sizeof kTarMagic - 1;

// True when the n bytes of head reach kTarHead and hold the tar magic.
inline bool has_tar_magic(const char *head, size_t n) {
  return n >= kTarHead && std::memcmp(head + kTarMagicAt, kTarMagic, kTarHead - kTarMagicAt) == 0;
}

// Calls f(line) for every entry of a finished job's status list that
// starts a status line: the pieces that continue an over-long line are
// skipped, so text inside a long line (a user ID) can never pose as a
// status line of its own.  f returns false to stop.
template <class F>
void for_each_status_line(const stringlist *list, F &&f) {
  bool continuation = false;
  for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n)) {
    const char *line = stringlist_get_string(n);
    const bool cut = std::strlen(line) >= kStatusPieceMax;
    if (!continuation && !f(line)) return;
    continuation = cut;
  }
}

// The verdict on a finished decryption, as zelkor_isdecryptverified
// gives it: 0 with the signers, the fingerprints of the valid signatures
// and the stored name filled (each null: not wanted);
// ZK_E_INVALID_PASSWORD (untraced) for a wrong or missing passphrase;
// ZK_E_DECRYPTION_FAILED when gpg did not decrypt the data or refused
// something that came with it.
HRESULT decryption_verdict(const zelkor_gpg *job, stringlist *signers, stringlist *signer_fprs, char *plain_name,
                           int32_t plain_name_size);

}  // namespace zk::query

#endif
