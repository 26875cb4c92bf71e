// The key files of the key dialogs: the export to a file chosen in the save
// dialog with the export format table, and the import of a file chosen in
// the open dialog; both run in the progress window.
#ifndef ZK_ZELKORW_DIALOGS_KEY_FILES_H
#define ZK_ZELKORW_DIALOGS_KEY_FILES_H

#include <QWidget>

#include "zelkorw/zelkorw_dialogs.h"

namespace zk::dialogs {

// Proposes address (null or empty: no name) as one safe name component in
// the handle's public-key folder, asks for the file with the types of
// table (default extension "gpg" until the type is changed) and exports key
// fpr there, armoured when the chosen row says so.  ZK_E_CANCELLED when the
// save dialog was cancelled (nothing runs), else the export's status.
HRESULT export_key_to_chosen_file(QWidget *owner, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                  const format_entry *table, const char *fpr, const char *address);

// Asks for a key file to import (types "Key files" for *.asc, *.pgp,
// *.key and *.gpg first, then "gpg(*.gpg)", "Ascii Armored(*.txt)" and
// "All files(*.*)", starting in the current folder) and imports it into the
// handle's keyrings.  chosen tells whether a file was chosen; ZK_E_CANCELLED
// when none was, else the import's status.
HRESULT import_chosen_key_file(QWidget *owner, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                               int reserved, bool &chosen);

}  // namespace zk::dialogs

#endif
