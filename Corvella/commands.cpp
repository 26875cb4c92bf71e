// The menu commands and the double-clicks on the zones.
#include <QAction>
#include <QFileInfo>

#include "appui/about_dialog.h"
#include "Corvella/export_Tindrel.h"
#include "Corvella/first_key_dialog.h"
#include "Corvella/thunar_menu.h"
#include "Corvella/formats.h"
#include "appui/help_window.h"
#include "Corvella/main_window.h"
#include "Corvella/settings.h"
#include "appcommon/profile.h"
#include "appui/selection.h"
#include "appui/strings.h"
#include "appui/system_error.h"
#include "appui/text.h"
#include "Corvella/trace.h"
#include "Corvella/version_info.h"
#include "appui/zone.h"

namespace corvella {
namespace {

// Shared by both decrypt dialogs. In a Qt name filter the patterns are those in the last
// parentheses, so the first "(*.gpg)" is label text.
const QStringList kGpgFiles = {QStringLiteral("gpg Files(*.gpg) (*.gpg)"), QStringLiteral("All Files(*.*) (*)")};

}  // namespace

void MainWindow::command(int id) {
  // A command that arrives while another runs is dropped, not queued as posted verbs are. Dialogs
  // run nested event loops, so menu events can still get here in the meantime. The test must come
  // before the Hold below, which would itself make busy() true.
  if (queue_->busy()) return;  // one command at a time
  // An id with no action, or one whose action is disabled, does nothing, so callers other than the
  // menu obey the same enabled state.
  if (QAction *a = action(id); !a || !a->isEnabled()) return;
  // Lives until the function returns, so the early returns below give the queue back too.
  CommandQueue::Hold hold(*queue_);
  switch (id) {
    case kMenuEncrypt: encrypt_by_dialog(); break;
    case kMenuDecrypt: decrypt_by_dialog(false); break;
    case kMenuDecryptOnly: decrypt_by_dialog(true); break;
    case kMenuFyeo: fyeo(); break;
    case kMenuExit: close(); return;
    case kMenuMyKey: my_key(); break;
    case kMenuPublicKeys: public_keys(); break;
    case kMenuCompanion:
      // Without an own key the fingerprint is null; the export then asks whether to go on with
      // symmetric encryption only and leaves the keyring out of the package.
      export_tindrel(this, {settings_.program_folder, settings_.companion_conf}, zelkorw_getConfDir(engine_),
                     zelkorw_getMyFpr(engine_));
      break;
    case kMenuEncryptClipboard: encrypt_clipboard(); break;
    case kMenuDecryptClipboard: decrypt_clipboard(); break;
    case kMenuSign: sign_by_dialog(); break;
    case kMenuVerify: verify_by_dialog(); break;
    case kMenuArmor: armor_by_dialog(true); break;
    case kMenuDearmor: armor_by_dialog(false); break;
    case kMenuHelp: help(); return;
    case kMenuAbout: about(); break;
    default: return;
  }
  // The first failure of the next command is shown again.
  ResetDebugError();
}

void MainWindow::flash(Zone *zone) { zone->flash(); }

void MainWindow::encrypt_list(const target_filelist *list) {
  // Without an own key only the symmetric formats are offered.
  const format_entry *table = zelkorw_getMyFpr(engine_) ? full_formats() : symmetric_formats();
  zelkorw_zgpencrypt(engine_, this, list, nullptr, nullptr, nullptr, 0, 1, table);
}

void MainWindow::decrypt_file(const std::string &file, const char *dest) {
  // A detached signature, a signed message or clear-signed text is
  // verified instead: there is nothing to decrypt.
  int handled = 0;
  // Either a nonzero result or a set handled flag ends the call here; decryption starts only when
  // both are zero.
  if (zelkorw_zgpverify_signed(engine_, this, file.c_str(), nullptr, nullptr, &handled) != 0 || handled) return;
  zelkorw_zgpdecrypt(engine_, this, file.c_str(), dest, nullptr, nullptr, 0, 1, extension_list());
}

void MainWindow::encrypt_by_dialog() {
  flash(encrypt_zone_);
  QStringList files;
  if (choose_files(this, QStringLiteral("openEncrypt"), all_files_filter(), true, files)) {
    target_filelist *list = nullptr;
    // Three outcomes: a negative status is traced, 0 encrypts the list, and a positive one does
    // neither. For example, 1 falls through silently to the release.
    if (HRESULT hr = chosen_file_list(files, &list); hr < 0)
      CV_TRACE(hr);
    else if (hr == 0)
      encrypt_list(list);
    // Reached on all three outcomes, since encrypt_list only borrows the list.
    target_filelist_release(&list);
  }
  encrypt_zone_->show_normal();
}

void MainWindow::decrypt_only(const std::string &file) {
  // Signed data is verified here too, never called "not encrypted".
  int handled = 0;
  if (zelkorw_zgpverify_signed(engine_, this, file.c_str(), nullptr, nullptr, &handled) != 0 || handled) return;
  zelkorw_zgpdecryptonly(engine_, this, file.c_str(), nullptr, nullptr, nullptr, 1);
}

// only selects both the dialog's name and the final call: decrypt_only when true, decrypt_file
// when false. A single file is handled, the first one chosen.
void MainWindow::decrypt_by_dialog(bool only) {
  flash(decrypt_zone_);
  QStringList files;
  if (choose_files(this, only ? QStringLiteral("openDecryptOnly") : QStringLiteral("openDecrypt"), kGpgFiles, false,
                   files)) {
    std::string path;
    // The order matters: the name must first convert to the engine's encoding, because the length
    // check and the decrypt calls work on that converted path.
    if (!to_engine(QFileInfo(files.front()).absoluteFilePath(), path))
      CV_TRACE(ZK_E_INVALID_DATA);
    else if (!fits_path(path))
      refuse_long_path(path);
    else if (only)
      decrypt_only(path);
    else
      decrypt_file(path, nullptr);
  }
  decrypt_zone_->show_normal();
}

void MainWindow::fyeo() {
  flash(encrypt_zone_);
  // The same choice as in encrypt_list, but from the text formats.
  const format_entry *table = zelkorw_getMyFpr(engine_) ? text_formats() : symmetric_text_formats();
  zelkorw_encrypt_fyeo(engine_, this, nullptr, nullptr, nullptr, 0, 1, table);
}

// Returns true when no passphrase is needed or the user supplied it. Callers stop on false without
// a message of their own.
bool MainWindow::unlock_own_key() {
  if (!zelkorw_fNeedPassphrase(engine_)) return true;
  return zelkorw_askOwnPassphrase(engine_, this) != 0;
}

void MainWindow::public_keys() {
  if (!unlock_own_key()) return;
  zelkorw_editGpgKey(engine_, this, nullptr, nullptr, 0, keyfile_formats());
}

bool MainWindow::create_key_pair() {
  // Success needs both a non-negative status and a fingerprint afterwards, so a run that ends
  // without a key enables nothing.
  if (zelkorw_prepareKeypair(engine_, this) < 0 || !zelkorw_getMyFpr(engine_)) return false;
  own_key_arrived();
  return true;
}

// Brings the menu in line with a key that appeared while the program runs. command() refuses
// disabled actions, so Public Keys and Sign stay unreachable until this has run. The tool tips are
// cleared along with it.
void MainWindow::own_key_arrived() {
  action(kMenuPublicKeys)->setEnabled(true);
  action(kMenuSign)->setEnabled(true);
  action(kMenuPublicKeys)->setToolTip(QString());
  action(kMenuSign)->setToolTip(QString());
}

void MainWindow::offer_key_pair() {
  if (!settings_.offer_key_pair || zelkorw_getMyFpr(engine_)) return;
  // Asked once: the answer, whichever it is, ends the offer.
  settings_.offer_key_pair = 0;
  // Written before the dialog opens, so the offer stays ended even if the program stops while the
  // dialog is up. With no settings file it is ended for this run only.
  if (!settings_.settings_file.empty()) zk::app::write_string(settings_.settings_file, kSection, "offerkeypair", "0");
  FirstKeyDialog dialog(this);
  switch (dialog.exec()) {
    case FirstKeyDialog::kCreate: create_key_pair(); break;
    case FirstKeyDialog::kImport:
      // The key manager's import takes a key pair too; the own key is
      // looked up again afterwards.
      zelkorw_editGpgKey(engine_, this, nullptr, nullptr, 0, keyfile_formats());
      // The key manager may be closed without importing a key pair, so the menu changes only if
      // the reload succeeds and finds a fingerprint.
      if (zelkorw_reloadMyKey(engine_) == 0 && zelkorw_getMyFpr(engine_)) own_key_arrived();
      break;
    default: break;
  }
}

void MainWindow::offer_thunar_menu() {
  // On false the setting stays as it is; on true it is cleared in memory and in the settings file.
  if (!register_thunar_menu(settings_.program_folder, settings_.thunar_menu)) return;
  settings_.thunar_menu = 0;
  if (!settings_.settings_file.empty()) zk::app::write_string(settings_.settings_file, kSection, "thunarmenu", "0");
}

// Without an own key this first offers to create one, and any answer but Yes ends it. A new key
// passes through the same unlock step as an existing one before the editor opens. The expiry
// reminder calls this as well.
void MainWindow::my_key() {
  if (!zelkorw_getMyFpr(engine_)) {
    std::string question = load_string(kCreateKeyPair);
    if (zelkorw_message_box(question.c_str(), "Confirmation", ZK_MB_ICONQUESTION | ZK_MB_YESNO) != ZK_IDYES) return;
    if (!create_key_pair()) return;
  }
  if (!unlock_own_key()) return;
  zelkorw_editMyGpgKey(engine_, this, nullptr, nullptr, 0, keyfile_formats());
}

void MainWindow::help() {
  // The window is built on first use and kept in help_; later calls just bring it to the front. If
  // no page is found nothing is stored, so the next call looks again.
  if (!help_) {
    std::optional<std::string> page = help_page(settings_.program_folder, "Corvella");
    if (!page) return;
    help_ = new HelpWindow(from_engine(*page), QString::fromUtf8(ui_text(kHelpTitleCorvella)));
  }
  help_->show();
  help_->raise();
  help_->activateWindow();
}

HRESULT MainWindow::about() {
  AboutDialog dialog(this, {kProductName, kProductVersion, kLegalCopyright});
  // A nonzero dialog result is taken as a system error number and wrapped as an HRESULT; 2, for
  // example, becomes 0x80070002.
  return dialog.exec() == 0 ? 0 : ZK_HRESULT_FROM_WIN32(static_cast<uint32_t>(dialog.result()));
}

}  // namespace corvella
