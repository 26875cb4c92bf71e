// Tindrel.ini: the keys of section "Tindrel" with their defaults relative
// to the companion's folder, read at start-up.  String values are
// expanded (%NAME%), so APPDATA and APPBIN are set before they are read.
// "7zexe" and "bitmap_dec" are not read: the companion has neither.
#ifndef TINDREL_SETTINGS_H
#define TINDREL_SETTINGS_H

#include <optional>
#include <string>

#include "appcommon/program_folder.h"
#include "zelkorw/base.h"

namespace tindrel {

// The name of the settings file and its section.
inline constexpr char kIniName[] = "Tindrel.ini";
inline constexpr char kSection[] = "Tindrel";

// What the window is made from: the companion's folder (ending with "/")
// and the settings, expanded, with their defaults applied.  Paths are in
// the engine's code page.
struct Settings {
  std::string program_folder;
  std::string gpg, homedir, tar, nkf;
  std::string bitmap_enc;  // empty: the built-in picture
};

// Where the companion reads and writes.  Its folder when it is a folder
// of its own (an unpacked package, the build's program folder); in an
// installed companion folder (one holding the install step's marker)
// everything it writes goes to the per-user folder's "Tindrel/", the same
// place the main program's export writes the companion's keyring.
// nullopt when the per-user folder cannot be made.
std::optional<zk::app::Locations> locate(const std::string &folder);
// The same with the installed mode given.
std::optional<zk::app::Locations> locate(const std::string &folder, bool installed);

// The value of "debug" (0 when missing).
int read_debug(const zk::app::Locations &at);
// The tools, the home folder and the picture, each its expanded value or
// its default (bin/gpg, bin/bsdtar and bin/nkf beside the program, the
// home folder conf/ where the companion writes).  A value that does not
// fit 260 bytes, read or expanded, is traced and fails the call
// (0x8007007A); a picture that cannot be named is no failure.
HRESULT read_settings(const zk::app::Locations &at, Settings &out);

}  // namespace tindrel

#endif
