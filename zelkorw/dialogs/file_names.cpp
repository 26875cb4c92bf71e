// The strict path conversion and the safe proposed file name.
#include "dialogs/file_names.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "progress/progress_ui.h"

namespace zk::dialogs {

bool to_engine_path(const QString &path, std::string &out) {
  out = ui::to_engine(path);
  // The conversion replaces what the code page lacks: only a path that
  // comes back unchanged names the same file.
  if (ui::from_engine(out) == path) return true;
  out.clear();
  return false;
}

QString safe_file_name(const QString &proposed) {
  QString name;
  for (QChar c : proposed.mid(proposed.lastIndexOf(u'/') + 1)) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
      continue;
    name += c;
  }
  if (name == u"." || name == u"..") name.clear();
  return name;
}

QString named_path(const QFileDialog &dialog, const QString &name) {
  const QString shown = dialog.directory().absoluteFilePath(name);
  if (QFileInfo::exists(shown) || QFileInfo(shown).isSymLink()) return shown;
  const QStringList selected = dialog.selectedFiles();
  if (selected.size() == 1) {
    const QFileInfo item(selected[0]);
    if (item.exists() && item.fileName() == name) return item.absoluteFilePath();
  }
  return shown;
}

}  // namespace zk::dialogs
