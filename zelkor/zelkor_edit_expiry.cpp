// The expiry change: gpg 2 sets it with "--quick-set-expire", the
// passphrase on its own pipe, never on the command line.
#include "zelkor/zelkor_edit_expiry.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_pass_command.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_gpg.h"

// Changes a key pair's expiry with two gpg runs, one for the primary key and one for its subkeys.
// set_expiry_years checks its arguments and gpg's generation, then calls quick_set_expire twice;
// each call builds its own command, so the runs share only the good flag. The result starts as
// refused and becomes done only after both runs succeed.
static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace zk {
namespace {

// One "--quick-set-expire" run; *good when gpg ended with exit code 0.
HRESULT quick_set_expire(const char *gpg, const char *homedir, const char *fpr, const char *passphrase,
                         const std::string &expire, bool subkeys, bool *good) {
  *good = false;
  job::PassCommand cmd;
  // The true selects gpg 2 handling; the caller has already turned away older dialects.
  HRESULT hr = cmd.begin(gpg, homedir, passphrase, true);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd.get(), "--quick-set-expire", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd.get(), fpr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd.get(), expire.c_str(), 0)) != 0) return ZK_TRACE(hr);
  // With 2 years the operands read FPR 2y for the primary key and FPR 2y * for the subkeys.
  if (subkeys && (hr = cmdez_add_operand(cmd.get(), "*", 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmd.run(good)) != 0) return ZK_TRACE(hr);
  return 0;
}

bool is_hex_fingerprint(const char *fpr) {
  const size_t n = std::strlen(fpr);
  if (n < 16 || n > 64) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = fpr[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

HRESULT set_expiry_years(const char *gpg, const char *homedir, const char *fpr, const char *passphrase, int years,
                         ExpiryChange *result) {
  *result = ExpiryChange::refused;
  // The null tests come first because is_hex_fingerprint runs strlen on fpr.
  if (!gpg || !homedir || !fpr || !is_hex_fingerprint(fpr) || years < 1 || years > 50)
    return ZK_TRACE(ZK_E_INVALIDARG);
  if (zelkor_gpg_dialect(gpg) < 2) {
    *result = ExpiryChange::not_in_gpg1;
    return 0;
  }
  const std::string expire = std::to_string(years) + "y";
  bool good = false;
  for (bool subkeys : {false, true}) {
    HRESULT hr = quick_set_expire(gpg, homedir, fpr, passphrase, expire, subkeys, &good);
    if (hr != 0) return ZK_TRACE(hr);
    // The result is still refused here. If the subkey run is the one that failed, the primary key
    // already has its new expiry.
    if (!good) return 0;
  }
  *result = ExpiryChange::done;
  return 0;
}

}  // namespace zk
