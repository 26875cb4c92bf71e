// The tools menu's commands on text, signatures and armour: the
// clipboard encrypted or decrypted in place, a file signed with a
// detached signature, a signature verified, a file armoured or its armour
// removed.  Each runs the engine's flow, which asks, shows and tells.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "Corvella/formats.h"
#include "Corvella/main_window.h"
#include "appui/selection.h"
#include "appui/strings.h"
#include "appui/text.h"
#include "Corvella/trace.h"
#include "appui/zone.h"

namespace corvella {

bool MainWindow::choose_one_file(const QString &name, uint32_t title_id, std::string &path) {
  QStringList files;
  if (!choose_files(this, name, all_files_filter(), false, files, QString::fromUtf8(ui_text(title_id))))
    return false;
  if (!to_engine(QFileInfo(files.front()).absoluteFilePath(), path)) {
    CV_TRACE(ZK_E_INVALID_DATA);
    return false;
  }
  if (!fits_path(path)) {
    refuse_long_path(path);
    return false;
  }
  return true;
}

void MainWindow::encrypt_clipboard() {
  flash(encrypt_zone_);
  // Signed with the own key when there is one (its passphrase is asked
  // while it is needed).
  zelkorw_zgpencrypt_clipboard_text(engine_, nullptr, nullptr, this, zelkorw_getMyFpr(engine_) ? 1 : 0);
  encrypt_zone_->show_normal();
}

bool MainWindow::verify_clipboard() {
  // Only armoured OpenPGP text can be signed data.
  const QString text = QGuiApplication::clipboard()->text();
  if (!text.contains(QStringLiteral("-----BEGIN PGP "))) return false;
  // The text goes to gpg as a file of a private folder, removed at once;
  // its name is the one proposed for the content.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corvella-clipboard-XXXXXX"));
  if (!folder.isValid()) return false;
  QFile file(folder.filePath(QStringLiteral("clipboard.asc")));
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) return false;
  file.close();
  std::string path, start;
  if (!to_engine(file.fileName(), path) || !to_engine(QDir::currentPath(), start)) return false;
  int handled = 0;
  // The content is offered where the program works, never in that folder.
  zelkorw_zgpverify_signed_in(engine_, this, path.c_str(), start.c_str(), nullptr, nullptr, &handled);
  return handled != 0;
}

void MainWindow::decrypt_clipboard() {
  flash(decrypt_zone_);
  // Signed text is verified, never called "not encrypted".  Otherwise:
  // the program encrypts text as UTF-8; the user picks the character set
  // the result is read in.
  if (!verify_clipboard()) zelkorw_zgpdecrypt_clipboard_text(engine_, nullptr, nullptr, this, "UTF-8", 1);
  decrypt_zone_->show_normal();
}

void MainWindow::sign_file(const std::string &file) {
  if (!zelkorw_getMyFpr(engine_)) return;
  if (!unlock_own_key()) return;
  zelkorw_zgpsign(engine_, this, file.c_str(), nullptr, nullptr, nullptr, signature_formats());
}

void MainWindow::verify_file(const std::string &file) {
  // A signature or signed data is checked as it stands; any other file is
  // the signed one, and the user picks its signature.
  int handled = 0;
  if (zelkorw_zgpverify_signed(engine_, this, file.c_str(), nullptr, nullptr, &handled) != 0 || handled) return;
  zelkorw_zgpverify(engine_, this, file.c_str(), nullptr, nullptr, 0);
}

void MainWindow::sign_by_dialog() {
  flash(encrypt_zone_);
  std::string path;
  if (choose_one_file(QStringLiteral("openSign"), kTitleSign, path)) sign_file(path);
  encrypt_zone_->show_normal();
}

void MainWindow::verify_by_dialog() {
  flash(decrypt_zone_);
  std::string path;
  if (choose_one_file(QStringLiteral("openVerify"), kTitleVerify, path)) verify_file(path);
  decrypt_zone_->show_normal();
}

void MainWindow::armor_by_dialog(bool enarmor) {
  Zone *zone = enarmor ? encrypt_zone_ : decrypt_zone_;
  flash(zone);
  std::string path;
  if (choose_one_file(enarmor ? QStringLiteral("openArmor") : QStringLiteral("openDearmor"),
                      enarmor ? kTitleArmor : kTitleDearmor, path))
    zelkorw_zgparmor(engine_, this, path.c_str(), enarmor ? 1 : 0);
  zone->show_normal();
}

}  // namespace corvella
