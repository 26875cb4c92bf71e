/*
 * Runs the open dialog and turns its choice, or a drop, into paths for the engine. choose_files
 * yields Qt strings, which chosen_file_list converts to the engine's code page, checks for length
 * and puts into a list under one base folder. The paths of a drop are read as byte strings and
 * only checked for length.
 */
#include "appui/selection.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QFileInfo>
#include <cerrno>
#include <vector>

#include "appui/strings.h"
#include "appui/system_error.h"
#include "appui/text.h"
#include "dialogfont/dialog_size.h"
#include "dialogfont/file_dialog_keys.h"

namespace corvella {

bool choose_files(QWidget *owner, const QString &name, const QStringList &filters, bool many, QStringList &out,
                  const QString &title) {
  QFileDialog dialog(owner);
  dialog.setObjectName(name);
  if (!title.isEmpty()) dialog.setWindowTitle(title);
  zk::ui::keep_title_whole(&dialog);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  // Open enters a folder; this button takes it (or the items selected,
  // files and folders alike) as the choice.
  QStringList folders;
  if (many) {
    // These are object names inside Qt's own dialog, so the lookups depend on DontUseNativeDialog
    // being set first. If either child is not found, the button is left out and Open still works
    // for files.
    auto *box = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    auto *view = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (box && view) {
      QPushButton *button = box->addButton(QString::fromUtf8(ui_text(kChooseFolder)), QDialogButtonBox::ActionRole);
      button->setObjectName(QStringLiteral("chooseFolder"));
      QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, view, &folders] {
        if (QItemSelectionModel *selection = view->selectionModel())
          for (const QModelIndex &index : selection->selectedRows(0))
            folders << index.data(QFileSystemModel::FilePathRole).toString();
        if (folders.isEmpty()) folders << dialog.directory().absolutePath();
        // done is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still reaches the file dialog's own.
        static_cast<QDialog &>(dialog).done(QDialog::Accepted);  // not Open: that would enter the folder
      });
    }
  }
  zk::ui::follow_layout_with_tab(&dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  // folders is filled only by the button, so when it is empty the dialog ended through Open.
  out = folders.isEmpty() ? dialog.selectedFiles() : folders;
  return !out.isEmpty();
}

const QStringList &all_files_filter() {
  static const QStringList filter = {QStringLiteral("All Files(*.*) (*)")};
  return filter;
}

HRESULT chosen_file_list(const QStringList &files, target_filelist **out) {
  *out = nullptr;
  if (files.isEmpty()) return ZK_E_INVALID_DATA;
  std::vector<std::string> paths;
  for (const QString &file : files) {
    std::string path;
    // One name that the code page cannot hold fails the whole list.
    if (!to_engine(QFileInfo(file).absoluteFilePath(), path)) return ZK_E_INVALID_DATA;
    if (!fits_path(path)) {
      refuse_long_path(path);
      return ZK_S_GAVE_UP;
    }
    paths.push_back(path);
  }
  struct stat st;
  if (::stat(paths.front().c_str(), &st) != 0) return hresult_from_errno(errno);
  // Every file of the selection lies in the folder of the first.
  const std::string &first = paths.front();
  // "/home/a/x.txt" has cut 7 and base "/home/a"; "/x.txt" has cut 0, where substr would give an
  // empty base.
  size_t cut = first.rfind('/');
  std::string base = cut == 0 ? std::string("/") : first.substr(0, cut);
  target_filelist *list = nullptr;
  HRESULT hr = target_filelist_create(&list, base.c_str());
  // Stops at the first failure; the partly filled list is then released and *out stays null.
  for (size_t i = 0; hr == 0 && i < paths.size(); ++i)
    hr = target_filelist_add_node(list, paths[i].substr(paths[i].rfind('/') + 1).c_str());
  if (hr != 0) {
    target_filelist_release(&list);
    return hr;
  }
  *out = list;
  return 0;
}

std::string dropped_path(const zelkorw_drop *drop, uint32_t index) {
  // n leaves out the terminator, so the second call gets n + 1 bytes and resize drops the extra
  // one.
  uint32_t n = zelkorw_DragQueryFile(drop, index, nullptr, 0);
  std::string path(n + 1, '\0');
  zelkorw_DragQueryFile(drop, index, path.data(), n + 1);
  path.resize(n);
  return path;
}

bool drop_paths_fit(const zelkorw_drop *drop) {
  // Index 0xFFFFFFFF asks for the number of paths, as in Win32's DragQueryFile.
  uint32_t count = zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  for (uint32_t i = 0; i < count; ++i) {
    std::string path = dropped_path(drop, i);
    if (!fits_path(path)) {
      refuse_long_path(path);
      return false;
    }
  }
  return true;
}

}  // namespace corvella
