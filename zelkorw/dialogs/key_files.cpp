// The key dialogs' import and export through the engine's open and save
// dialogs.
#include "dialogs/key_files.h"

#include <QDir>
#include <string>

#include "dialogs/file_names.h"
#include "dialogs/formats.h"
#include "dialogs/open_dialog.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_ops.h"

namespace zk::dialogs {

// Joins the file dialogs to the engine's key export and import: each function fills a request,
// runs the dialog and hands the resulting path to the engine with the caller's keyrings. A nonzero
// dialog result is returned at once, so no key operation starts without a path. After that the
// engine's own status is the result.
HRESULT export_key_to_chosen_file(QWidget *owner, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                                  const format_entry *table, const char *fpr, const char *address) {
  SaveDialog::Request request;
  request.table = table;
  request.title = ui::from_engine(strings::text(strings::kSaveAs));
  const char *folder = zelkorw_getPubKeyDir(h);
  request.folder = folder && *folder ? ui::from_engine(folder) : QDir::currentPath();
  // The address may hold "/": "a/b" proposes just "b", so it cannot lead out of the folder.
  request.name = address ? safe_file_name(ui::from_engine(address)) : QString();
  request.default_ext = QStringLiteral("gpg");
  std::string path;
  int row = -1;
  if (HRESULT hr = run_save_dialog(request, owner, path, row); hr != 0) return hr;
  // The bounds check keeps a row of -1, or one past the table's end, from being used as an index;
  // such a row exports unarmoured.
  const int armor = row >= 0 && row < format_rows(table) ? table[row].armor : 0;
  return zelkorw_export(h, owner, secring, keyring, fpr ? fpr : "", path.c_str(), armor);
}

HRESULT import_chosen_key_file(QWidget *owner, zelkorw_handle *h, stringlist *secring, stringlist *keyring,
                               int reserved, bool &chosen) {
  chosen = false;
  // The chosen type only narrows the files shown: the import gets the path, not the row or its
  // armour flag.
  static const format_entry kTypes[] = {{FMT_KEY, "gpg(*.gpg)", 0, nullptr, "gpg", 0, 0, -1},
                                        {FMT_KEY_ARMOR, "Ascii Armored(*.txt)", 0, nullptr, "txt", 0, 1, -1},
                                        {FMT_KEY, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
                                        {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0}};
  OpenDialog::Request request;
  request.table = kTypes;
  // Key files come as .asc, .pgp and .key as often as .gpg: those first.
  request.extra_filters = {QStringLiteral("Key files(*.asc;*.pgp;*.key;*.gpg) (*.asc *.pgp *.key *.gpg)")};
  request.folder = QDir::currentPath();
  std::string path;
  if (HRESULT hr = run_open_dialog(request, owner, path); hr != 0) return hr;
  // Set before the import runs, so a failed import still counts as a chosen file.
  chosen = true;
  return zelkorw_import(h, owner, secring, keyring, reserved, path.c_str());
}

}  // namespace zk::dialogs
