// The gpg job that adds or removes ASCII armour.
#include "zelkor/zelkor_gpg_job.h"

// Starts a gpg run that wraps the data from hstdin in ASCII armour or, when enarmor is 0, unwraps
// it to hstdout; no key or passphrase is involved, so the status descriptor is enough.
static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

using zk::gpg::JobBuilder;

extern "C" ZK_API HRESULT zelkor_gpg_create_armor(const char *gpg, const char *homedir, int enarmor,
                                                  HANDLE hstdin, HANDLE hstdout, HANDLE hstderr,
                                                  zelkor_gpg **out) {
  JobBuilder b;
  ZK_GPG_STEP(b.begin(gpg, homedir, out));
  ZK_GPG_STEP(b.group());
  ZK_GPG_STEP(b.status());
  ZK_GPG_STEP(b.option(enarmor ? "--enarmor" : "--dearmor"));
  ZK_GPG_STEP(b.handles(hstderr, hstdin, hstdout));
  ZK_GPG_STEP(b.start());
  return 0;
}
