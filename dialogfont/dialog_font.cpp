#include "dialogfont/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace zk::ui {
namespace {

// The average character width and the height of font, as Windows measures
// them for dialog units: the 52 letters, rounded.
QSize base_units(const QFont &font) {
  QFontMetrics fm(font);
  int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return QSize((letters / 26 + 1) / 2, fm.height());
}

}  // namespace

QFont dialog_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK JP")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

QSize dialog_units(const QFont &font, int w, int h) {
  QSize base = base_units(font);
  return QSize(w * base.width() / 4, h * base.height() / 8);
}

QRect dialog_rect(const QFont &font, int x, int y, int w, int h) {
  QSize base = base_units(font);
  return QRect(x * base.width() / 4, y * base.height() / 8, w * base.width() / 4, h * base.height() / 8);
}

}  // namespace zk::ui
