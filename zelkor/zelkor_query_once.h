// One decryption that learns what a gpg file holds and delivers its
// plaintext in the same run: the stored name (from the PLAINTEXT status
// line, which gpg writes before the literal data) and the first block
// are seen before any byte goes anywhere, and the caller then says where
// the bytes go.  Inside the library only; failures traced with source
// path zelkor/zelkor.
#ifndef ZK_ZELKOR_ZELKOR_QUERY_ONCE_H
#define ZK_ZELKOR_ZELKOR_QUERY_ONCE_H

#include <cstddef>
#include <functional>
#include <string>

#include "zelkor/zelkor_owners.h"
#include "zelkorw/base.h"
#include "zelkorw/stringlist.h"

namespace zk::query {

// What the plaintext's start shows.
struct PlaintextHead {
  std::string stored_name;  // percent-decoded, as gpg gives it; "" when gpg named none
  bool tar_magic = false;   // a whole first block with "ustar" at offset 257
  bool empty = true;        // no byte of plaintext at all
};

// Where the plaintext goes: written to fd (the caller's, never closed
// here; a file or a pipe), else handed piece by piece to keep (memory
// that wipes itself; false when it can take no more).
struct PlaintextSink {
  int fd = -1;
  std::function<bool(const char *data, size_t n)> keep;
};

// Called once, before the first byte is delivered (not at all when gpg
// gave neither a PLAINTEXT line nor any byte).  A non-zero result stops
// the delivery: the rest of the plaintext is thrown away.
using ChooseSink = std::function<HRESULT(const PlaintextHead &head, PlaintextSink &sink)>;

// Decrypts the file at path with gpg (signatures verified; err, a
// descriptor or INVALID_HANDLE_VALUE, takes gpg's diagnostics) and
// delivers the plaintext where choose says.  The plaintext that passes
// through the engine's own buffers is wiped there.  written gets 0 when
// every byte reached the sink, else what kept it from there (the chooser's
// result, or the system error of the write: ENOSPC, EPIPE from a reader
// that stopped); the rest is then read to its end and thrown away, so
// that gpg finishes.  The result is the verdict of zelkor_isdecryptverified
// (0 with signers, signer_fprs and plain_name filled as it fills them;
// ZK_E_INVALID_PASSWORD untraced; ZK_E_DECRYPTION_FAILED), or a step's
// failure (traced).
HRESULT decrypt_once(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                     const char *passphrase, const char *path, HANDLE err, const ChooseSink &choose,
                     stringlist *signers, stringlist *signer_fprs, char *plain_name, int32_t plain_name_size,
                     HRESULT &written);

// Told on the decrypting thread once gpg runs: its process handle (a
// pidfd, open until the run returns) and the input file it reads (open
// only during the call; a duplicate shares gpg's offset in it).
using Started = std::function<void(HANDLE process, int input)>;

// decrypt_once in two steps, so that the run may go on another thread
// than the verdict: the run starts gpg (started, when given, is told),
// delivers the plaintext as decrypt_once does and waits for gpg; job
// then holds the finished job.  0, or a step's failure (traced).
HRESULT decrypt_once_run(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                         const char *passphrase, const char *path, HANDLE err, const ChooseSink &choose,
                         const Started &started, GpgJob &job, HRESULT &written);
// The verdict on the finished job of decrypt_once_run, as decrypt_once
// gives it (the thread's status witness sees its lines).
HRESULT decrypt_once_verdict(const zelkor_gpg *job, stringlist *signers, stringlist *signer_fprs, char *plain_name,
                             int32_t plain_name_size);

}  // namespace zk::query

#endif
