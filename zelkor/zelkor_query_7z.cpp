// The 7-Zip encryption test: 7-Zip tests the archive with no way to be
// given a password, and its exit code tells whether it needed one.
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/zelkor_query.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

// Exit codes of 7-Zip 26 for "t" with the null device as input: 0 the
// archive tested well, 255 a password was asked for and the input ended.
// 2 (a fatal error: no archive, damaged, missing) and every other code
// answer nothing.
constexpr uint32_t kExitOk = 0;
constexpr uint32_t kExitPasswordInputEnded = 255;

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_is7zencrypted(const char *sevenzip, const char *archive, int *flag) {
  if (!flag || !archive) return ZK_TRACE(ZK_E_INVALIDARG);
  *flag = 0;
  std::string name;
  try {
    // A name that starts like a switch or a list file stays a file name.
    name = (archive[0] == '-' || archive[0] == '@') ? std::string("./") + archive : archive;
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
  cmdez *raw = nullptr;
  HRESULT hr = cmdez_initialize(&raw, sevenzip, nullptr);
  if (hr != 0) return ZK_TRACE(hr);
  zk::CmdezPtr cmd(raw);
  // "t -y " leaves two blanks before what follows; "-spd" keeps "*" and
  // "?" in the name literal and "--" ends the switches.
  if ((hr = cmdez_add_option(raw, "t -y ", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(raw, "-spd --", nullptr, 0)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(raw, name.c_str(), 1)) != 0) return ZK_TRACE(hr);
  // Every standard handle is the null device: no password can be given.
  if ((hr = cmdez_execute(raw)) != 0) return ZK_TRACE(hr);
  if ((hr = cmdez_finish(raw)) != 0) return ZK_TRACE(hr);
  switch (cmdez_get_exitcode(raw)) {
    case kExitOk:
      return 0;
    case kExitPasswordInputEnded:
      *flag = 1;
      return 0;
    default:
      return ZK_E_INVALID_FUNCTION;
  }
}

}  // extern "C"
