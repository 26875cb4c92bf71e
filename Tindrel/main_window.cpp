// The companion window's set-up, layout, menu and shutdown.
#include "Tindrel/main_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include "appui/help_window.h"
#include "appui/menus.h"
#include "appui/pictures.h"
#include "appui/strings.h"
#include "appui/text.h"
#include "appui/zone.h"
#include "Tindrel/trace.h"

namespace tindrel {
namespace {

bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Makes the home folder exist and private (mode 0700; an unpacked
// package's folder that others may read is tightened).
HRESULT make_home(const std::string &home) { return util_createprivatefolder(home.c_str()); }

// What a title bar takes besides its title: the icon and the buttons of
// the common window managers, with some margin.
constexpr int kTitleBarRoom = 160;

}  // namespace

MainWindow::MainWindow(const Settings &settings) : settings_(settings) {
  setObjectName(QStringLiteral("Tindrel"));
  setWindowTitle(QStringLiteral("Tindrel"));
  setWindowIcon(corvella::program_icon());
  // Fixed size: a title bar with the minimise and close buttons only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

MainWindow::~MainWindow() {
  delete help_.data();
  zelkorw_release(&engine_);
}

HRESULT MainWindow::create(const Settings &settings, std::unique_ptr<MainWindow> &out) {
  out.reset();
  std::unique_ptr<MainWindow> window(new MainWindow(settings));
  if (HRESULT hr = window->set_up(); hr != 0) return hr;
  out = std::move(window);
  return 0;
}

HRESULT MainWindow::set_up() {
  build_menu();  // no item is disabled
  if (HRESULT hr = initialize_engine(); hr != 0) return TD_TRACE(hr);
  if (HRESULT hr = set_up_zone(); hr != 0) return TD_TRACE(hr);
  return 0;
}

HRESULT MainWindow::initialize_engine() {
  // The three programs must be there, in this order; no 7-Zip.
  for (const std::string *tool : {&settings_.gpg, &settings_.tar, &settings_.nkf})
    if (!exists(*tool)) return TD_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  if (HRESULT hr = make_home(settings_.homedir); hr != 0) return TD_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize(&engine_, settings_.gpg.c_str(), settings_.homedir.c_str(), nullptr); hr != 0)
    return TD_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize_tar(engine_, settings_.tar.c_str()); hr != 0) return TD_TRACE(hr);
  if (HRESULT hr = zelkorw_initialize_nkf(engine_, settings_.nkf.c_str()); hr != 0) return TD_TRACE(hr);
  return 0;
}

HRESULT MainWindow::set_up_zone() {
  auto *area = new QWidget(this);
  area->setObjectName(QStringLiteral("zones"));
  encrypt_zone_ = new corvella::Zone(QStringLiteral("zoneEncrypt"), area);
  const int side = encrypt_zone_->width();
  // Wide enough for the whole menu bar and the title beside the title
  // bar's buttons; the zone stands in the middle.
  const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
  const int width = std::max({side, menuBar()->sizeHint().width(), title + kTitleBarRoom});
  encrypt_zone_->move((width - side) / 2, 0);
  area->setFixedSize(width, side);
  setCentralWidget(area);

  // The zone makes its picture again at the ratio of the screen it comes to.
  auto source = [file = settings_.bitmap_enc](qreal dpr) {
    QPixmap enc;
    if (!file.empty()) enc = corvella::picture_from_file(corvella::from_engine(file), dpr);
    if (enc.isNull()) enc = corvella::builtin_picture(corvella::Builtin::encrypt, dpr);
    return enc;
  };
  if (!encrypt_zone_->set_source(source)) return TD_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

  encrypt_zone_->setAccessibleName(QString::fromUtf8(corvella::ui_text(corvella::kZoneEncryptName)));
  encrypt_zone_->setAccessibleDescription(QString::fromUtf8(corvella::ui_text(corvella::kZoneEncryptDescription)));
  connect(encrypt_zone_, &corvella::Zone::double_clicked, this, [this] { command(kMenuEncrypt); });
  connect(encrypt_zone_, &corvella::Zone::dropped, this, [this](const QMimeData *m) { zone_dropped(m); });

  // The client area holds the one zone under the menu bar.
  setFixedSize(width, side + menuBar()->sizeHint().height());
  return 0;
}

void MainWindow::build_menu() {
  corvella::add_menus(
      menuBar(),
      {
          {corvella::ui_text(corvella::kMenuTextFile),
           {{kMenuEncrypt, corvella::ui_text(corvella::kMenuTextEncrypt)},
            {0, nullptr},
            {kMenuFyeo, "&For your eyes only"},
            {0, nullptr},
            {kMenuKeys, corvella::ui_text(corvella::kMenuTextKeys)},
            {0, nullptr},
            {kMenuExit, corvella::ui_text(corvella::kMenuTextExit)}}},
          {corvella::ui_text(corvella::kMenuTextHelp), {{kMenuHelp, corvella::ui_text(corvella::kMenuTextContents)}, {0, nullptr}, {kMenuAbout, corvella::ui_text(corvella::kMenuTextAbout)}}},
      },
      [this](int id) { command(id); }, actions_);
}

corvella::HelpWindow *MainWindow::help_window() const { return help_.data(); }

QAction *MainWindow::action(int id) const {
  for (const auto &[n, a] : actions_)
    if (n == id) return a;
  return nullptr;
}

void MainWindow::zone_dropped(const QMimeData *mime) {
  // The drop's data is copied now; the command runs once the drop has
  // ended, so the source of the drag is not kept waiting.
  zelkorw_drop *drop = nullptr;
  if (zelkorw_drop_from_mime(mime, &drop) != 0) {
    ResetDebugError();
    return;
  }
  activateWindow();
  raise();
  QTimer::singleShot(0, this, [this, drop]() mutable {
    drop_on_encrypt(drop);
    zelkorw_drop_release(&drop);
  });
}

}  // namespace tindrel
