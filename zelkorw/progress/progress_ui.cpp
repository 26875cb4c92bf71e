// The engine-text conversion of the dialogs.
#include "progress/progress_ui.h"

#include <strings.h>

#include "platform/platform.h"

namespace zk::ui {
namespace {

// Converts text between the engine's code page and QString, with UTF-8 as the form in between. A
// code page already named UTF-8 needs no convert step. The code page is asked for anew at each
// call, so no state is kept here.
bool is_utf8(const std::string &cs) { return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8"); }

}  // namespace

QString from_engine(std::string_view text) {
  std::string cs = codepage();
  if (is_utf8(cs)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::string utf8;
  // A failed conversion still yields text, one character for each byte: 0xE9 becomes U+00E9.
  if (!convert(cs.c_str(), "UTF-8", text, utf8))
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_engine(const QString &text) {
  QByteArray utf8 = text.toUtf8();
  std::string cs = codepage();
  if (is_utf8(cs)) return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  std::string out;
  if (!convert("UTF-8", cs.c_str(), std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), out))
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
  return out;
}

}  // namespace zk::ui
