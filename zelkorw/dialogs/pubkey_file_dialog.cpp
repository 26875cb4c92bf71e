// select_pubkey_file: a public key file chosen in the open dialog becomes
// one more keyring.
#include <QDir>
#include <cstring>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/open_dialog.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_dialogs.h"

// Runs the open dialog for a key file, adds the chosen path to the caller's keyring list and, when
// a recipients list is given, adds to it the text before the first colon of the entries listed
// from those keyrings.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

extern "C" {

ZK_API HRESULT select_pubkey_file(zelkorw_handle *h, void *owner, stringlist *keyring, stringlist *recipients) {
  if (!h || !keyring) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  // A single-row type list: "gpg key(*.gpg)".
  static const format_entry kTypes[] = {{FMT_KEY, "gpg key(*.gpg)", 0, nullptr, "gpg", 0, 0, -1},
                                        {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0}};
  zk::dialogs::OpenDialog::Request request;
  request.table = kTypes;
  request.title = QStringLiteral("Select Public Key File");
  const char *dir = zelkorw_getPubKeyDir(h);
  request.folder = dir && *dir ? zk::ui::from_engine(dir) : QDir::currentPath();
  std::string path;
  // Any nonzero result is returned as a cancel, untraced, with both lists still untouched.
  if (zk::dialogs::run_open_dialog(request, static_cast<QWidget *>(owner), path) != 0) return ZK_E_CANCELLED;
  // Must precede the listing, which reads this list; a later failure does not take the path out
  // again.
  if (HRESULT hr = stringlist_add_node(keyring, path.c_str()); hr != 0) return ZK_TRACE(hr);
  if (!recipients) return 0;
  stringlist *raw = nullptr;
  if (HRESULT hr = stringlist_create(&raw); hr != 0) return ZK_TRACE(hr);
  zk::StringListPtr keys(raw);
  // Takes the whole keyring list, so keyrings the caller had already put there go in beside the
  // new file.
  if (HRESULT hr = zelkorw_listkeys(h, nullptr, keyring, 1, 0, keys.get()); hr != 0) return ZK_TRACE(hr);
  for (stringlist_node *n = stringlist_get_head(keys.get()); n; n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    const char *colon = std::strchr(entry, ':');
    if (!colon) continue;
    // The length excludes the colon: "ABCD:x" adds "ABCD", 4 bytes.
    if (HRESULT hr = stringlist_add_node_len(recipients, entry, static_cast<int32_t>(colon - entry)); hr != 0)
      return ZK_TRACE(hr);
  }
  return 0;
}

}  // extern "C"
