// The output-format table: build_filter and the type list of the file
// dialogs.
#include "dialogs/formats.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkorw/util.h"
#include "progress/progress_ui.h"

// Turns a format table, an array ended by an FMT_END row, into what file dialogs take: Qt name
// filters, or one block of NUL-separated label and pattern pairs. Both keep the table's order, so
// entry i comes from row i. Null labels and extensions become empty text.
static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {

int format_rows(const format_entry *table) {
  int n = 0;
  // A null table counts as empty, so format_name_filters gives an empty list for it, while
  // build_filter refuses it.
  if (table)
    while (table[n].type != FMT_END) ++n;
  return n;
}

QString format_label(const format_entry &row) {
  const char *label = row.display_label ? row.display_label : row.label;
  return ui::from_engine(label ? label : "");
}

QString format_suffix(const format_entry &row) {
  QString ext = ui::from_engine(row.extension ? row.extension : "");
  return ext == u"*" ? QString() : ext;
}

QStringList format_name_filters(const format_entry *table) {
  QStringList filters;
  for (int i = 0, n = format_rows(table); i < n; ++i) {
    QString ext = ui::from_engine(table[i].extension ? table[i].extension : "");
    QString pattern = ext == u"*" || ext.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + ext;
    // Label "gpg(*.gpg)" with extension "gpg" becomes "gpg(*.gpg) (*.gpg)"; Qt reads the last
    // parentheses.
    filters << format_label(table[i]) + QStringLiteral(" (") + pattern + u')';
  }
  return filters;
}

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT build_filter(const format_entry *table, char **out) {
  // Cleared before the checks, so a caller finds null after either failure.
  if (out) *out = nullptr;
  if (!table || !out) return ZK_TRACE(ZK_E_INVALIDARG);
  std::string text;
  for (const format_entry *row = table; row->type != FMT_END; ++row) {
    const char *label = row->display_label ? row->display_label : row->label;
    text += label ? label : "";
    text += "\n*.";
    text += row->extension ? row->extension : "";
    text += "\n";
  }
  // The pairs end with an empty text: two NUL bytes in all.
  auto *block = static_cast<char *>(util_malloc(text.size() + 2));
  if (!block) return ZK_TRACE(ZK_E_OUTOFMEMORY);
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  block[text.size() + 1] = '\0';
  // Newlines stood in for the separators until here, so a newline inside a label or extension
  // would split it in two.
  for (size_t i = 0; i < text.size(); ++i)
    if (block[i] == '\n') block[i] = '\0';
  *out = block;
  return 0;
}

}  // extern "C"
