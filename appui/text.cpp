/*
 * Carries text between QString and the engine's code page and refuses paths of MAX_PATH bytes or
 * more. The util_ converters hand back allocated buffers, which are released here with util_free.
 */
#include "appui/text.h"

#include "appui/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/text.h"
#include "zelkorw/util.h"

namespace corvella {

bool to_engine(const QString &text, std::string &out) {
  QByteArray utf8 = text.toUtf8();
  char *converted = nullptr;
  if (util_utf8tosjis(utf8.constData(), &converted) != 0 || !converted) return false;
  out.assign(converted);
  util_free(converted);
  // A character the code page lacks does not come back unchanged.
  char *back = nullptr;
  // Converts back and compares, so a substituted character gives false although the first
  // conversion succeeded; out is filled all the same.
  bool same = util_sjistoutf8(out.c_str(), &back) == 0 && back && utf8 == back;
  util_free(back);
  return same;
}

QString from_engine(const std::string &text) {
  char *utf8 = nullptr;
  // Text that does not convert is read as UTF-8 instead, so something can still be shown.
  if (util_sjistoutf8(text.c_str(), &utf8) != 0 || !utf8) return QString::fromUtf8(text.c_str());
  QString out = QString::fromUtf8(utf8);
  util_free(utf8);
  return out;
}

bool fits_path(const std::string &path) { return path.size() < MAX_PATH; }

int refuse_long_path(const std::string &path) {
  std::string text = load_string(kPathTooLong);
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  zelkorw_message_box(text.c_str(), "Error", ZK_MB_OK | ZK_MB_ICONERROR);
  return ZK_HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace corvella
