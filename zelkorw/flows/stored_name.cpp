// The safe base name proposed for a decrypted file.
#include "flows/stored_name.h"

#include <QString>

#include "dialogs/file_names.h"
#include "progress/progress_ui.h"

namespace zk::flows {

namespace {

QString input_base_name(const char *input) {
  QString name = dialogs::safe_file_name(ui::from_engine(input ? input : ""));
  if (name.endsWith(QStringLiteral(".gpg"), Qt::CaseInsensitive)) name.chop(4);
  // Cleaned again because the cut can expose an unsafe name: "...gpg" is left as "..".
  return dialogs::safe_file_name(name);
}

}  // namespace

std::string proposed_name(const char *stored, const char *input) {
  QString name = dialogs::safe_file_name(ui::from_engine(stored ? stored : ""));
  // The input's name serves only when cleaning leaves nothing of stored; the ".gpg" cut applies to
  // it alone.
  if (name.isEmpty()) name = input_base_name(input);
  return ui::to_engine(name);
}

}  // namespace zk::flows
