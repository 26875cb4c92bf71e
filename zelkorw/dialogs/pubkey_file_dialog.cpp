// The public key file dialog and its C entry select_pubkey_file.
#include "zelkorw/dialogs/pubkey_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <cstring>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkorw/dialogs/dialog_support.h"
#include "zelkorw/dialogs/file_names.h"
#include "zelkorw/dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/progress/progress_ui.h"
#include "zelkorw/zelkorw_dialogs.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {

PubkeyFileDialog::PubkeyFileDialog(const QString &folder, QWidget *owner) : QFileDialog(owner) {
  setObjectName(QStringLiteral("openFileDialog"));
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setWindowTitle(QStringLiteral("Select Public Key File"));
  setFont(ui::dialog_font());
  setNameFilters({QStringLiteral("gpg key(*.gpg) (*.gpg)")});
  setDirectory(folder);
}

PubkeyFileDialog::~PubkeyFileDialog() = default;

void PubkeyFileDialog::accept() {
  QStringList files = selectedFiles();
  QFileInfo info(files.value(0));
  if (files.isEmpty() || !info.isFile()) {
    QFileDialog::accept();  // a folder is entered, a missing file refused by the dialog
    return;
  }
  std::string path;
  if (!to_engine_path(QDir::cleanPath(info.absoluteFilePath()), path)) {
    message_box(strings::text(strings::kFileNameNotValid), "Select Public Key File", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // The path fills a MAX_PATH buffer with its terminator; never cut.
  if (path.size() >= MAX_PATH) {
    message_box(strings::text(strings::kFileNameTooLong), "Select Public Key File", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  path_ = path;
  QFileDialog::accept();
}

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT select_pubkey_file(zelkorw_handle *h, void *owner, stringlist *keyring, stringlist *recipients) {
  if (!h || !keyring) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  std::string path;
  {
    const char *dir = zelkorw_getPubKeyDir(h);
    zk::dialogs::PubkeyFileDialog dialog(dir && *dir ? zk::ui::from_engine(dir) : QDir::currentPath(),
                                         static_cast<QWidget *>(owner));
    if (dialog.exec() != QDialog::Accepted || dialog.path().empty()) return ZK_E_CANCELLED;
    path = dialog.path();
  }
  if (HRESULT hr = stringlist_add_node(keyring, path.c_str()); hr != 0) return ZK_TRACE(hr);
  if (!recipients) return 0;
  stringlist *raw = nullptr;
  if (HRESULT hr = stringlist_create(&raw); hr != 0) return ZK_TRACE(hr);
  zk::StringListPtr keys(raw);
  if (HRESULT hr = zelkorw_listkeys(h, nullptr, keyring, 1, 0, keys.get()); hr != 0) return ZK_TRACE(hr);
  for (stringlist_node *n = stringlist_get_head(keys.get()); n; n = stringlist_get_next(n)) {
    const char *entry = stringlist_get_string(n);
    const char *colon = std::strchr(entry, ':');
    if (!colon) continue;
    if (HRESULT hr = stringlist_add_node_len(recipients, entry, static_cast<int32_t>(colon - entry)); hr != 0)
      return ZK_TRACE(hr);
  }
  return 0;
}

}  // extern "C"
