// zelkorw_zgpverify: a file checked against the detached signature the
// user picks, optionally with a public key file read as one more keyring.
// The window tells the outcome; gpg refuses a signature file that holds a
// signed message (clear-signed or not) instead of a detached signature.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/open_dialog.h"
#include "ops/outcome.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

// Runs an open dialog of one existing file with the given types, starting
// in folder with name in its name field.  0 with the path, ZK_E_CANCELLED.
HRESULT choose_file(void *owner, const QString &title, const QStringList &types, const QString &folder,
                    const QString &name, std::string &path) {
  zk::dialogs::OpenDialog::Request request;
  request.title = title;
  request.folder = folder;
  zk::dialogs::OpenDialog dialog(request, static_cast<QWidget *>(owner));
  // Each label carries its own patterns; the dialog hides the ones after it.
  dialog.setNameFilters(types);
  if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) edit->setText(name);
  if (dialog.exec() != QDialog::Accepted || dialog.path().empty()) return ZK_E_CANCELLED;
  path = dialog.path();
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgpverify(zelkorw_handle *h, void *owner, const char *signed_path,
                                 stringlist *secring, stringlist *keyring, int ask_keyfile) {
  if (!h || !signed_path) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);

  // The signature: proposed as the signed file's name with ".sig", beside it.
  QString folder = QDir::currentPath();
  QString name;
  if (std::strlen(signed_path) < 256) {
    const QFileInfo signed_file(zk::ui::from_engine(signed_path));
    folder = signed_file.absolutePath();
    name = zk::dialogs::safe_file_name(signed_file.fileName() + QStringLiteral(".sig"));
  }
  std::string sigfile;
  HRESULT hr = choose_file(owner, QStringLiteral("Select sign file"),
                           {QStringLiteral("sig(*.sig) (*.sig)"),
                            QStringLiteral("ascii armored(*.txt;*.asc) (*.txt *.asc)"),
                            QStringLiteral("All Files(*.*) (*)")},
                           folder, name, sigfile);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);

  // The keyrings of the check: the chosen key file first, then the given.
  zk::StringListPtr with_keyfile;
  stringlist *keyrings = keyring;
  if (ask_keyfile) {
    const char *dir = zelkorw_getPubKeyDir(h);
    std::string keyfile;
    hr = choose_file(owner, QStringLiteral("Select public key for verification"),
                     {QStringLiteral("gpg(*.gpg) (*.gpg)")},
                     dir && *dir ? zk::ui::from_engine(dir) : QDir::currentPath(), QString(), keyfile);
    if (hr == ZK_E_CANCELLED) return 0;
    if (hr != 0) return ZK_TRACE(hr);
    stringlist *raw = nullptr;
    if ((hr = stringlist_create(&raw)) != 0) return ZK_TRACE(hr);
    with_keyfile.reset(raw);
    if ((hr = stringlist_add_node(raw, keyfile.c_str())) != 0) return ZK_TRACE(hr);
    if (keyring && (hr = stringlist_concat(raw, keyring)) != 0) return ZK_TRACE(hr);
    keyrings = raw;
  }

  const zk::ops::Outcome outcome = zk::ops::verify(h, owner, secring, keyrings, signed_path, sigfile.c_str(),
                                                   zelkorw_getPassphrase(h));
  if (outcome.status < 0) return ZK_TRACE(outcome.status);
  return outcome.status;
}

}  // extern "C"
