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
  static constexpr char kCaption[] = "Select Public Key File";
  // The name as typed, in the folder shown: the selection Qt reports may
  // hold the folder beside a completed name.
  QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  QString name = edit ? edit->text() : QString();
  if (name.isEmpty()) return;
  QFileInfo info(directory().absoluteFilePath(name));
  if (info.isDir()) {
    QFileDialog::accept();  // into the folder
    return;
  }
  if (!info.isFile()) {
    // Said through the engine's message box, not Qt's own.
    std::string text = strings::text(strings::kFileNotFound);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, ui::to_engine(info.fileName()));
    message_box(text, kCaption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  std::string path;
  if (!to_engine_path(QDir::cleanPath(info.absoluteFilePath()), path)) {
    message_box(strings::text(strings::kFileNameNotValid), kCaption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // The path fills a MAX_PATH buffer with its terminator; never cut.
  if (path.size() >= MAX_PATH) {
    message_box(strings::text(strings::kFileNameTooLong), kCaption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  path_ = path;
  // Checked above: ends the dialog without Qt's own checks and boxes.
  QDialog::accept();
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
