/*
 * Fills the about box from the caller's version block and fixes its size. OK and reject() both end
 * in done(0), so the caller sees the same result for either.
 */
#include "appui/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "appui/pictures.h"
#include "dialogfont/dialog_font.h"
#include "ui_about_dialog.h"

namespace corvella {

AboutDialog::AboutDialog(QWidget *owner, const VersionBlock &version)
    : QDialog(owner), ui_(std::make_unique<Ui::AboutDialog>()) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(zk::ui::dialog_font());
  ui_->setupUi(this);
  // At the device pixel ratio of the screen the box opens on.
  ui_->icon116->setPixmap(program_icon().pixmap(QSize(32, 32), devicePixelRatioF()));
  ui_->static1021->setText(QStringLiteral("%1 Version %2").arg(QString::fromUtf8(version.product),
                                                                  QString::fromUtf8(version.version)));
  ui_->static1022->setText(QString::fromUtf8(version.copyright));
  // Comes after the font and the texts, since both decide the size: 239 by 39 dialog units is the
  // least, and a longer product or rights line widens the box through sizeHint().
  setFixedSize(zk::ui::dialog_units(font(), 239, 39).expandedTo(sizeHint()));
  connect(ui_->ok, &QPushButton::clicked, this, [this] { done(0); });
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::reject() { done(0); }

}  // namespace corvella
