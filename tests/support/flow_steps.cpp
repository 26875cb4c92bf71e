#include "support/flow_steps.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace zk::test {

Step type_passphrase_step(const std::string &pass) {
  return [pass](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog112");
    w.type("edit1004", pass);
    w.press("ok");
  };
}

Step save_as_step(const std::string &path) {
  return [path](ModalWindow &w) {
    EXPECT_EQ(w.name(), "saveFileDialog");
    // The whole path at once, as a paste would: typed key by key, the
    // name of a file already there meets the completer.
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(path));
    edit->setFocus();
    w.key(Qt::Key_Return);
  };
}

Step choose_folder_step(const std::string &folder, bool overwrite) {
  return [=](ModalWindow &w) {
    EXPECT_EQ(w.name(), "browseFolderDialog");
    w.check("overwriteCheck", overwrite);
    // The whole path at once, as a paste would, past the completer.
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(folder));
    edit->setFocus();
    w.key(Qt::Key_Return);
  };
}

Step encrypt_to_key_step(const std::string &fpr) {
  return [fpr](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog134") << w.describe();
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_TRUE(list);
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string bare;
      for (char c : list->topLevelItem(i)->text(1).toStdString().substr(2))
        if (c != ' ') bare += c;
      if (bare == fpr) list->topLevelItem(i)->setSelected(true);
    }
    w.press("ok");
  };
}

Step escape_step() {
  return [](ModalWindow &w) { w.key(Qt::Key_Escape); };
}

Step viewer_step(const std::string &shown) {
  return [shown](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog124");
    EXPECT_NE(w.text("edit1000").find(shown), std::string::npos) << w.describe();
    w.key(Qt::Key_Escape);
  };
}

}  // namespace zk::test
