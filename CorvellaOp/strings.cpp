/*
 * Looks up texts by id with a linear search of one constant table. text() turns to fallback() when
 * the row or its text is absent, so an unknown id yields a null QString, not a failure.
 */
#include "CorvellaOp/strings.h"

namespace zk::op {
namespace {

struct Entry {
  StringId id;
  const char *text;      // UTF-8; null: not in the table
  const char *fallback;  // English
};

// All six ids have a row with a text, so for them text() never reaches the English column.
constexpr Entry kTable[] = {
    {kStrTitle, "Corvella オプションエディタ", "Corvella option editor"},
    {kStrDebugLog, "デバッグ用ログを作成", "Create a debug log"},
    {kStrOk, "OK", "OK"},
    {kStrCancel, "ｷｬﾝｾﾙ", "Cancel"},
    {kStrCloseCorvella, "Please close Corvella.", "Please close Corvella."},
    {kStrErrorCaption, "ERROR", "ERROR"},
};

const Entry *find(StringId id) {
  for (const Entry &e : kTable)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

QString text(StringId id) {
  const Entry *e = find(id);
  return e && e->text ? QString::fromUtf8(e->text) : fallback(id);
}

QString fallback(StringId id) {
  const Entry *e = find(id);
  return e ? QString::fromUtf8(e->fallback) : QString();
}

}  // namespace zk::op
