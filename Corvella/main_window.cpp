// The main window's set-up, layout, menu and shutdown.
#include "Corvella/main_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <cerrno>

#include "appui/help_window.h"
#include "appui/menus.h"
#include "appui/pictures.h"
#include "appui/strings.h"
#include "appui/text.h"
#include "Corvella/trace.h"
#include "appui/zone.h"

namespace corvella {
namespace {

// True for whatever stat reaches, a folder included, and through symbolic links. Any failure of
// stat counts as missing.
bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The picture of a zone: the settings' file, else the built-in one.
QPixmap zone_picture(const std::string &file, Builtin builtin, qreal dpr) {
  QPixmap picture;
  if (!file.empty()) picture = picture_from_file(from_engine(file), dpr);
  // A null picture covers both cases: no file was set, or the file could not be loaded.
  if (picture.isNull()) picture = builtin_picture(builtin, dpr);
  return picture;
}

}  // namespace

// Only the steps that report no failure are done here. Those that can fail are in set_up, which
// returns a result, so create is the way to get a usable window.
MainWindow::MainWindow(const WindowSettings &settings) : settings_(settings) {
  setObjectName(QStringLiteral("Corvella"));
  setWindowTitle(QStringLiteral("Corvella"));
  setWindowIcon(program_icon());
  // Fixed size: a title bar with the minimise and close buttons only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The queue calls back into run_verbs, and its quit signal is passed on as the window's own,
  // which main ties to the end of the message loop.
  queue_ = new CommandQueue([this](const VerbRequest &r) { return run_verbs(r); }, this);
  connect(queue_, &CommandQueue::quit_requested, this, &MainWindow::quit_requested);
}

MainWindow::~MainWindow() {
  // help_ is a QPointer and is null when the help window is already gone, so this cannot delete it
  // twice. The destructor also runs for a window whose set_up stopped half way.
  delete help_.data();
  zelkorw_release(&engine_);
}

// out is filled only on success. When set_up fails, the local pointer destroys the half-built
// window, and its destructor releases the engine handle.
HRESULT MainWindow::create(const WindowSettings &settings, std::unique_ptr<MainWindow> &out) {
  out.reset();
  std::unique_ptr<MainWindow> window(new MainWindow(settings));
  if (HRESULT hr = window->set_up(); hr != 0) return hr;
  out = std::move(window);
  return 0;
}

// The order matters: the menu comes first because the later steps grey its items and set_up_zones
// needs its height, and the engine comes before the question for the own key. A missing own key or
// companion only greys items, while a failing engine or zone ends the start.
HRESULT MainWindow::set_up() {
  build_menu();
  if (HRESULT hr = initialize_engine(); hr != 0) return CV_TRACE(hr);
  if (!zelkorw_getMyFpr(engine_)) {
    action(kMenuPublicKeys)->setEnabled(false);
    action(kMenuSign)->setEnabled(false);  // a signature needs the own key
    action(kMenuPublicKeys)->setToolTip(from_engine(load_string(kPublicKeysNeedOwnKey)));
    action(kMenuSign)->setToolTip(action(kMenuPublicKeys)->toolTip());
  }
  if (HRESULT hr = set_up_zones(); hr != 0) return CV_TRACE(hr);
  if (std::string why; !companion_available(why)) {
    action(kMenuCompanion)->setEnabled(false);
    action(kMenuCompanion)->setToolTip(from_engine(why));
  }
  return 0;
}

// The first failing step ends the set-up, and its result goes up through set_up and create. The
// home folder is made before the engine is given its path, and the settings follow
// zelkorw_initialize because they need the handle it fills in.
HRESULT MainWindow::initialize_engine() {
  // The four programs must be there, in this order.
  for (const std::string *tool : {&settings_.gpg, &settings_.tar, &settings_.sevenzip, &settings_.nkf})
    if (!exists(*tool)) return CV_TRACE_SAY(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), load_string(kToolMissing) + "\n" + *tool);
  if (HRESULT hr = util_createprivatefolder(settings_.homedir.c_str()); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize(&engine_, settings_.gpg.c_str(), settings_.homedir.c_str(), nullptr); hr != 0)
    return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_setKeyAlgorithm(engine_, settings_.key_algorithm); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_setKeyExpiry(engine_, settings_.key_expiry.c_str()); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_setEncryptToSelf(engine_, settings_.encrypt_to_self); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize_tar(engine_, settings_.tar.c_str()); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize_7Zip(engine_, settings_.sevenzip.c_str()); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize_nkf(engine_, settings_.nkf.c_str()); hr != 0) return CV_TRACE(hr);
  if (HRESULT hr = zelkorw_set_compression(engine_, settings_.compress); hr != 0) return CV_TRACE(hr);
  return 0;
}

