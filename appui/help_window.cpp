/*
 * Finds the help page for the interface's language and shows it in a window of its own. The window
 * has no parent and deletes itself when closed, so it has to be made with new and not used after
 * closing.
 */
#include "appui/help_window.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "appui/pictures.h"
#include "appui/strings.h"
#include "appui/text.h"
#include "zelkorw/base.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace corvella {

std::optional<std::string> help_page(const std::string &folder, const char *stem) {
  const std::string japanese = folder + stem + ".html";
  // The Japanese path is the fallback, so it has to fit first. The English one is three bytes
  // longer: at 258 bytes for the Japanese path it would be 261, and the Japanese page is used.
  // Only the English page is checked for existence.
  if (japanese.size() > MAX_PATH) return std::nullopt;
  if (std::string_view(zelkorw_language()) == "en") {
    const std::string english = folder + stem + ".en.html";
    if (english.size() <= MAX_PATH && QFileInfo(from_engine(english)).isFile()) return english;
  }
  return japanese;
}

HelpWindow::HelpWindow(const QString &page, const QString &title) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(title);
  setWindowIcon(program_icon());
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("helpBrowser"));
  browser_->setOpenExternalLinks(false);
  browser_->setAccessibleName(QString::fromUtf8(ui_text(kHelpPageName)));
  layout->addWidget(browser_);
  browser_->setSource(QUrl::fromLocalFile(page));
  resize(640, 560);
  // Escape closes the window, as it closes a dialog.
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("helpEscape"));
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

}  // namespace corvella
