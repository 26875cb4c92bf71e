#include "CorvellaOp/strings.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>

#include "appcommon/translations.h"
#include "platform/language.h"

namespace zk::op {
namespace {

// The context of the table's texts in the translations
// (translations/corvellaop_en.ts).
constexpr const char *kContext = "zk::op::strings";

struct Entry {
  StringId id;
  const char *text;      // UTF-8; null: not in the table
  const char *fallback;  // English: the row's form in translations/corvellaop_en.ts
};

// The Japanese texts are marked for the translation tools in the context
// "zk::op::strings"; the English ones are the same in both languages.
constexpr Entry kTable[] = {
    {kStrTitle, QT_TRANSLATE_NOOP("zk::op::strings", "Corvella オプションエディタ"), "Corvella option editor"},
    {kStrDebugLog, QT_TRANSLATE_NOOP("zk::op::strings", "デバッグ用ログを作成"), "Create a debug log"},
    {kStrOk, "OK", "OK"},
    {kStrCancel, QT_TRANSLATE_NOOP("zk::op::strings", "ｷｬﾝｾﾙ"), "Cancel"},
    {kStrCloseCorvella, "Please close Corvella.", "Please close Corvella."},
    {kStrErrorCaption, "ERROR", "ERROR"},
};

// -1 until a language is chosen, then 1 for English and 0 for Japanese.
std::atomic<int> g_english{-1};

bool english() {
  int e = g_english.load();
  return e < 0 ? std::strcmp(zk::language_of_environment(nullptr), "en") == 0 : e == 1;
}

const Entry *find(StringId id) {
  for (const Entry &e : kTable)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

const char *choose_language(const char *setting) {
  const char *language = zk::language_of_environment(setting);
  g_english.store(std::strcmp(language, "en") == 0 ? 1 : 0);
  zk::app::use_translations(QString::fromLatin1(language));
  return language;
}

QString text(StringId id) {
  const Entry *e = find(id);
  if (!e || !e->text) return fallback(id);
  return english() ? zk::app::translated_or(kContext, e->text, e->fallback) : QString::fromUtf8(e->text);
}

QString fallback(StringId id) {
  const Entry *e = find(id);
  return e ? QString::fromUtf8(e->fallback) : QString();
}

}  // namespace zk::op
