// The companion's window: the menu bar over the encrypt zone alone, the
// engine handle it owns, and the commands of the menu and the zone.  It
// has no decrypt zone and no verbs.
#ifndef TINDREL_MAIN_WINDOW_H
#define TINDREL_MAIN_WINDOW_H

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Tindrel/settings.h"
#include "zelkorw.h"

class QAction;
class QMimeData;

namespace corvella {
class Zone;
class HelpWindow;
}  // namespace corvella

namespace tindrel {

// Menu 107's command ids.
enum MenuId {
  kMenuEncrypt = 40001,
  kMenuExit = 40003,
  kMenuKeys = 40005,
  kMenuHelp = 40008,
  kMenuAbout = 40009,
  kMenuFyeo = 40016,
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window: engine initialisation (gpg, tar and nkf), the zone,
  // its picture and the size.  A failure is traced and returned, and no
  // window.
  static HRESULT create(const Settings &settings, std::unique_ptr<MainWindow> &out);
  ~MainWindow() override;

  zelkorw_handle *engine() const { return engine_; }
  corvella::Zone *encrypt_zone() const { return encrypt_zone_; }
  QAction *action(int id) const;
  // True while a command runs (another one is ignored meanwhile).
  bool busy() const { return busy_; }

  // A menu command by its id (ids without a command are ignored).
  void command(int id);
  // Files dropped on the encrypt zone, with the zone's drop object.
  void drop_on_encrypt(const zelkorw_drop *drop);
  // The help window when it was opened.
  corvella::HelpWindow *help_window() const;

 private:
  explicit MainWindow(const Settings &settings);
  HRESULT set_up();
  HRESULT initialize_engine();
  HRESULT set_up_zone();
  void build_menu();
  void zone_dropped(const QMimeData *mime);

  // The commands.
  void encrypt_by_dialog();
  void fyeo();
  void key_information();
  void help();
  HRESULT about();
  void encrypt_list(const target_filelist *list);

  // Marks a command running for its lifetime.
  class Busy {
   public:
    explicit Busy(bool &flag) : flag_(flag) { flag_ = true; }
    ~Busy() { flag_ = false; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

   private:
    bool &flag_;
  };

  Settings settings_;
  zelkorw_handle *engine_ = nullptr;
  corvella::Zone *encrypt_zone_ = nullptr;
  std::vector<std::pair<int, QAction *>> actions_;
  QPointer<corvella::HelpWindow> help_;
  bool busy_ = false;
};

}  // namespace tindrel

#endif
