// The key dialogs' file dialogs: the type list by row index, the default
// extension appended on OK, the proposed name cut to one safe component,
// over-long paths refused and the overwrite question through the
// engine's message box.
#include "zelkorw/dialogs/key_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <cstring>

#include "platform/platform.h"
#include "zelkorw/dialogs/dialog_support.h"
#include "zelkorw/dialogs/strings.h"
#include "zelkorw/platform.h"
#include "zelkorw/progress/progress_ui.h"

namespace zk::dialogs {
namespace {

// The type list text of a row: its label, with the pattern Qt reads from
// the last parentheses added when the label does not end with it.
QString filter_text(const KeyFileType &type) {
  const QString pattern = QStringLiteral("(*.") + type.extension + QLatin1Char(')');
  if (type.label.endsWith(pattern)) return type.label;
  return type.label + QLatin1Char(' ') + pattern;
}

}  // namespace

std::vector<KeyFileType> types_of(const format_entry *table) {
  std::vector<KeyFileType> types;
  for (const format_entry *row = table; row && row->type != FMT_END; ++row) {
    const char *label = row->display_label ? row->display_label : row->label;
    types.push_back({ui::from_engine(label ? label : ""), ui::from_engine(row->extension ? row->extension : "")});
  }
  return types;
}

QString safe_name_component(const QString &name) {
  QString last = name.section(QLatin1Char('/'), -1);
  QString out;
  out.reserve(last.size());
  for (QChar c : last) {
    if (c.category() == QChar::Other_Control) continue;
    out += c;
  }
  if (out == QLatin1String(".") || out == QLatin1String("..")) return {};
  return out;
}

KeyFileDialog::KeyFileDialog(QWidget *owner, Mode mode, std::vector<KeyFileType> types, const QString &folder,
                             const QString &proposed)
    : QFileDialog(owner), mode_(mode), types_(std::move(types)) {
  setObjectName(mode == Mode::open ? QStringLiteral("dialogKeyImport") : QStringLiteral("dialogKeyExport"));
  setOption(QFileDialog::DontUseNativeDialog);
  // The overwrite question is asked by accept(), after the extension is
  // added, through the engine's message box.
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(mode == Mode::open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(mode == Mode::open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  setFont(ui::dialog_font());
  QStringList filters;
  for (const KeyFileType &t : types_) filters << filter_text(t);
  if (!filters.isEmpty()) setNameFilters(filters);
  // The extension is added by accept(); Qt's own default suffix stays
  // off, and a type change leaves the typed name as it is.
  setDefaultSuffix(QString());
  if (!folder.isEmpty()) setDirectory(folder);
  selectFile(safe_name_component(proposed));
}

int KeyFileDialog::current_row() const {
  // By index in the type list, never by label: two rows may share one.
  auto *combo = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
  int row = combo ? combo->currentIndex() : 0;
  return row >= 0 && row < static_cast<int>(types_.size()) ? row : 0;
}

void KeyFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.size() != 1 || files[0].isEmpty() || QFileInfo(files[0]).isDir()) {
    // A folder typed into the name field: the dialog goes there.
    QFileDialog::accept();
    return;
  }
  QString file = files[0];
  const int row = current_row();
  if (mode_ == Mode::save && !types_.empty() && !types_[row].extension.isEmpty()) {
    const QString suffix = QLatin1Char('.') + types_[row].extension;
    if (!file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
  }
  if (mode_ == Mode::open && !QFileInfo(file).isFile()) {
    QFileDialog::accept();  // Qt tells the user the file is missing
    return;
  }
  std::string path = ui::to_engine(file);
  if (path.size() >= MAX_PATH || ui::from_engine(path) != file) {
    // Refused, never cut.
    message_box(strings::text(strings::kInputTooLong), "Error", ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  if (mode_ == Mode::save && QFileInfo::exists(file)) {
    std::string question = path + "\n" + strings::text(strings::kOverwriteFiles) + " ?";
    if (message_box(question, "Confirmation", ZK_MB_YESNO | ZK_MB_ICONQUESTION) != ZK_IDYES) return;
  }
  path_ = std::move(path);
  row_ = row;
  QDialog::accept();
}

HRESULT run_key_file_dialog(KeyFileDialog &dialog) {
  return dialog.exec() == QDialog::Accepted ? 0 : ZK_E_CANCELLED;
}

}  // namespace zk::dialogs
