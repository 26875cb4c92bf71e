// The main window: the menu bar over the encrypt zone (left) and the
// decrypt zone (right), the engine handle it owns, and the commands of
// the menu, the zones and the verbs.
#ifndef CORVELLA_MAIN_WINDOW_H
#define CORVELLA_MAIN_WINDOW_H

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corvella/command_queue.h"
#include "zelkorw.h"

class QAction;
class QMimeData;

namespace corvella {

class Zone;
class HelpWindow;

// Menu 107's command ids.
enum MenuId {
  kMenuEncrypt = 40001,
  kMenuDecrypt = 40002,
  kMenuExit = 40003,
  kMenuPublicKeys = 40005,
  kMenuHelp = 40008,
  kMenuAbout = 40009,
  kMenuMyKey = 40014,
  kMenuDecryptOnly = 40015,
  kMenuFyeo = 40016,
  kMenuCompanion = 40017,
  // The tools menu's commands on text, signatures and armour.
  kMenuEncryptClipboard = 40018,
  kMenuDecryptClipboard = 40019,
  kMenuSign = 40020,
  kMenuVerify = 40021,
  kMenuArmor = 40022,
  kMenuDearmor = 40023,
};

// What the window is made from: the program folder (ending with "/") and
// the settings, already expanded, with their defaults applied.  Paths are
// in the engine's code page.
struct WindowSettings {
  std::string program_folder;
  std::string gpg, homedir, tar, sevenzip, nkf;
  std::string bitmap_enc, bitmap_dec;  // empty: the built-in picture
  // Where the companion's own GnuPG home goes (program folder + "Tindrel/conf"
  // unless the program folder is read-only).
  std::string companion_conf;
  // The engine's choices: the kind of a new key pair (ZELKOR_KEYALGO_*,
  // "keyalgorithm=ed25519" in Corvella.ini) and the own key among the
  // recipients of every public-key encryption ("encrypttoself=0" turns it off).
  int key_algorithm = 0;
  int encrypt_to_self = 1;
  std::string key_expiry;  // of new keys, gpg's form ("2y"), "" for never
  // Whether a start without an own key offers to make or import one
  // ("offerkeypair" in Corvella.ini; set to 0 once it was asked), and the
  // settings file that takes that answer ("" writes nothing).
  int offer_key_pair = 0;
  std::string settings_file;
  // Whether the program adds its verbs to Thunar's actions when it finds
  // them missing ("thunarmenu" in Corvella.ini; set to 0 once done).
  int thunar_menu = 0;
  // gpg's compression for encryptions ("compress": ZK_COMPRESS_SAMPLE,
  // the default, or ZK_COMPRESS_ALWAYS / ZK_COMPRESS_NEVER).
  int compress = ZK_COMPRESS_SAMPLE;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window: engine initialisation, zones, pictures, size and
  // the companion check.  A failure is traced and returned, and no window.
  static HRESULT create(const WindowSettings &settings, std::unique_ptr<MainWindow> &out);
  ~MainWindow() override;

  zelkorw_handle *engine() const { return engine_; }
  Zone *encrypt_zone() const { return encrypt_zone_; }
  Zone *decrypt_zone() const { return decrypt_zone_; }
  QAction *action(int id) const;
  CommandQueue &queue() { return *queue_; }

  // A menu command by its id (ids without a command are ignored).
  void command(int id);
  // The drops, with the drop object of the zone.
  void drop_on_encrypt(const zelkorw_drop *drop);
  void drop_on_decrypt(const zelkorw_drop *drop);
  // Verbs of the program's own command line (own) or handed over.
  void post_verbs(std::vector<std::string> args, std::string workdir, bool own);
  // On a start without an own key (and with offer_key_pair): says what
  // the program does without one and offers to create or import a key
  // pair; asked once, the settings file then says so.
  void offer_key_pair();
  // When the own key expires within 30 days or has expired: says so at
  // most once a day (the day kept as expiryreminded in the settings file)
  // and offers the own-key dialog, where the expiry is extended.
  void remind_expiry();
  // Adds the verbs to Thunar's context menu once (thunar_menu).
  void offer_thunar_menu();
  // The help window when it was opened.
  HelpWindow *help_window() const;

 signals:
  // The program's own verbs are done: the program ends.
  void quit_requested();

 private:
  explicit MainWindow(const WindowSettings &settings);
  HRESULT set_up();
  HRESULT initialize_engine();
  HRESULT set_up_zones();
  void build_menu();
  // Whether the companion can be exported; why not in why (shown as the
  // greyed item's tool tip).
  bool companion_available(std::string &why) const;
  void zone_dropped(Zone *zone, const QMimeData *mime);

  // The commands.
  void encrypt_by_dialog();
  void decrypt_by_dialog(bool only);
  void fyeo();
  void public_keys();
  void my_key();
  void help();
  HRESULT about();
  bool unlock_own_key();
  bool create_key_pair();
  void own_key_arrived();
  // The tools menu's commands on text, signatures and armour (tools.cpp).
  void encrypt_clipboard();
  void decrypt_clipboard();
  // Signed text on the clipboard verified as decrypt_file verifies signed
  // files; false when the clipboard holds none.
  bool verify_clipboard();
  void sign_by_dialog();
  void verify_by_dialog();
  void armor_by_dialog(bool enarmor);
  void sign_file(const std::string &file);
  void verify_file(const std::string &file);
  // The file chosen in the open dialog name titled by string title_id, as
  // a path that fits; false when cancelled or refused (told).
  bool choose_one_file(const QString &name, uint32_t title_id, std::string &path);
  void encrypt_list(const target_filelist *list);
  void decrypt_file(const std::string &file, const char *dest);
  void decrypt_only(const std::string &file);
  bool run_verbs(const VerbRequest &request);
  void flash(Zone *zone);

  WindowSettings settings_;
  zelkorw_handle *engine_ = nullptr;
  Zone *encrypt_zone_ = nullptr;
  Zone *decrypt_zone_ = nullptr;
  std::vector<std::pair<int, QAction *>> actions_;
  CommandQueue *queue_ = nullptr;
  QPointer<HelpWindow> help_;
};

}  // namespace corvella

#endif
