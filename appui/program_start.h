// The start-up steps the main program and the companion share once the
// instance is theirs: the logs and the application's set-up.
#ifndef CORVELLA_PROGRAM_START_H
#define CORVELLA_PROGRAM_START_H

#include <string>

#include "appcommon/program_folder.h"

namespace corvella {

// With debug non-zero, the error trace goes to "debug.log" and gpg's status
// lines to "gpgstatus.log" in the writable folder of at, and a settings
// file refused (not a regular file, too large) gets a line in "debug.log";
// otherwise none of these is written.
void open_logs(const zk::app::Locations &at, int debug);

// Names the application's desktop entry (desktop_id), gives it the
// program icon, shows the engine's message boxes as the program's own with
// stock icons drawn at the screen's scale, and sets up the environment of the program folder.  False when the
// environment cannot be set up.
bool prepare_application(const char *desktop_id, const std::string &folder);

}  // namespace corvella

#endif  // CORVELLA_PROGRAM_START_H
