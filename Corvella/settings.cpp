#include "Corvella/settings.h"

#include "Corvella/trace.h"
#include "appcommon/expand.h"

namespace corvella {
namespace {

// The expanded value of key, or def when it is missing or empty; false
// when the value, read or expanded, does not fit 260 bytes.
bool read_path(const zk::app::Locations &at, const char *key, const std::string &def, std::string &out) {
  std::optional<std::string> value = at.read_string(kIniName, kSection, key, "");
  if (!value) return false;
  if (value->empty()) {
    out = def;
    return true;
  }
  std::optional<std::string> expanded = zk::app::expand(*value);
  if (!expanded) return false;
  out = *expanded;
  return true;
}

}  // namespace

int read_debug(const zk::app::Locations &at) { return at.read_int(kIniName, kSection, "debug", 0); }

HRESULT read_window_settings(const zk::app::Locations &at, WindowSettings &out) {
  out = WindowSettings{};
  out.program_folder = at.program;
  out.companion_conf = at.writable + "Tindrel/conf";
  const std::string &bin = at.program;
  struct Key {
    const char *name;
    std::string def;
    std::string *value;
  } keys[] = {
      {"gpgexe", bin + "bin/gpg", &out.gpg},      {"homedir", at.writable + "conf", &out.homedir},
      {"tarexe", bin + "bin/bsdtar", &out.tar},   {"7zexe", bin + "bin/7za", &out.sevenzip},
      {"nkfexe", bin + "bin/nkf", &out.nkf},      {"bitmap_enc", "", &out.bitmap_enc},
      {"bitmap_dec", "", &out.bitmap_dec},
  };
  for (const Key &k : keys) {
    if (read_path(at, k.name, k.def, *k.value)) continue;
    // A picture that cannot be named is no failure: the built-in one shows.
    if (k.def.empty()) {
      k.value->clear();
      continue;
    }
    return CV_TRACE(ZK_E_INSUFFICIENT_BUFFER);
  }
  return 0;
}

}  // namespace corvella