HRESULT MainWindow::set_up_zones() {
  auto *area = new QWidget(this);
  area->setObjectName(QStringLiteral("zones"));
  encrypt_zone_ = new Zone(QStringLiteral("zoneEncrypt"), area);
  decrypt_zone_ = new Zone(QStringLiteral("zoneDecrypt"), area);
  // Both zones are laid out as squares of the encrypt zone's width. With a width of 100, the
  // decrypt zone starts at x = 100 and the area is 200 by 100.
  const int side = encrypt_zone_->width();
  encrypt_zone_->move(0, 0);
  decrypt_zone_->move(side, 0);
  area->setFixedSize(2 * side, side);
  setCentralWidget(area);

  // Each zone makes its picture again at the ratio of the screen it comes to.
  if (!encrypt_zone_->set_source(
          [file = settings_.bitmap_enc](qreal dpr) { return zone_picture(file, Builtin::encrypt, dpr); }))
    return CV_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  if (!decrypt_zone_->set_source(
          [file = settings_.bitmap_dec](qreal dpr) { return zone_picture(file, Builtin::decrypt, dpr); }))
    return CV_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  encrypt_zone_->setAccessibleName(QString::fromUtf8(ui_text(kZoneEncryptName)));
  encrypt_zone_->setAccessibleDescription(QString::fromUtf8(ui_text(kZoneEncryptDescription)));
  decrypt_zone_->setAccessibleName(QString::fromUtf8(ui_text(kZoneDecryptName)));
  decrypt_zone_->setAccessibleDescription(QString::fromUtf8(ui_text(kZoneDecryptDescription)));
  // A double click takes the same way as the menu item, through command().
  connect(encrypt_zone_, &Zone::double_clicked, this, [this] { command(kMenuEncrypt); });
  connect(decrypt_zone_, &Zone::double_clicked, this, [this] { command(kMenuDecrypt); });
  connect(encrypt_zone_, &Zone::dropped, this, [this](const QMimeData *m) { zone_dropped(encrypt_zone_, m); });
  connect(decrypt_zone_, &Zone::dropped, this, [this](const QMimeData *m) { zone_dropped(decrypt_zone_, m); });

  // The client area holds exactly the two zones under the menu bar.
  setFixedSize(2 * side, side + menuBar()->sizeHint().height());
  return 0;
}

