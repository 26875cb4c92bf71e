// The programs' menu bars, built from a table of popups.
#ifndef CORVELLA_MENUS_H
#define CORVELLA_MENUS_H

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QAction;
class QMenuBar;

namespace corvella {

struct MenuItem {
  int id;            // 0: a separator
  const char *text;  // UTF-8
};

struct MenuPopup {
  const char *title;  // UTF-8
  std::vector<MenuItem> items;
};

// Adds the popups to bar in order: popup N is named "popupN", each item's
// action "menu<id>"; choosing an item calls command with its id.  The
// actions are appended to actions with their ids.
void add_menus(QMenuBar *bar, std::initializer_list<MenuPopup> popups, const std::function<void(int)> &command,
               std::vector<std::pair<int, QAction *>> &actions);

}  // namespace corvella

#endif  // CORVELLA_MENUS_H
