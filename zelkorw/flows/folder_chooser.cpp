// The folder chooser of the decrypt flow with its "overwrite" check box.
#include "flows/folder_chooser.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "dialogfont/file_dialog_keys.h"
#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"

static constexpr char kTraceSource[] = "zelkorw/flows/folder_chooser";

namespace zk::flows {

FolderChooser::FolderChooser(const std::string &start, QWidget *owner) : QFileDialog(owner) {
  setObjectName(QStringLiteral("browseFolderDialog"));
  // The widget dialog on every desktop: the check box is ours to add.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ShowDirsOnly, true);
  setFileMode(QFileDialog::Directory);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(QString());
  ui::keep_title_whole(this);
  setFont(ui::dialog_font());
  const QString folder = ui::from_engine(start);
  setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath());
  overwrite_ = new QCheckBox(ui::from_engine(strings::text(strings::kOverwriteFiles)), this);
  overwrite_->setObjectName(QStringLiteral("overwriteCheck"));
  overwrite_->setChecked(true);
  if (auto *grid = qobject_cast<QGridLayout *>(layout()))
    grid->addWidget(overwrite_, grid->rowCount(), 0, 1, grid->columnCount());
  ui::follow_layout_with_tab(this);
}

FolderChooser::~FolderChooser() = default;

bool FolderChooser::overwrite() const { return overwrite_ && overwrite_->isChecked(); }

void FolderChooser::accept() {
  // The name as typed (or the folder selected in the list, which Qt puts
  // there) in the folder shown, or the item Qt selected for a whole path
  // typed; nothing typed: the folder shown.
  QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  const QString name = edit ? edit->text() : QString();
  const QString path =
      QDir::cleanPath(name.trimmed().isEmpty() ? directory().absolutePath() : dialogs::named_path(*this, name));
  std::string engine;
  const bool fits = dialogs::to_engine_path(path, engine);
  if (!QFileInfo(path).isDir()) {
    // Told through the engine's box, not Qt's own.
    std::string text = strings::text(strings::kFileNotFound);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, ui::to_engine(path));
    dialogs::message_box(text, "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  if (!fits) {
    dialogs::message_box(strings::text(strings::kFileNameNotValid), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // Refused whole, never cut: a cut path names another folder.
  if (engine.size() >= MAX_PATH) {
    dialogs::message_box(strings::text(strings::kFileNameTooLong), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  folder_ = engine;
  QFileDialog::accept();
}

HRESULT choose_folder(void *owner, const std::string &start, FolderChoice &out) {
  out = FolderChoice{};
  if (!dialogs::can_show()) return ZK_TRACE(-1);
  FolderChooser chooser(start, static_cast<QWidget *>(owner));
  if (chooser.exec() != QDialog::Accepted || chooser.folder().empty()) return ZK_E_CANCELLED;
  out.folder = chooser.folder();
  out.overwrite = chooser.overwrite();
  return 0;
}

}  // namespace zk::flows
