// A window worked with the keyboard alone, as a user without a mouse does:
// the controls Tab can reach, the order the layout shows them in (reading
// order: lines from top to bottom, each from left to right), the walk of
// the focus chain with Tab and Shift+Tab, the default button and the
// labels with their buddies.
//
//   std::vector<QWidget *> walk = zk::test::tab_walk(window);
//   EXPECT_EQ(zk::test::names(zk::test::as_cycle(walk)),
//             zk::test::names(zk::test::as_cycle(zk::test::reading_order(window))));
#ifndef ZK_TESTS_SUPPORT_KEYBOARD_H
#define ZK_TESTS_SUPPORT_KEYBOARD_H

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace zk::test {

// Every control of window that Tab can stop at now: shown, enabled, taking
// the focus by Tab, not handing it on to a proxy; of a group of radio
// buttons only the checked one (the arrow keys move within the group).
std::vector<QWidget *> tab_stops(QWidget *window);
// The same controls in reading order of their places in the window: a
// control whose middle lies beside the first control of a line joins that
// line; lines from top to bottom, a line from left to right.
std::vector<QWidget *> reading_order(QWidget *window);
// The controls the focus lands on when Tab (or Shift+Tab when back) is
// pressed again and again, starting with the control that has the focus
// (the window is activated first; one Tab gives the focus when none has
// it).  Ends when the focus comes back to the first control, stays where
// it is (a trap: the last entry is repeated), or after limit presses.
std::vector<QWidget *> tab_walk(QWidget *window, bool back = false, int limit = 64);
// The cycle of controls rotated to start with the one that comes first in
// reading order among them (so two walks that differ only in their start
// compare equal); a walk's closing return to its start is dropped.
std::vector<QWidget *> as_cycle(const std::vector<QWidget *> &controls, QWidget *window);
// "name name ..." of the controls (class name for one without a name).
std::string names(const std::vector<QWidget *> &controls);
// The push buttons of window marked as its default.
std::vector<QPushButton *> default_buttons(QWidget *window);
// The labels of window that name a field: shown labels with text, beside
// or above an input control (line edit, combo or spin box, list, text
// edit) of the same layout, with that control's object name ("" when
// the label has no buddy).
struct LabelBuddy {
  QLabel *label;
  std::string buddy;     // object name of the label's buddy
  std::string expected;  // object name of the input control next to the label in the layout
};
std::vector<LabelBuddy> field_labels(QWidget *window);

}  // namespace zk::test

#endif