// Each item calls command() with its id. The actions are collected in actions_, where action()
// finds them, so this must run before action() is used.
void MainWindow::build_menu() {
  add_menus(
      menuBar(),
      {
          {ui_text(kMenuTextFile),
           {{kMenuEncrypt, ui_text(kMenuTextEncryptArchive)},
            {kMenuDecrypt, ui_text(kMenuTextDecryptExtract)},
            {0, nullptr},
            {kMenuDecryptOnly, ui_text(kMenuTextDecryptOnly)},
            {0, nullptr},
            {kMenuFyeo, "&For your eyes only"},
            {0, nullptr},
            {kMenuExit, ui_text(kMenuTextExit)}}},
          {ui_text(kMenuTextTools),
           {{kMenuMyKey, ui_text(kMenuTextMyKey)},
            {kMenuPublicKeys, ui_text(kMenuTextPublicKeys)},
            {0, nullptr},
            {kMenuCompanion, ui_text(kMenuTextCompanion)},
            {0, nullptr},
            {kMenuEncryptClipboard, ui_text(kMenuTextEncryptClipboard)},
            {kMenuDecryptClipboard, ui_text(kMenuTextDecryptClipboard)},
            {0, nullptr},
            {kMenuSign, ui_text(kMenuTextSign)},
            {kMenuVerify, ui_text(kMenuTextVerify)},
            {0, nullptr},
            {kMenuArmor, ui_text(kMenuTextArmor)},
            {kMenuDearmor, ui_text(kMenuTextDearmor)}}},
          {ui_text(kMenuTextHelp), {{kMenuHelp, ui_text(kMenuTextContents)}, {0, nullptr}, {kMenuAbout, ui_text(kMenuTextAbout)}}},
      },
      [this](int id) { command(id); }, actions_);
}

HelpWindow *MainWindow::help_window() const { return help_.data(); }

// Null for an id that build_menu did not add. set_up uses the result unchecked because its three
// ids are all in the menu.
QAction *MainWindow::action(int id) const {
  for (const auto &[n, a] : actions_)
    if (n == id) return a;
  return nullptr;
}

// Not a mere check: it also creates the companion's folders when they are missing. why is written
// only when the answer is false.
bool MainWindow::companion_available(std::string &why) const {
  const std::string &folder = settings_.program_folder;
  for (const char *part : {"Tindrel/Tindrel", "bin/7za", "bin/gpg"}) {
    // The folder already ends with "/", so the part is simply appended.
    std::string path = folder + part;
    if (!fits_path(path) || !exists(path)) {
      why = load_string(kCompanionMissing);
      return false;
    }
  }
  // The companion's home and the folder above it (the per-user one in an
  // installation) are made private when missing.
  const std::string &conf = settings_.companion_conf;
  // The folder above is made first, as the home lies inside it: for "/a/Tindrel/conf" that is
  // "/a/Tindrel", then the whole path. A cut of 0 means the folder above is the root, which is not
  // created, and a path without "/" is refused.
  const size_t cut = conf.rfind('/');
  bool made = !conf.empty() && fits_path(conf) && cut != std::string::npos;
  if (made && cut > 0) made = util_createprivatefolder(conf.substr(0, cut).c_str()) == 0;
  if (made) made = util_createprivatefolder(conf.c_str()) == 0;
  if (!made) {
    why = load_string(kCompanionNoHome);
    // Replaces the two characters of "%s" as plain text, so a percent sign in the path is not read
    // as a format.
    if (size_t at = why.find("%s"); at != std::string::npos) why.replace(at, 2, conf);
  }
  return made;
}

void MainWindow::zone_dropped(Zone *zone, const QMimeData *mime) {
  // The drop's data is copied now; the command runs once the drop has
  // ended, so the source of the drag is not kept waiting.
  zelkorw_drop *drop = nullptr;
  if (zelkorw_drop_from_mime(mime, &drop) != 0) {
    // A drop that cannot be read is ignored without a message, and the recorded error is cleared
    // so it does not linger.
    ResetDebugError();
    return;
  }
  activateWindow();
  raise();
  // The lambda is mutable because the release takes the address of its captured handle. A delay of
  // 0 runs it from the event loop, after this handler has returned.
  QTimer::singleShot(0, this, [this, zone, drop]() mutable {
    if (zone == encrypt_zone_)
      drop_on_encrypt(drop);
    else
      drop_on_decrypt(drop);
    // Released as soon as the command returns, so the drop handlers must not keep the pointer.
    zelkorw_drop_release(&drop);
  });
}

}  // namespace corvella
