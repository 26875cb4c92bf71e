#include "dialogfont/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace corvella {

QFont dialog_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK JP")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

QSize dialog_units(const QFont &font, int w, int h) {
  QFontMetrics fm(font);
  int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  int cx = (letters / 26 + 1) / 2;
  return QSize(w * cx / 4, h * fm.height() / 8);
}

}  // namespace corvella
