#include "appui/help_window.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "appui/pictures.h"
#include "appui/strings.h"

namespace corvella {

HelpWindow::HelpWindow(const QString &page) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QStringLiteral("Corvella ヘルプ"));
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
