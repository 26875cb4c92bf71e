// The companion package export (menu 40017): a zip archive holding the
// encrypt-only companion program, everything it needs to run and, when
// the user has an own key, that public key as the companion's keyring.
//
// The package, entry by entry, and where each entry is taken from, all
// in the folder Tindrel/ of the package (so that it unpacks into a folder
// of its own):
//   Tindrel, Tindrel.desktop (the launcher),
//   Tindrel.html, Tindrel.en.html (the help pages),
//   Tindrel.ini, Readme.txt                           the companion folder
//   bin/gpg, bin/bsdtar, bin/nkf                      the companion folder's bin/
//                                                     (small scripts that start
//                                                     the system's tools)
//   libzelkorw.so                                     the program folder
//   conf/pubring.gpg                                  the companion's conf folder,
//                                                     only with an own key
//
// 7-Zip (program folder bin/7za) and gpg (program folder bin/gpg) run one
// after the other as hidden children with the null device as standard
// input, each waited for and its exit code examined.  The package is built
// in a private folder beside the chosen file and renamed onto it only once
// every run succeeded and a listing of the finished archive shows exactly
// the entries above; on any failure the half-made package is removed and
// an earlier file of that name stays as it was.
#ifndef CORVELLA_EXPORT_TINDREL_H
#define CORVELLA_EXPORT_TINDREL_H

#include <string>
#include <vector>

#include "zelkorw/base.h"

class QWidget;

namespace corvella {

// Where the export takes its pieces from.
struct CompanionPlaces {
  std::string program_folder;  // ends with "/"; the companion folder is its "Tindrel/"
  std::string companion_conf;  // the companion's conf folder (per user in installed mode)
};

// The package's entries (with their folder) in the order they are listed
// above, the key's entry only when with_key.
std::vector<std::string> companion_entries(bool with_key);

// Runs the export owned by owner: without fingerprint the user is asked
// first ("Confirmation"; any answer but Yes gives E_FAIL and no further
// message); the save dialog "Export Tindrel" (Cancel gives 0 and does
// nothing); the runs; "Tindrel Exported" on success.  homedir is the
// GnuPG home the own key is exported from, fingerprint the own key's 40
// hex digits or null.  A failure is traced (Corvella/export_Tindrel) and
// shown as "Failed to export Tindrel"; its status is returned.  A program
// folder or conf folder that does not fit MAX_PATH gives E_FAIL at once.
HRESULT export_tindrel(QWidget *owner, const CompanionPlaces &places, const char *homedir, const char *fingerprint);

}  // namespace corvella

#endif
