#include "dialogfont/dialog_size.h"

#include <QEvent>
#include <QLayout>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace zk::ui {
namespace {

// Keeps a dialog's fixed size fitted to its contents when they change
// (Qt asks the dialog to lay itself out again).
class SizeKeeper : public QObject {
 public:
  SizeKeeper(QWidget *dialog, QSize size) : QObject(dialog), size_(size) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
      auto *dialog = static_cast<QWidget *>(watched);
      const QSize fitted = size_for_contents(dialog, size_);
      if (fitted != dialog->size() || dialog->minimumSize() != fitted) dialog->setFixedSize(fitted);
    }
    return false;
  }

 private:
  QSize size_;
};

}  // namespace

QSize size_for_contents(const QWidget *dialog, QSize size) {
  QLayout *layout = dialog->layout();
  if (!layout) return size;
  const QSize least = layout->totalMinimumSize();
  const int width = std::max(size.width(), least.width());
  int height = std::max(size.height(), least.height());
  if (layout->hasHeightForWidth()) height = std::max(height, layout->totalHeightForWidth(width));
  return {width, height};
}

void fix_size(QWidget *dialog, QSize size) {
  dialog->setFixedSize(size_for_contents(dialog, size));
  auto *keeper = new SizeKeeper(dialog, size);
  dialog->installEventFilter(keeper);
}

}  // namespace zk::ui
