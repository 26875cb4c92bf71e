/*
 * Works out where the companion may write, then reads its settings against that place. The
 * Locations from locate() feed both readers, so moving writable to the "Tindrel" subfolder also
 * moves the default home folder.
 */
#include "Tindrel/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Tindrel/trace.h"

namespace tindrel {

std::optional<zk::app::Locations> locate(const std::string &folder) {
  std::string at = folder;
  if (at.empty() || at.back() != '/') at += '/';
  return locate(at, zk::app::installed_folder(at));
}

std::optional<zk::app::Locations> locate(const std::string &folder, bool installed) {
  // The main program's rules give the per-user folder (made, private, when missing).
  std::optional<zk::app::Locations> at = zk::app::locate(folder, installed);
  if (!at || !at->installed()) return at;
  // No slash is inserted, so writable must already end with one: "/u/" gives "/u/Tindrel", and
  // later "/u/Tindrel/".
  const std::string own = at->writable + "Tindrel";
  struct stat st {};
  if (::stat(own.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
  } else if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::nullopt;
  }
  at->writable = own + "/";
  return at;
}

int read_debug(const zk::app::Locations &at) { return at.read_int(kIniName, kSection, "debug", 0); }

HRESULT read_settings(const zk::app::Locations &at, Settings &out) {
  // Clears values from an earlier call; after a failure out is still changed, with program_folder
  // set.
  out = Settings{};
  out.program_folder = at.program;
  const std::string &bin = at.program;
  if (!at.read_paths(kIniName, kSection,
                     {{"gpgexe", bin + "bin/gpg", &out.gpg},
                      {"homedir", at.writable + "conf", &out.homedir},
                      {"tarexe", bin + "bin/bsdtar", &out.tar},
                      {"nkfexe", bin + "bin/nkf", &out.nkf},
                      {"bitmap_enc", "", &out.bitmap_enc}}))
    return TD_TRACE(ZK_E_INSUFFICIENT_BUFFER);
  return 0;
}

}  // namespace tindrel
