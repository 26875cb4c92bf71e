// The dialog font, dialog units and engine-text conversion of the dialogs.
#include "zelkorw/progress/progress_ui.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <strings.h>

#include "platform/platform.h"

namespace zk::ui {
namespace {

bool is_utf8(const std::string &cs) { return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8"); }

}  // namespace

QFont dialog_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QStringList families;
  families << font.family() << QStringLiteral("Noto Sans CJK JP");
  // The system's family comes first; the second supplies characters the first lacks.
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

QSize dialog_units(const QFont &font, int w, int h) {
  QFontMetrics fm(font);
  // Average width as Windows measures it: the 52 letters, rounded.
  int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halving after adding 1 rounds to the nearest pixel: letters 338 wide give 13, then 7, for an
  // average of 6.5.
  int cx = (letters / 26 + 1) / 2;
  int cy = fm.height();
  // A horizontal unit is a quarter of the average width, a vertical one an eighth of the height.
  // Multiplying first keeps the fraction until the end: 294 units at 7 pixels give 514.
  return QSize(w * cx / 4, h * cy / 8);
}

QString from_engine(std::string_view text) {
  std::string cs = codepage();
  if (is_utf8(cs)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::string utf8;
  // If conversion fails, the bytes are read as Latin-1, which has a character for each byte, so
  // the text still appears.
  if (!convert(cs.c_str(), "UTF-8", text, utf8))
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_engine(const QString &text) {
  QByteArray utf8 = text.toUtf8();
  std::string cs = codepage();
  if (is_utf8(cs)) return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  std::string out;
  // On failure the caller gets the UTF-8 bytes, not whatever part convert() left in out.
  if (!convert("UTF-8", cs.c_str(), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), out))
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  return out;
}

}  // namespace zk::ui
