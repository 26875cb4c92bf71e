#include "CorvellaOp/strings.h"

#include <atomic>
#include <cstring>

#include "platform/language.h"

namespace zk::op {
namespace {

struct Entry {
  StringId id;
  const char *text;      // UTF-8; null: not in the table
  const char *fallback;  // English
};

constexpr Entry kTable[] = {
    {kStrTitle, "Corvella オプションエディタ", "Corvella option editor"},
    {kStrDebugLog, "デバッグ用ログを作成", "Create a debug log"},
    {kStrOk, "OK", "OK"},
    {kStrCancel, "ｷｬﾝｾﾙ", "Cancel"},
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
  return language;
}

QString text(StringId id) {
  const Entry *e = find(id);
  return e && e->text && !english() ? QString::fromUtf8(e->text) : fallback(id);
}

QString fallback(StringId id) {
  const Entry *e = find(id);
  return e ? QString::fromUtf8(e->fallback) : QString();
}

}  // namespace zk::op
