// The companion's menu commands, the double-click and the drop on the
// encrypt zone.
#include <sys/stat.h>

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <cerrno>

#include "Corvella/about_dialog.h"
#include "Corvella/help_window.h"
#include "Corvella/system_error.h"
#include "Corvella/text.h"
#include "Corvella/zone.h"
#include "Tindrel/formats.h"
#include "Tindrel/main_window.h"
#include "Tindrel/recipients.h"
#include "Tindrel/trace.h"
#include "Tindrel/version_info.h"

namespace tindrel {
namespace {

// The open dialog of Encrypt: Qt's own, non-native on every desktop.
bool choose_files(QWidget *owner, QStringList &out) {
  QFileDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("openEncrypt"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters({QStringLiteral("All Files(*.*) (*)")});
  if (dialog.exec() != QDialog::Accepted) return false;
  out = dialog.selectedFiles();
  return !out.isEmpty();
}

// Path index of the drop, whatever its length.
std::string dropped_path(const zelkorw_drop *drop, uint32_t index) {
  uint32_t n = zelkorw_DragQueryFile(drop, index, nullptr, 0);
  std::string path(n + 1, '\0');
  zelkorw_DragQueryFile(drop, index, path.data(), n + 1);
  path.resize(n);
  return path;
}

// Refuses the drop with a message when one of its paths does not fit.
bool paths_fit(const zelkorw_drop *drop) {
  uint32_t count = zelkorw_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  for (uint32_t i = 0; i < count; ++i) {
    std::string path = dropped_path(drop, i);
    if (!corvella::fits_path(path)) {
      corvella::refuse_long_path(path);
      return false;
    }
  }
  return true;
}

}  // namespace

void MainWindow::command(int id) {
  if (busy_) return;  // one command at a time
  if (QAction *a = action(id); !a || !a->isEnabled()) return;
  Busy busy(busy_);
  switch (id) {
    case kMenuEncrypt: encrypt_by_dialog(); break;
    case kMenuFyeo: fyeo(); break;
    case kMenuKeys: key_information(); break;
    case kMenuExit: close(); return;
    case kMenuHelp: help(); return;
    case kMenuAbout: about(); break;
    default: return;
  }
  // The first failure of the next command is shown again.
  ResetDebugError();
}

void MainWindow::encrypt_list(const target_filelist *list) {
  Recipients recipients;
  if (recipients.look_up(engine_) != 0) return;
  zelkorw_zgpencrypt(engine_, this, list, nullptr, nullptr, recipients.preset(), 0, 0, recipients.formats());
}

void MainWindow::encrypt_by_dialog() {
  encrypt_zone_->flash();
  QStringList files;
  if (choose_files(this, files)) {
    std::vector<std::string> paths;
    bool usable = true;
    for (const QString &file : files) {
      std::string path;
      if (!corvella::to_engine(QFileInfo(file).absoluteFilePath(), path)) {
        TD_TRACE(ZK_E_INVALID_DATA);
        usable = false;
        break;
      }
      if (!corvella::fits_path(path)) {
        corvella::refuse_long_path(path);
        usable = false;
        break;
      }
      paths.push_back(path);
    }
    struct stat st;
    if (usable && ::stat(paths.front().c_str(), &st) != 0) {
      TD_TRACE(corvella::hresult_from_errno(errno));
      usable = false;
    }
    if (usable) {
      // Every file of the selection lies in the folder of the first.
      const std::string &first = paths.front();
      size_t cut = first.rfind('/');
      std::string base = cut == 0 ? std::string("/") : first.substr(0, cut);
      target_filelist *list = nullptr;
      HRESULT hr = target_filelist_create(&list, base.c_str());
      for (size_t i = 0; hr == 0 && i < paths.size(); ++i)
        hr = target_filelist_add_node(list, paths[i].substr(paths[i].rfind('/') + 1).c_str());
      if (hr != 0)
        TD_TRACE(hr);
      else
        encrypt_list(list);
      target_filelist_release(&list);
    }
  }
  encrypt_zone_->show_normal();
}

void MainWindow::fyeo() {
  Recipients recipients;
  if (recipients.look_up(engine_) != 0) return;
  encrypt_zone_->flash();
  zelkorw_encrypt_fyeo(engine_, this, nullptr, nullptr, recipients.preset(), 0, 1, recipients.formats());
  encrypt_zone_->show_normal();
}

void MainWindow::key_information() {
  zelkorw_editGpgKey(engine_, this, nullptr, nullptr, 0, keyfile_formats());
}

void MainWindow::help() {
  const std::string name = "Tindrel.html";
  if (settings_.program_folder.size() + name.size() > MAX_PATH) return;
  if (!help_) {
    help_ = new corvella::HelpWindow(corvella::from_engine(settings_.program_folder + name));
    help_->setWindowTitle(QStringLiteral("Tindrel ヘルプ"));
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

HRESULT MainWindow::about() {
  corvella::AboutDialog dialog(this);
  // The companion's own version block in the product line.
  if (auto *product = dialog.findChild<QLabel *>(QStringLiteral("static1021")))
    product->setText(QStringLiteral("%1 Version %2").arg(QString::fromUtf8(kProductName),
                                                          QString::fromUtf8(kProductVersion)));
  if (auto *rights = dialog.findChild<QLabel *>(QStringLiteral("static1022")))
    rights->setText(QString::fromUtf8(kLegalCopyright));
  return dialog.exec() == 0 ? 0 : ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(dialog.result()));
}

void MainWindow::drop_on_encrypt(const zelkorw_drop *drop) {
  if (busy_) return;
  Busy busy(busy_);
  encrypt_zone_->flash();
  if (paths_fit(drop)) {
    target_filelist *list = nullptr;
    if (zelkorw_listupFilesFromDrop(drop, &list) == 0 && target_filelist_get_number_of_files(list) > 0)
      encrypt_list(list);
    target_filelist_release(&list);
  }
  encrypt_zone_->show_normal();
  ResetDebugError();
}

}  // namespace tindrel
