// The companion's menu commands, the double-click and the drop on the
// encrypt zone.
#include <QAction>
#include <QLabel>

#include "appui/about_dialog.h"
#include "appui/drop.h"
#include "appui/help_window.h"
#include "appui/selection.h"
#include "appui/strings.h"
#include "appui/system_error.h"
#include "appui/text.h"
#include "appui/zone.h"
#include "Tindrel/formats.h"
#include "Tindrel/main_window.h"
#include "Tindrel/recipients.h"
#include "Tindrel/trace.h"
#include "Tindrel/version_info.h"

namespace tindrel {

void MainWindow::command(int id) {
  if (busy_) return;  // one command at a time
  // The zone's double-click also arrives here with kMenuEncrypt, so a missing or disabled action
  // stops it just as it stops the menu item.
  if (QAction *a = action(id); !a || !a->isEnabled()) return;
  // The destructor clears busy_ on each way out, including the direct returns of Exit and Help,
  // which skip the reset after the switch.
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
  if (corvella::choose_files(this, QStringLiteral("openEncrypt"), corvella::all_files_filter(), true, files)) {
    target_filelist *list = nullptr;
    // Three outcomes: a negative code is traced, 0 encrypts, and a positive one such as 1 does
    // neither. The release below runs for all three.
    if (HRESULT hr = corvella::chosen_file_list(files, &list); hr < 0)
      TD_TRACE(hr);
    else if (hr == 0)
      encrypt_list(list);
    target_filelist_release(&list);
  }
  encrypt_zone_->show_normal();
}

void MainWindow::fyeo() {
  Recipients recipients;
  // This comes before flash(), so a failed look-up cannot return with show_normal() left out.
  if (recipients.look_up(engine_) != 0) return;
  encrypt_zone_->flash();
  zelkorw_encrypt_fyeo(engine_, this, nullptr, nullptr, recipients.preset(), 0, 1, recipients.formats());
  encrypt_zone_->show_normal();
}

void MainWindow::key_information() {
  zelkorw_editGpgKey(engine_, this, nullptr, nullptr, 0, keyfile_formats());
}

void MainWindow::help() {
  // help_ is a QPointer: once the window is deleted it reads null and a new one is made; until
  // then the same window is reused.
  if (!help_) {
    std::optional<std::string> page = corvella::help_page(settings_.program_folder, "Tindrel");
    if (!page) return;
    help_ = new corvella::HelpWindow(corvella::from_engine(*page),
                                     QString::fromUtf8(corvella::ui_text(corvella::kHelpTitleTindrel)));
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

HRESULT MainWindow::about() {
  corvella::AboutDialog dialog(this, {kProductName, kProductVersion, kLegalCopyright});
  // A non-zero dialog result is taken as a Win32 code: 2 becomes 0x80070002. command() ignores the
  // value.
  return dialog.exec() == 0 ? 0 : ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(dialog.result()));
}

// Bypasses command(), so it must check and set the busy mark itself; the caller releases drop
// afterwards.
void MainWindow::drop_on_encrypt(const zelkorw_drop *drop) {
  if (busy_) return;
  Busy busy(busy_);
  corvella::encrypt_drop(encrypt_zone_, drop, [this](const target_filelist *list) { encrypt_list(list); });
}

}  // namespace tindrel
