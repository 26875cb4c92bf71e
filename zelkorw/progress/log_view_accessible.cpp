// The accessible interface of the log view: role, state and the text
// interface over the view's one text buffer (offsets are its UTF-16
// positions, lines end at "\n").
#include "progress/log_view_accessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>
#include <mutex>

#include "progress/log_view.h"

namespace zk {

namespace {

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogViewAccessible(LogView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  LogView *view() const { return static_cast<LogView *>(widget()); }

  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    // The value of a text field is its text (read in pieces through the
    // text interface); name and description are the widget's.
    if (t == QAccessible::Value) return QString();
    return QAccessibleWidget::text(t);
  }

  // ---- QAccessibleTextInterface ----
  void selection(int index, int *start, int *end) const override {
    *start = *end = 0;
    const int first = view()->selectionFirst(), last = view()->selectionLast();
    if (index != 0 || first < 0) return;
    *start = static_cast<int>(view()->lineStart(first));
    *end = static_cast<int>(line_end(last));
  }
  int selectionCount() const override { return view()->selectionFirst() < 0 ? 0 : 1; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) view()->selectLines(-1, -1);
  }
  // The view selects whole lines: those the range touches.
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    const int from = view()->lineOfOffset(clamped(std::min(start, end)));
    const int to = view()->lineOfOffset(clamped(std::max(start, end) - (end > start ? 1 : 0)));
    view()->selectLines(from, to);
  }
  // No caret: the reading position is the end, where new lines arrive.
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const int from = clamped(start), to = clamped(end);
    if (to <= from) return QString();
    return view()->toPlainText().mid(from, to - from);
  }
  int characterCount() const override { return static_cast<int>(view()->toPlainText().size()); }
  QRect characterRect(int offset) const override {
    const QRect r = view()->characterRect(clamped(offset));
    if (r.isEmpty()) return QRect();
    return QRect(view()->mapToGlobal(r.topLeft()), r.size());
  }
  int offsetAtPoint(const QPoint &point) const override {
    return static_cast<int>(view()->offsetAt(view()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int start, int) override {
    view()->verticalScrollBar()->setValue(view()->lineOfOffset(clamped(start)));
  }
  QString attributes(int offset, int *start, int *end) const override {
    *start = *end = clamped(offset);
    return QString();
  }
  // Lines are read as the view holds them (a line without its "\n").
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override {
    if (type != QAccessible::LineBoundary) return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
    const int line = view()->lineOfOffset(clamped(offset));
    *start = static_cast<int>(view()->lineStart(line));
    *end = static_cast<int>(line_end(line));
    return text(*start, *end);
  }

 private:
  int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
  qsizetype line_end(int line) const {
    return line + 1 < view()->lineCount() ? view()->lineStart(line + 1) - 1 : view()->toPlainText().size();
  }
};

QAccessibleInterface *log_view_factory(const QString &class_name, QObject *object) {
  if (class_name == QLatin1String(LogView::staticMetaObject.className()) && object)
    if (auto *view = qobject_cast<LogView *>(object)) return new LogViewAccessible(view);
  return nullptr;
}

}  // namespace

void install_log_view_accessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(&log_view_factory); });
}

}  // namespace zk
