/*
 * Builds a modal step that points a QFileDialog at a folder, selects the wanted entries through
 * its list's selection model and presses its button.
 */
#include "support/folder_choice.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>

namespace zk::test {

Step choose_folder(const std::string &dialog_name, const std::string &folder,
                   const std::vector<std::string> &selected) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), dialog_name) << w.describe();
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(folder));
    auto *model = dialog->findChild<QFileSystemModel *>();
    auto *view = w.find<QAbstractItemView>("listView");
    ASSERT_TRUE(model && view && view->selectionModel());
    view->selectionModel()->clearSelection();
    for (const std::string &name : selected) {
      const QString path = QString::fromStdString(folder + "/" + name);
      // QFileSystemModel loads folders in the background, so an entry just asked for may have no
      // valid index yet. A name that never turns up ends the step here, with the button not
      // pressed.
      ASSERT_TRUE(w.wait_for([&] { return model->index(path).isValid(); }, std::chrono::seconds(10)));
      view->selectionModel()->select(model->index(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    w.press("chooseFolder");
  };
}

}  // namespace zk::test
