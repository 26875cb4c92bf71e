/*
 * Inspects and drives a window's keyboard focus from its live widgets, keeping no state between
 * calls. Candidate stops are collected, then put into lines by geometry; separately, real key
 * events walk the focus chain. Rotating a walk against the reading order makes the two comparable,
 * and joining object names makes a mismatch readable. Labels are matched to their fields through
 * the layout, not through geometry.
 */
#include "support/keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace zk::test {
namespace {

// Window coordinates, so that controls in different containers can be compared.
QRect place(QWidget *widget, QWidget *window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

bool takes_tab(QWidget *widget, QWidget *window) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
         widget->isVisibleTo(window) && widget->isEnabled();
}

// The application's focus may be in another window; isAncestorOf stops at window borders, so a
// child dialog's control counts as no focus here.
QWidget *focused_in(QWidget *window) {
  QWidget *focus = QApplication::focusWidget();
  return focus && (focus == window || window->isAncestorOf(focus)) ? focus : nullptr;
}

bool is_input(const QWidget *widget) {
  return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
         qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
         qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
}

// The first widget of a layout item, in the item's own order.
QWidget *first_widget(QLayoutItem *item) {
  if (!item) return nullptr;
  if (QWidget *widget = item->widget()) return widget;
  if (QLayout *layout = item->layout()) {
    for (int i = 0; i < layout->count(); ++i)
      if (QWidget *widget = first_widget(layout->itemAt(i))) return widget;
  }
  return nullptr;
}

// The layout that holds widget as one of its own items, searched from layout down.
QLayout *holder_of(QLayout *layout, QWidget *widget, int &index) {
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem *item = layout->itemAt(i);
    if (item->widget() == widget) {
      index = i;
      return layout;
    }
    // A widget or spacer item has no layout, and the null check above ends that branch. index
    // refers to the innermost layout, the one returned.
    if (QLayout *found = holder_of(item->layout(), widget, index)) return found;
  }
  return nullptr;
}

// The input control a label stands before: beside it, else below it in a
// grid; the next item in a box layout.
QWidget *field_after(QLabel *label) {
  QWidget *parent = label->parentWidget();
  int index = -1;
  QLayout *layout = parent ? holder_of(parent->layout(), label, index) : nullptr;
  if (!layout) return nullptr;
  if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
    int row, column, rows, columns;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    // Adding the span steps past the whole label: one at column 0 spanning 2 columns looks in
    // column 2. A cell outside the grid gives null, which first_widget accepts.
    QWidget *beside = first_widget(grid->itemAtPosition(row, column + columns));
    if (beside && is_input(beside)) return beside;
    QWidget *below = first_widget(grid->itemAtPosition(row + rows, column));
    return below && is_input(below) ? below : nullptr;
  }
  QWidget *next = first_widget(layout->itemAt(index + 1));
  return next && is_input(next) ? next : nullptr;
}

}  // namespace

