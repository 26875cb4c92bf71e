#include "dialogfont/dialog_size.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace zk::ui {
namespace {

// What a title bar takes besides its title: the icon and three buttons of
// the common window managers and of the toolkit's own bar, on both sides
// of a title in the middle, with some margin.
constexpr int kTitleBarRoom = 160;

// Keeps a dialog's fixed size fitted to its contents when they change
// (Qt asks the dialog to lay itself out again).
class SizeKeeper : public QObject {
 public:
  SizeKeeper(QWidget *dialog, QSize size) : QObject(dialog), size_(size) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
        event->type() == QEvent::WindowTitleChange) {
      auto *dialog = static_cast<QWidget *>(watched);
      const QSize fitted = size_for_contents(dialog, size_);
      if (fitted != dialog->size() || dialog->minimumSize() != fitted) dialog->setFixedSize(fitted);
    }
    return false;
  }

 private:
  QSize size_;
};

// Raises a window's minimum width to its title's whenever the title
// changes or the window is shown.
class TitleKeeper : public QObject {
 public:
  explicit TitleKeeper(QWidget *window) : QObject(window) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show)
      fit(static_cast<QWidget *>(watched));
    return false;
  }

  static void fit(QWidget *window) {
    const int width = title_width(window->windowTitle());
    if (window->minimumWidth() >= width) return;
    if (window->maximumWidth() < width) window->setMaximumWidth(width);
    window->setMinimumWidth(width);
  }
};

}  // namespace

int title_width(const QString &title) {
  if (title.isEmpty()) return 0;
  // The larger of the title-bar font and the application font: a bar drawn
  // by the toolkit may use either.
  const int in_bar = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
  const int in_font = QFontMetrics(QApplication::font()).horizontalAdvance(title);
  return std::max(in_bar, in_font) + kTitleBarRoom;
}

QSize size_for_contents(const QWidget *dialog, QSize size) {
  size.setWidth(std::max(size.width(), title_width(dialog->windowTitle())));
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

void keep_title_whole(QWidget *window) {
  TitleKeeper::fit(window);
  window->installEventFilter(new TitleKeeper(window));
}

}  // namespace zk::ui
