// The walk of a window's accessibility tree, as a screen reader sees it.
#ifndef ZK_TESTS_SUPPORT_ACCESSIBLE_H
#define ZK_TESTS_SUPPORT_ACCESSIBLE_H

#include <string>
#include <vector>

class QWidget;

namespace zk::test {

struct AccessibleControl {
  std::string object_name;  // of the widget or object behind it
  std::string role;         // QAccessible::Role as a number
  std::string name;         // QAccessible::Name
  std::string description;  // QAccessible::Description
  int column = -1;          // a cell's column in its list, table or tree; -1 for no cell
};

// Every visible control under window (itself included) that can take the
// focus, in the order of the tree.
std::vector<AccessibleControl> focusable_controls(QWidget *window);

}  // namespace zk::test

#endif
