// The key generation run (message 1035): zelkorw_genkey opens the progress
// window, whose worker drives the key generation job and reads gpg's
// status lines.
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "zelkorw/readfile.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_genkey.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkorw_genkey.h"
#include "ops/ops_internal.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops {

namespace {

// The argument record of the run: the owner window first, then what was
// copied from the engine handle, then the caller's own arguments.  It
// lives in the entry's frame, which outlasts the worker.
struct GenkeyArgs : Record {
  Text gpg;
  Text homedir;
  const stringlist *secring;
  const stringlist *pubring;
  const char *name;
  const char *email;
  const char *comment;
  const char *passphrase;
  char **fpr;  // may be null
  int algorithm = ZELKOR_KEYALGO_RSA3072;  // the handle's choice
  Text expiry;                             // the handle's, "" for never
};

constexpr int32_t kLineCap = 1024;   // a status line, terminator included
constexpr int32_t kFprCap = 260;     // a fingerprint field, terminator included
constexpr int32_t kProgressCap = 2;  // one progress character

// What the worker holds while the run lasts; everything is let go of on
// every way out.
struct Run {
  UniqueFd status;  // the parent's end of the status pipe
  GenkeyJob job;
  ReaderPtr reader;
};

// Starts gpg with the write end of a new status pipe as its status handle,
// publishes it for Cancel and sends the parameter block.
HRESULT start(void *window, const GenkeyArgs &args, Run &run) {
  HANDLE read = INVALID_HANDLE_VALUE, write = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_read_pipe(&read, &write);
  if (hr != 0) return ZK_TRACE(hr);
  run.status.reset(read);
  UniqueFd child_end(write);  // gpg holds its own copy after the start

  zelkor_genkey *job = nullptr;
  hr = zelkor_genkey_create(args.gpg.value.c_str(), args.homedir.value.c_str(), args.secring, args.pubring,
                            child_end.get(), &job);
  child_end.reset();
  if (hr != 0) return ZK_TRACE(hr);
  run.job.reset(job);

  if ((hr = publish(window, zelkor_genkey_get_process_handle(job))) != 0) return ZK_TRACE(hr);

  if ((hr = zelkor_genkey_set_algorithm(job, args.algorithm)) != 0) return ZK_TRACE(hr);
  if ((hr = zelkor_genkey_set_expiry(job, args.expiry.value.c_str())) != 0) return ZK_TRACE(hr);
  hr = write_key_parameters(job, args.name, args.email, args.comment, args.passphrase);
  if (hr != 0) return ZK_TRACE(hr);
  zelkor_genkey_close_write(job);
  return 0;
}

// S_FALSE: gpg said KEY_NOT_CREATED, and the window has said so.
constexpr HRESULT kKeyNotCreated = 1;

// Handles one status line.  S_FALSE (1) ends the reading without a
// failure of the run's own: KEY_NOT_CREATED.
HRESULT handle_line(void *window, GenkeyArgs &args, const char *line) {
  HRESULT hr;
  args.status_lines.emplace_back(line);
  switch (zelkor_interpret_status(line)) {
    case ZELKOR_STATUS_KEY_CREATED: {
      char fpr[kFprCap];
      if ((hr = sv_get(line, ' ', 3, fpr, kFprCap)) != 0) return ZK_TRACE(hr);
      if (args.fpr) {
        char *copy = util_strdup(fpr);
        if (!copy) return ZK_E_OUTOFMEMORY;
        util_free(*args.fpr);  // a second report replaces the first
        *args.fpr = copy;
      }
      args.succeeded = true;
      progress_append(window, "Key Created.\n");
      progress_append(window, fpr);
      progress_append(window, "\n");
      return 0;
    }
    case ZELKOR_STATUS_KEY_NOT_CREATED:
      progress_append(window, "Key Not Created.\n");
      return kKeyNotCreated;
    case ZELKOR_STATUS_PROGRESS: {
      char mark[kProgressCap];
      if ((hr = sv_get(line, ' ', 3, mark, kProgressCap)) != 0) return ZK_TRACE(hr);
      progress_append(window, mark);
      return 0;
    }
    default:
      return 0;
  }
}

// Reads the status lines to their end, then waits for gpg.
HRESULT follow(void *window, GenkeyArgs &args, Run &run) {
  ReadFileBuff *reader = nullptr;
  HRESULT hr = CreateReadFileBuff(&reader, run.status.get());
  if (hr != 0) return ZK_TRACE(hr);
  run.reader.reset(reader);

  char line[kLineCap];
  while (!fEofFileLine(reader)) {
    if ((hr = ReadFileLine(reader, line, kLineCap)) != 0) return ZK_TRACE(hr);
    if ((hr = handle_line(window, args, line)) != 0) return hr;
  }
  if ((hr = DetatchReadFileLine(reader)) != 0) return ZK_TRACE(hr);
  run.status.reset();
  if ((hr = zelkor_genkey_finish(run.job.get())) != 0) return ZK_TRACE(hr);
  // gpg's exit code says nothing the status lines have not said.
  return 0;
}

// A passphrase with a line break would end its parameter line early.
Checks genkey_checks(const GenkeyArgs &args) { return std::move(Checks("Key Not Created.\n").secret(args.passphrase)); }

// The steps of the worker: the run, and the window ended by the worker
// itself when gpg told how the generation went.
HRESULT genkey_steps(void *window, GenkeyArgs &args) {
  HRESULT hr;
  {
    Run run;
    hr = start(window, args, run);
    if (hr == 0) hr = follow(window, args, run);
    // Cancel must not reach a process the job no longer holds.
    zelkorw_progress_set_process(window, INVALID_HANDLE_VALUE);
  }  // the reader, the status pipe and the job are let go of here
  if (hr == 0) zelkorw_progress_end(window, 0);
  // KEY_NOT_CREATED has written the closing line; any other failure is
  // the worker's to close with it.
  return hr == kKeyNotCreated ? 0 : hr;
}

}  // namespace

void register_genkey_worker() {
  zelkorw_progress_register_worker(ZK_PM_GENKEY, worker<GenkeyArgs, genkey_checks, genkey_steps>, nullptr);
}

Outcome genkey(zelkorw_handle *h, void *owner, const stringlist *secring, const stringlist *pubring,
               const char *name, const char *email, const char *comment, const char *passphrase, char **fpr) {
  if (fpr) *fpr = nullptr;
  if (!h) return refused(ZK_E_INVALID_FUNCTION);
  return run_member(ZK_PM_GENKEY, h, [&] {
    const char *gpg = zelkorw_getGpgPath(h);
    const char *home = zelkorw_getConfDir(h);
    return GenkeyArgs{{owner}, gpg ? gpg : "", home ? home : "", secring, pubring, name, email, comment,
                      passphrase, fpr, zelkorw_getKeyAlgorithm(h), zelkorw_getKeyExpiry(h)};
  });
}

}  // namespace zk::ops

extern "C" ZK_API HRESULT zelkorw_genkey(zelkorw_handle *h, void *owner, const stringlist *secring,
                                         const stringlist *pubring, const char *name, const char *email,
                                         const char *comment, const char *passphrase, char **fpr) {
  return zk::ops::genkey(h, owner, secring, pubring, name, email, comment, passphrase, fpr).status;
}
