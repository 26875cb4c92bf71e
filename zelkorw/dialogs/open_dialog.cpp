// The open dialog: the name as typed in the folder shown, an existing
// file only, refusals through the engine's message box.
#include "dialogs/open_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "dialogfont/file_dialog_keys.h"
#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/formats.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"

namespace zk::dialogs {

OpenDialog::OpenDialog(const Request &request, QWidget *owner) : QFileDialog(owner) {
  setObjectName(QStringLiteral("openFileDialog"));
  setOption(QFileDialog::DontUseNativeDialog, true);
  // The labels carry their own patterns.
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  if (!request.title.isEmpty()) setWindowTitle(request.title);
  ui::keep_title_whole(this);
  caption_ = request.title.isEmpty() ? std::string("Open") : ui::to_engine(request.title);
  setFont(ui::dialog_font());
  QStringList filters = request.extra_filters + format_name_filters(request.table);
  if (!filters.isEmpty()) setNameFilters(filters);
  setDirectory(request.folder.isEmpty() ? QDir::currentPath() : request.folder);
  ui::follow_layout_with_tab(this);
}

OpenDialog::~OpenDialog() = default;

void OpenDialog::accept() {
  // The name as typed, in the folder shown: the selection Qt reports may
  // hold the folder beside a completed name.
  QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  QString name = edit ? edit->text() : QString();
  if (name.isEmpty()) return;
  QFileInfo info(named_path(*this, name));
  if (info.isDir()) {
    QFileDialog::accept();  // into the folder
    return;
  }
  const char *caption = caption_.c_str();
  if (!info.isFile()) {
    // Said through the engine's message box, not Qt's own.
    std::string text = strings::text(strings::kFileNotFound);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, ui::to_engine(info.fileName()));
    message_box(text, caption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  std::string path;
  if (!to_engine_path(QDir::cleanPath(info.absoluteFilePath()), path)) {
    message_box(strings::text(strings::kFileNameNotValid), caption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // The path fills a MAX_PATH buffer with its terminator; never cut.
  if (path.size() >= MAX_PATH) {
    message_box(strings::text(strings::kFileNameTooLong), caption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  path_ = path;
  // Checked above: ends the dialog without Qt's own checks and boxes.
  QDialog::accept();
}

HRESULT run_open_dialog(const OpenDialog::Request &request, QWidget *owner, std::string &path) {
  path.clear();
  OpenDialog dialog(request, owner);
  if (dialog.exec() != QDialog::Accepted || dialog.path().empty()) return ZK_E_CANCELLED;
  path = dialog.path();
  return 0;
}

}  // namespace zk::dialogs
