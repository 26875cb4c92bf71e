/*
 * Flattens a window's accessibility tree into a list, parents before their children, keeping the
 * nodes that are visible and can take the focus.
 */
#include "support/accessible.h"

#include <QAccessible>
#include <QAccessibleTableCellInterface>
#include <QWidget>

namespace zk::test {
namespace {

void walk(QAccessibleInterface *node, int depth, std::vector<AccessibleControl> &out) {
  // The depth limit ends the walk even if a tree links back to itself.
  if (!node || !node->isValid() || depth > 64) return;
  const QAccessible::State state = node->state();
  // This test decides about the node alone: the children of one left out are still walked below.
  if (state.focusable && !state.invisible) {
    AccessibleControl c;
    c.object_name = node->object() ? node->object()->objectName().toStdString() : std::string();
    c.role = std::to_string(static_cast<int>(node->role()));
    c.name = node->text(QAccessible::Name).toStdString();
    c.description = node->text(QAccessible::Description).toStdString();
    if (QAccessibleTableCellInterface *cell = node->tableCellInterface()) c.column = cell->columnIndex();
    out.push_back(std::move(c));
  }
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1, out);
}

}  // namespace

std::vector<AccessibleControl> focusable_controls(QWidget *window) {
  std::vector<AccessibleControl> out;
  walk(QAccessible::queryAccessibleInterface(window), 0, out);
  return out;
}

}  // namespace zk::test
