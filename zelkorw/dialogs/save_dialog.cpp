// The save dialog of the output formats and its C entry
// zelkorw_save_file_dialog.
#include "dialogs/save_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <cstring>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "dialogfont/file_dialog_keys.h"
#include "platform/platform.h"
#include "dialogs/dialog_support.h"
#include "dialogs/file_names.h"
#include "dialogs/formats.h"
#include "dialogs/strings.h"
#include "zelkorw/platform.h"
#include "progress/progress_ui.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::dialogs {

SaveDialog::SaveDialog(const Request &request, QWidget *owner) : QFileDialog(owner), request_(request) {
  setObjectName(QStringLiteral("saveFileDialog"));
  // The widget dialog on every desktop: the type list is ours to follow.
  setOption(QFileDialog::DontUseNativeDialog, true);
  // The overwrite question goes through the engine's message box.
  setOption(QFileDialog::DontConfirmOverwrite, true);
  // The labels carry their own patterns.
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setWindowTitle(request_.title);
  ui::keep_title_whole(this);
  setFont(ui::dialog_font());
  QStringList filters = format_name_filters(request_.table);
  if (!filters.isEmpty()) setNameFilters(filters);
  setDirectory(request_.folder);
  types_ = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
  name_ = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  if (types_) {
    types_->setCurrentIndex(0);
    types_->installEventFilter(this);
    if (QAbstractItemView *view = types_->view()) {
      view->installEventFilter(this);
      view->viewport()->installEventFilter(this);
    }
  }
  suffix_ = request_.default_ext;
  setDefaultSuffix(suffix_);
  if (name_) name_->setText(request_.name);
  // Qt emits filterSelected only when the user changes the type, after it
  // rewrote the typed name's extension to the new type's.
  connect(this, &QFileDialog::filterSelected, this, &SaveDialog::type_chosen);
  ui::follow_layout_with_tab(this);
}

SaveDialog::~SaveDialog() = default;

int SaveDialog::current_row() const {
  int rows = format_rows(request_.table);
  if (rows == 0) return -1;
  int index = types_ ? types_->currentIndex() : 0;
  return index < 0 || index >= rows ? 0 : index;
}

bool SaveDialog::eventFilter(QObject *watched, QEvent *event) {
  // The user starts working the type list: the name is the one typed.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::Show:
      // Qt rewrites the name only inside the activation that follows.
      if (name_) {
        typed_ = name_->text();
        have_typed_ = true;
      }
      break;
    default:
      break;
  }
  return QFileDialog::eventFilter(watched, event);
}

void SaveDialog::type_chosen() {
  int row = current_row();
  // The chosen row by its index: two rows may share one label.
  suffix_ = row >= 0 ? format_suffix(request_.table[row]) : QString();
  setDefaultSuffix(suffix_);
  if (name_ && have_typed_ && name_->text() != typed_) name_->setText(typed_);
  have_typed_ = false;
}

void SaveDialog::accept() {
  QString name = name_ ? name_->text() : QString();
  if (name.trimmed().isEmpty()) return;
  const QDir folder = directory();
  // A whole path typed for an existing item: Qt shows only its name.
  if (QString named = named_path(*this, name); named != folder.absoluteFilePath(name)) name = named;
  if (QFileInfo(folder.absoluteFilePath(name)).isDir()) {
    QFileDialog::accept();  // into the folder
    return;
  }
  // Qt adds the default extension only to a name without any dot.
  if (!suffix_.isEmpty() && !name.endsWith(u'.' + suffix_, Qt::CaseInsensitive)) name += u'.' + suffix_;
  const QString full = QDir::cleanPath(folder.absoluteFilePath(name));
  const QFileInfo target(full);
  if (target.isDir()) {
    if (name_) name_->setText(name);
    QFileDialog::accept();
    return;
  }
  const char *caption = "Error";
  std::string caption_text = ui::to_engine(windowTitle());
  if (!caption_text.empty()) caption = caption_text.c_str();
  std::string path;
  if (!to_engine_path(full, path)) {
    message_box(strings::text(strings::kFileNameNotValid), caption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  // Refused whole, never cut: a cut path names another file.
  if (path.size() >= static_cast<size_t>(request_.size)) {
    message_box(strings::text(strings::kFileNameTooLong), caption, ZK_MB_OK | ZK_MB_ICONWARNING);
    return;
  }
  if (target.exists() || target.isSymLink()) {
    // The file as the user named it: the name typed (a whole path when one
    // was typed) with the extension the dialog added.
    std::string text = strings::text(strings::kReplaceFile);
    std::string file = ui::to_engine(name);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file);
    if (message_box(text, caption, ZK_MB_YESNO | ZK_MB_ICONQUESTION) != ZK_IDYES) return;
  }
  path_ = path;
  row_ = current_row();
  if (name_) name_->setText(name);
  // Checked above: ends the dialog without Qt's own checks and boxes.
  QDialog::accept();
}

HRESULT run_save_dialog(const SaveDialog::Request &request, QWidget *owner, std::string &path, int &row) {
  path.clear();
  row = -1;
  SaveDialog dialog(request, owner);
  if (dialog.exec() != QDialog::Accepted || dialog.path().empty()) return ZK_E_CANCELLED;
  path = dialog.path();
  row = dialog.row();
  return 0;
}

}  // namespace zk::dialogs

extern "C" {

ZK_API HRESULT zelkorw_save_file_dialog(void *owner, const char *title, const format_entry *table,
                                        const char *folder, const char *proposed, const char *default_ext,
                                        char *path, int32_t size, int32_t *row) {
  if (row) *row = -1;
  if (!table || !path || size < 1) return ZK_TRACE(ZK_E_INVALIDARG);
  path[0] = '\0';
  if (!zk::dialogs::can_show()) return ZK_TRACE(-1);
  using zk::dialogs::SaveDialog;
  SaveDialog::Request request;
  request.table = table;
  request.title = title ? zk::ui::from_engine(title) : zk::ui::from_engine(zk::strings::text(zk::strings::kSaveAs));
  request.folder = folder && *folder ? zk::ui::from_engine(folder) : QDir::currentPath();
  request.name = proposed ? zk::dialogs::safe_file_name(zk::ui::from_engine(proposed)) : QString();
  if (default_ext)
    request.default_ext = zk::ui::from_engine(default_ext);
  else if (table[0].type != FMT_END)
    request.default_ext = zk::dialogs::format_suffix(table[0]);
  request.size = size;
  std::string chosen;
  int chosen_row = -1;
  if (HRESULT hr = zk::dialogs::run_save_dialog(request, static_cast<QWidget *>(owner), chosen, chosen_row); hr != 0)
    return hr;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  if (row) *row = chosen_row;
  return 0;
}

}  // extern "C"
