/*
 * Builds the menu bar from a table and sends the chosen items to one callback by id. An id of 0
 * makes a separator, and the actions are appended to the caller's list with their ids.
 */
#include "appui/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace corvella {

void add_menus(QMenuBar *bar, std::initializer_list<MenuPopup> popups, const std::function<void(int)> &command,
               std::vector<std::pair<int, QAction *>> &actions) {
  int index = 0;
  for (const MenuPopup &popup : popups) {
    QMenu *menu = bar->addMenu(QString::fromUtf8(popup.title));
    menu->setObjectName(QStringLiteral("popup%1").arg(index++));
    menu->setToolTipsVisible(true);  // a greyed item's tool tip says why it is grey
    for (const MenuItem &item : popup.items) {
      if (!item.id) {
        menu->addSeparator();
        continue;
      }
      QAction *action = menu->addAction(QString::fromUtf8(item.text));
      action->setObjectName(QStringLiteral("menu%1").arg(item.id));
      const int id = item.id;
      // Copies command and id, because the lambda outlives this call and its arguments; the
      // connection ends with bar.
      QObject::connect(action, &QAction::triggered, bar, [command, id] { command(id); });
      actions.emplace_back(id, action);
    }
  }
}

}  // namespace corvella
