// The zone's accessible interface: the role of a button (a picture that
// takes the focus and does something when pressed) and the press action.
#include "appui/zone_accessible.h"

#include <QAccessibleWidget>
#include <mutex>

#include "appui/zone.h"

namespace corvella {

namespace {

class ZoneAccessible : public QAccessibleWidget {
 public:
  explicit ZoneAccessible(Zone *zone) : QAccessibleWidget(zone, QAccessible::Button) {}

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString &action) override {
    if (action == pressAction()) {
      if (widget()->isEnabled()) static_cast<Zone *>(widget())->activate();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface *zone_factory(const QString &class_name, QObject *object) {
  if (class_name == QLatin1String(Zone::staticMetaObject.className()) && object)
    if (auto *zone = qobject_cast<Zone *>(object)) return new ZoneAccessible(zone);
  return nullptr;
}

}  // namespace

void install_zone_accessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(&zone_factory); });
}

}  // namespace corvella
