// zelkorw_zgpsign: a detached signature of a file, saved where the user
// says, plain or armoured as the chosen format row says.  The signature
// is made with the passphrase the handle keeps; a caller whose key is
// protected confirms it first (the window says "Sign Process Failed"
// otherwise).
#include <QFileInfo>
#include <QDir>
#include <QWidget>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/formats.h"
#include "dialogs/save_dialog.h"
#include "dialogs/strings.h"
#include "ops/outcome.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

extern "C" {

ZK_API HRESULT zelkorw_zgpsign(zelkorw_handle *h, void *owner, const char *input, const char *,
                               stringlist *secring, stringlist *keyring, const format_entry *table) {
  if (!h || !input || !table) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::SaveDialog::Request request;
  request.table = table;
  request.title = zk::ui::from_engine(zk::strings::text(zk::strings::kSaveAs));
  request.folder = QDir::currentPath();
  // The input's own name with ".sig", beside it; none for a path too long
  // to take the extension within the dialog's buffer.
  if (std::strlen(input) < 256) {
    const QFileInfo signed_file(zk::ui::from_engine(input));
    request.folder = signed_file.absolutePath();
    request.name = zk::dialogs::safe_file_name(signed_file.fileName() + QStringLiteral(".sig"));
  }
  request.default_ext = QStringLiteral("sig");
  std::string sigfile;
  int row = -1;
  HRESULT hr = zk::dialogs::run_save_dialog(request, static_cast<QWidget *>(owner), sigfile, row);
  if (hr == ZK_E_CANCELLED) return 0;
  if (hr != 0) return ZK_TRACE(hr);
  const int rows = zk::dialogs::format_rows(table);
  const int armor = rows > 0 ? table[row >= 0 && row < rows ? row : 0].armor : 0;
  const zk::ops::Outcome outcome = zk::ops::detach_sign(h, owner, secring, keyring, input, sigfile.c_str(),
                                                        zelkorw_getPassphrase(h), armor);
  if (outcome.status < 0) return ZK_TRACE(outcome.status);
  return outcome.status;
}

}  // extern "C"
