// Corvella.ini: the keys of section "Corvella" with their defaults, read
// at start-up.  String values are expanded (%NAME%), so APPDATA and
// APPBIN are set before they are read.
#ifndef CORVELLA_SETTINGS_H
#define CORVELLA_SETTINGS_H

#include "Corvella/main_window.h"
#include "appcommon/program_folder.h"

namespace corvella {

// The name of the settings file and its section.
inline constexpr char kIniName[] = "Corvella.ini";
inline constexpr char kSection[] = "Corvella";

// The value of "debug" (0 when missing).
int read_debug(const zk::app::Locations &at);
// The tool paths, the home folder and the pictures, each its expanded
// value or its default (tools in the program folder's bin/, the home
// folder conf/ where the program writes).  A value that does not fit 260
// bytes, read or expanded, is traced and fails the call (0x8007007A).
HRESULT read_window_settings(const zk::app::Locations &at, WindowSettings &out);

}  // namespace corvella

#endif
