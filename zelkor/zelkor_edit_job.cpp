// The general edit job: gpg's key editor for callers that run a dialogue
// of their own, one wait and one answer at a time.
#include <cstring>
#include <new>

#include "zelkor/zelkor_edit_internal.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

struct zelkor_gpg_editkey {
  // Declared first, so that it forgets after the child has ended.
  zk::gpg::PassphraseForgetter forget;
  zk::edit::EditChild child;
};

namespace {

constexpr int32_t kLineCap = 1024;

bool is_prompt(int32_t code) {
  return code == ZELKOR_STATUS_GET_BOOL || code == ZELKOR_STATUS_GET_HIDDEN ||
         code == ZELKOR_STATUS_GET_LINE;
}

HRESULT start_editor(zelkor_gpg_editkey *job, const char *gpg, const char *homedir,
                     const stringlist *secring, const stringlist *pubring, int no_default_keyring,
                     const char *keyid) {
  zk::edit::Dialect dialect = zk::gpg::dialect_of(gpg);
  // A dialogue of the caller's may unlock the key.
  if (!job->forget.arm(gpg, homedir)) return ZK_E_OUTOFMEMORY;
  zk::edit::EditorLine line;
  line.secring = secring;
  line.keyring = pubring;
  line.no_default_keyring = no_default_keyring;
  return job->child.start_editor(gpg, homedir, dialect, line, keyid);
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_gpg_editkey_create(const char *gpg, const char *homedir, const stringlist *secring,
                                         const stringlist *pubring, int no_default_keyring,
                                         const char *keyid, zelkor_gpg_editkey **job) {
  if (!job || *job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  zelkor_gpg_editkey *j = new (std::nothrow) zelkor_gpg_editkey;
  if (!j) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  HRESULT hr = start_editor(j, gpg, homedir, secring, pubring, no_default_keyring, keyid);
  if (hr != 0) {
    zelkor_gpg_editkey_release(&j);
    return ZK_TRACE(hr);
  }
  *job = j;
  return 0;
}

ZK_API HRESULT zelkor_gpg_editkey_wait_write_command(zelkor_gpg_editkey *job, int32_t code,
                                                     const char *keyword) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  char line[kLineCap];
  for (;;) {
    if (job->child.at_end()) return ZK_E_INVALID_DATA;
    HRESULT hr = job->child.read_line(line, kLineCap);
    if (hr != 0) return ZK_TRACE(hr);
    int32_t got = zelkor_interpret_status(line);
    if (got == code) {
      if (!keyword) return 0;
      const char *field = sv_pos(line, ' ', 2);
      if (std::strncmp(field, keyword, std::strlen(keyword)) == 0) return 0;
    }
    // Any other question means the dialogue went another way.
    if (is_prompt(got)) return ZK_E_INVALID_DATA;
  }
}

ZK_API HRESULT zelkor_gpg_editkey_write_command(zelkor_gpg_editkey *job, const char *text) {
  if (!job || !text) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = job->child.write_line(text);
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

ZK_API HRESULT zelkor_gpg_editkey_finish(zelkor_gpg_editkey *job) {
  if (!job) return ZK_TRACE(ZK_E_INVALID_FUNCTION);
  HRESULT hr = job->child.finish();
  if (hr != 0) return ZK_TRACE(hr);
  job->forget.forget_now();
  return 0;
}

ZK_API HRESULT zelkor_gpg_editkey_release(zelkor_gpg_editkey **job) {
  if (!job || !*job) return 0;
  zelkor_gpg_editkey *j = *job;
  // End of the command stream lets gpg leave its editor; what it still
  // reports is read so that it never blocks on a full status pipe.
  j->child.close_command();
  j->child.drain();
  delete j;
  *job = nullptr;
  return 0;
}

}  // extern "C"