// An unchecked radio button of a group whose checked one stands for it
// (the arrow keys move within the group).
bool stood_for(QWidget *widget) {
  auto *radio = qobject_cast<QRadioButton *>(widget);
  // Members of a QButtonGroup are not judged here and remain stops of their own.
  if (!radio || !radio->autoExclusive() || radio->isChecked() || radio->group()) return false;
  // Qt's auto-exclusive buttons exclude each other only under the same parent, hence direct
  // children. With none checked, each one stays a stop.
  for (QRadioButton *other : radio->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
    if (other != radio && other->autoExclusive() && other->isChecked()) return true;
  return false;
}

std::vector<QWidget *> tab_stops(QWidget *window) {
  std::vector<QWidget *> out;
  for (QWidget *widget : window->findChildren<QWidget *>())
    if (takes_tab(widget, window) && !stood_for(widget)) out.push_back(widget);
  return out;
}

std::vector<QWidget *> reading_order(QWidget *window) {
  std::vector<QWidget *> controls = tab_stops(window);
  // This first sort only brings controls into order by top edge, so that lines can be cut in one
  // pass; left to right is settled per line below.
  std::stable_sort(controls.begin(), controls.end(), [window](QWidget *a, QWidget *b) {
    QRect ra = place(a, window), rb = place(b, window);
    return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
  });
  std::vector<std::vector<QWidget *>> lines;
  QRect line_first;
  for (QWidget *widget : controls) {
    const QRect r = place(widget, window);
    const int middle = r.center().y();
    // The line's extent stays that of its first control, so it cannot creep downwards. With a
    // first control at top 10, height 20 (bottom 29), one at top 14, height 24 has its middle at
    // 25 and joins; a middle at 35 opens a new line.
    if (lines.empty() || middle < line_first.top() || middle > line_first.bottom()) {
      lines.emplace_back();
      line_first = r;
    }
    lines.back().push_back(widget);
  }
  std::vector<QWidget *> out;
  for (std::vector<QWidget *> &line : lines) {
    std::stable_sort(line.begin(), line.end(), [window](QWidget *a, QWidget *b) {
      QRect ra = place(a, window), rb = place(b, window);
      return ra.left() != rb.left() ? ra.left() < rb.left() : ra.top() < rb.top();
    });
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<QWidget *> tab_walk(QWidget *window, bool back, int limit) {
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window, 2000);
  QApplication::processEvents();
  QWidget *first = focused_in(window);
  if (!first) {
    QTest::keyClick(window, Qt::Key_Tab);
    first = focused_in(window);
  }
  std::vector<QWidget *> out;
  if (!first) return out;
  out.push_back(first);
  for (int i = 0; i < limit; ++i) {
    // Read anew each round, since the key has to go to the control that has the focus now.
    QWidget *from = focused_in(window);
    if (!from) break;
    QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
    QWidget *to = focused_in(window);
    if (!to) break;
    out.push_back(to);
    // Both endings leave a repeated entry: A B C A for a closed cycle, A B B for a trap at B. A
    // loop that never returns to the first control runs until limit.
    if (to == first || to == from) break;
  }
  return out;
}

std::vector<QWidget *> as_cycle(const std::vector<QWidget *> &controls, QWidget *window) {
  std::vector<QWidget *> cycle = controls;
  // Drops only the closing return; a trap further on, such as A B B, keeps its repeat and so still
  // shows in a comparison.
  if (cycle.size() > 1 && cycle.back() == cycle.front()) cycle.pop_back();
  if (cycle.empty()) return cycle;
  const std::vector<QWidget *> order = reading_order(window);
  auto rank = [&order](QWidget *w) {
    auto at = std::find(order.begin(), order.end(), w);
    // A control that is no tab stop ranks behind all that are, so it starts the cycle only when
    // none of them is in it.
    return at == order.end() ? order.size() : static_cast<size_t>(at - order.begin());
  };
  auto start = std::min_element(cycle.begin(), cycle.end(),
                                [&rank](QWidget *a, QWidget *b) { return rank(a) < rank(b); });
  // Rotation keeps the neighbours' order, so a wrong tab order still differs. For reading order A
  // B C, the walk B C A B loses its last B, has ranks 1 2 0 and becomes A B C.
  std::rotate(cycle.begin(), start, cycle.end());
  return cycle;
}

std::string names(const std::vector<QWidget *> &controls) {
  std::string out;
  for (QWidget *widget : controls) {
    if (!out.empty()) out += ' ';
    const QString name = widget->objectName();
    out += name.isEmpty() ? std::string("<") + widget->metaObject()->className() + ">" : name.toStdString();
  }
  return out;
}

std::vector<QPushButton *> default_buttons(QWidget *window) {
  std::vector<QPushButton *> out;
  for (QPushButton *button : window->findChildren<QPushButton *>())
    if (button->isDefault() && button->isVisibleTo(window)) out.push_back(button);
  return out;
}

std::vector<LabelBuddy> field_labels(QWidget *window) {
  std::vector<LabelBuddy> out;
  for (QLabel *label : window->findChildren<QLabel *>()) {
    if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
    QWidget *field = field_after(label);
    // Labels with no input control next to them, such as plain notes, are left out rather than
    // reported.
    if (!field) continue;
    QWidget *buddy = label->buddy();
    out.push_back({label, buddy ? buddy->objectName().toStdString() : std::string(),
                   field->objectName().toStdString()});
  }
  return out;
}

}  // namespace zk::test
