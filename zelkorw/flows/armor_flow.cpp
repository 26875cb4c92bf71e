// zelkorw_zgparmor: a file put into ASCII armour, or taken out of it,
// into a file the user names.  The window tells the outcome; the flow
// always ends with 0.
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <string>

#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/save_dialog.h"
#include "ops/outcome.h"
#include "progress/progress_ui.h"
#include "zelkorw/zelkorw_flows.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace {

// The save dialog's types: the row's extension is the default one (none
// for every file); the patterns shown are set on the dialog.
const format_entry kArmoredTypes[] = {{FMT_KEY_ARMOR, "Ascii Armored(*.gpg;*.asc;*.txt)", 0, nullptr, "asc", 0, 1, -1},
                                      {FMT_KEY_ARMOR, "All files(*.*)", 0, nullptr, "*", 0, 1, -1},
                                      {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0}};
const format_entry kBinaryTypes[] = {{FMT_KEY, "gpg(*.gpg)", 0, nullptr, "gpg", 0, 0, -1},
                                     {FMT_KEY, "All files(*.*)", 0, nullptr, "*", 0, 0, -1},
                                     {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0}};

}  // namespace

extern "C" {

ZK_API HRESULT zelkorw_zgparmor(zelkorw_handle *h, void *owner, const char *input, int enarmor) {
  if (!h || !input) return ZK_TRACE(ZK_E_INVALIDARG);
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  zk::dialogs::SaveDialog::Request request;
  request.table = enarmor ? kArmoredTypes : kBinaryTypes;
  request.title = enarmor ? QStringLiteral("Select an ascii-armored file") : QStringLiteral("Select a binary gpg file");
  // The dialog starts in the input's folder.
  request.folder = QFileInfo(zk::ui::from_engine(input)).absolutePath();
  request.default_ext = enarmor ? QStringLiteral("asc") : QStringLiteral("gpg");
  std::string output;
  {
    zk::dialogs::SaveDialog dialog(request, static_cast<QWidget *>(owner));
    // Each label carries its own patterns; the dialog hides the ones after it.
    dialog.setNameFilters(enarmor ? QStringList{QStringLiteral("Ascii Armored(*.gpg;*.asc;*.txt) (*.gpg *.asc *.txt)"),
                                                QStringLiteral("All files(*.*) (*)")}
                                  : QStringList{QStringLiteral("gpg(*.gpg) (*.gpg)"), QStringLiteral("All files(*.*) (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.path().empty()) return 0;
    output = dialog.path();
  }
  const zk::ops::Outcome outcome = zk::ops::armor(h, owner, input, output.c_str(), enarmor);
  if (outcome.status < 0) ZK_TRACE(outcome.status);
  return 0;
}

}  // extern "C"
