// The windows on a screen of scale 2: every picture and icon they show is
// made at the screen's device pixel ratio from a source that has the
// pixels (never a 1x pixmap scaled up), and what the window paints where
// a picture is equals that picture pixel for pixel.
//
// The program is built in two set-ups: scale_test scales the whole
// offscreen platform by QT_SCALE_FACTOR=2; scale_screens_test (built with
// ZK_SCALE_SCREENS) gives the offscreen platform two screens, the primary
// one of device pixel ratio 2 and a second one of ratio 1, so that a
// window can move between them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Corvella/main_window.h"
#include "Tindrel/main_window.h"
#include "appcommon/message_box.h"
#include "appcommon/stock_icons.h"
#include "appui/help_window.h"
#include "appui/pictures.h"
#include "appui/zone.h"
#include "corvella/window_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/window_catalogue.h"
#include "tindrel/companion_fixture.h"

using namespace zk::test;

namespace {

constexpr qreal kRatio = 2.0;

bool two_screens() { return QGuiApplication::screens().size() >= 2; }

// The pixels of image (any format) as one format, for comparisons.
QImage plain(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// How many of picture's opaque pixels differ from painted (both the same
// size; transparent pixels show what lies beneath), or -1 on a size
// mismatch.
int opaque_differences(const QImage &painted, const QImage &picture) {
  if (painted.size() != picture.size()) return -1;
  const QImage a = plain(painted), b = plain(picture);
  int differ = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (qAlpha(b.pixel(x, y)) == 255 && a.pixel(x, y) != b.pixel(x, y)) ++differ;
  return differ;
}

// An icon shown at logical size side on this screen: QIcon hands out a
// pixmap of the device pixels only when its source has them.
void expect_icon_sharp(const QIcon &icon, int side, const std::string &what) {
  if (icon.isNull()) return;
  QPixmap p = icon.pixmap(QSize(side, side), kRatio);
  if (p.isNull()) return;
  EXPECT_EQ(p.devicePixelRatio(), kRatio) << what << " at " << side;
  EXPECT_EQ(qMax(p.width(), p.height()), qRound(side * kRatio)) << what << " at " << side << ": " << p.width() << "x"
                                                                << p.height();
}

// Every picture and icon window shows: a label's pixmap has the window's
// ratio and twice its logical size in pixels; a button's icon, the icons
// of list and tree rows and the window icon have the pixels for twice
// their size.  Returns how many were seen.
int expect_sharp(QWidget *window) {
  int seen = 0;
  EXPECT_EQ(window->devicePixelRatioF(), kRatio) << window->objectName().toStdString();
  QList<QWidget *> widgets = window->findChildren<QWidget *>();
  widgets.prepend(window);
  for (QWidget *w : widgets) {
    const std::string name = w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
    if (auto *label = qobject_cast<QLabel *>(w); label && !label->pixmap().isNull()) {
      const QPixmap p = label->pixmap();
      EXPECT_EQ(p.devicePixelRatio(), kRatio) << name;
      EXPECT_EQ(p.deviceIndependentSize() * kRatio, QSizeF(p.size())) << name;
      ++seen;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->icon().isNull()) {
      expect_icon_sharp(button->icon(), button->iconSize().width(), name);
      ++seen;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
      QAbstractItemModel *model = view->model();
      const int side = view->iconSize().isValid() ? view->iconSize().width()
                                                  : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
      for (int row = 0; row < qMin(model->rowCount(view->rootIndex()), 64); ++row) {
        const QVariant decoration = model->index(row, 0, view->rootIndex()).data(Qt::DecorationRole);
        if (decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull()) {
          expect_icon_sharp(decoration.value<QIcon>(), side,
                            name + " row " + model->index(row, 0, view->rootIndex()).data().toString().toStdString());
          ++seen;
        }
      }
    }
  }
  expect_icon_sharp(window->windowIcon(), 16, "window icon");
  expect_icon_sharp(window->windowIcon(), 32, "window icon");
  return seen;
}

// What the zone paints inside its frame is its picture, pixel for pixel,
// and that picture is the 2x rendering of the built-in one.
void expect_zone_paints_its_picture(corvella::Zone *zone, corvella::Builtin builtin) {
  ASSERT_NE(zone, nullptr);
  const QPixmap shown = zone->pixmap();
  EXPECT_EQ(shown.devicePixelRatio(), kRatio);
  EXPECT_EQ(shown.size(), QSize(2 * corvella::kZoneSide, 2 * corvella::kZoneSide));
  // The 2x rendering itself, not the 1x one scaled up.
  const QImage source(builtin == corvella::Builtin::encrypt ? QStringLiteral(":/corvella/encrypt@2x.png")
                                                            : QStringLiteral(":/corvella/decrypt@2x.png"));
  ASSERT_FALSE(source.isNull());
  EXPECT_EQ(plain(shown.toImage()), plain(source)) << zone->objectName().toStdString();
  // The window's own rendering of the zone.
  const QPixmap grab = zone->grab();
  ASSERT_EQ(grab.devicePixelRatio(), kRatio);
  const QRect inside = zone->contentsRect();
  const QImage painted =
      plain(grab.toImage().copy(QRect(inside.topLeft() * kRatio, inside.size() * kRatio)));
  EXPECT_EQ(painted, plain(shown.toImage())) << zone->objectName().toStdString() << ": blurred or shifted";
}

class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the programs' start-up does.
    zk::app::install_stock_icons();
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), kRatio);
  }
  TempDir folder_{"zk-scale-"};
  GnupgHome home_;
};

TEST_F(ScaleTest, MainWindowZonesAndIconAreSharp) {
  home_.import_secret(Key::own);
  MessageBoxes boxes;
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  EXPECT_GE(expect_sharp(window.get()), 2);
  expect_zone_paints_its_picture(window->findChild<corvella::Zone *>("zoneEncrypt"), corvella::Builtin::encrypt);
  expect_zone_paints_its_picture(window->findChild<corvella::Zone *>("zoneDecrypt"), corvella::Builtin::decrypt);
  // The flash's inverted picture has the same pixels.
  auto *zone = window->findChild<corvella::Zone *>("zoneEncrypt");
  EXPECT_EQ(zone->inverted().devicePixelRatio(), kRatio);
  EXPECT_EQ(zone->inverted().size(), zone->normal().size());
}

TEST_F(ScaleTest, CompanionWindowZoneIsSharp) {
  MessageBoxes boxes;
  tindrel::Settings s;
  s.program_folder = folder_.path() + "/";
  s.gpg = home_.program();
  s.homedir = home_.path();
  s.tar = "/usr/bin/bsdtar";
  s.nkf = ZK_DIST_DIR "/bin/nkf";
  auto window = open_companion(s);
  ASSERT_TRUE(window);
  EXPECT_GE(expect_sharp(window.get()), 1);
  expect_zone_paints_its_picture(window->findChild<corvella::Zone *>("zoneEncrypt"), corvella::Builtin::encrypt);
}

// The about box, the engine's open dialogs (file dialogs with their side
// bar, look-in list and tool buttons), the key list of the public keys,
// the own key's dialog and the For Your Eyes Only window, each as it
// opens over the main window.
TEST_F(ScaleTest, DialogsOverTheMainWindowShowSharpIcons) {
  home_.import_secret(Key::own);
  home_.import_public(Key::correspondent);
  MessageBoxes boxes;
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  struct Row {
    int command;
    const char *dialog;
    int least;  // pictures and icons at least
  };
  const Row rows[] = {
      {corvella::kMenuAbout, "dialog121", 1},
      {corvella::kMenuEncrypt, "", 4},
      {corvella::kMenuDecrypt, "", 4},
      {corvella::kMenuSign, "", 4},
      {corvella::kMenuPublicKeys, "dialog103", 0},
      {corvella::kMenuMyKey, "dialog122", 0},
      {corvella::kMenuFyeo, "dialog113fyeo", 0},
  };
  for (const Row &row : rows) {
    bool worked = false;
    run_modal(
        [&] {
          click_menu(*window, row.command);
          settle(100);
          return 0;
        },
        {[&](ModalWindow &w) {
          if (*row.dialog) EXPECT_EQ(w.name(), row.dialog) << w.describe();
          else EXPECT_NE(qobject_cast<QFileDialog *>(w.dialog()), nullptr) << w.describe();
          w.pause(std::chrono::milliseconds(300));  // the file dialog fills its lists
          EXPECT_GE(expect_sharp(w.dialog()), row.least) << w.name();
          worked = true;
          w.close_box();
        }});
    EXPECT_TRUE(worked) << row.command;
  }
}

// The help window with the program's own page.
TEST_F(ScaleTest, HelpWindowIsSharp) {
  home_.import_secret(Key::own);
  MessageBoxes boxes;
  write_file(folder_.file("Corvella.html"), read_file(ZK_DIST_DIR "/Corvella.html"));
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  click_menu(*window, corvella::kMenuHelp);
  settle(200);
  ASSERT_NE(window->help_window(), nullptr);
  ASSERT_TRUE(window->help_window()->isVisible());
  expect_sharp(window->help_window());
}

// Every window of the engine and of the programs, as the catalogue
// shows them.
TEST_F(ScaleTest, EveryWindowIsSharp) {
  WindowCatalogue catalogue;
  int windows = 0;
  for (const CatalogueWindow &w : catalogue.windows()) {
    SCOPED_TRACE(w.name);
    bool seen = false;
    w.open([&](QWidget *window) {
      seen = true;
      expect_sharp(window);
    });
    EXPECT_TRUE(seen);
    windows += seen;
  }
  EXPECT_GE(windows, 20);
}

// The message box of each icon shows the icon drawn at the screen's
// ratio, and the box paints exactly that pixmap.
TEST_F(ScaleTest, MessageBoxIconsAreDrawnAtTheScreensRatio) {
  struct Row {
    unsigned type;
    QStyle::StandardPixmap kind;
  };
  const Row rows[] = {
      {zk::app::kMbIconError, QStyle::SP_MessageBoxCritical},
      {zk::app::kMbIconWarning, QStyle::SP_MessageBoxWarning},
      {zk::app::kMbIconInformation, QStyle::SP_MessageBoxInformation},
      {zk::app::kMbIconQuestion | zk::app::kMbYesNo, QStyle::SP_MessageBoxQuestion},
  };
  for (const Row &row : rows) {
    run_modal(
        [&] {
          zk::app::message_box(QStringLiteral("text"), QStringLiteral("Caption"), row.type);
          return 0;
        },
        {[&](ModalWindow &w) {
          auto *box = qobject_cast<QMessageBox *>(w.dialog());
          ASSERT_NE(box, nullptr);
          auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
          ASSERT_NE(label, nullptr);
          const QPixmap shown = label->pixmap();
          const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
          EXPECT_EQ(shown.devicePixelRatio(), kRatio) << row.type;
          EXPECT_EQ(shown.size(), QSize(side, side) * kRatio) << row.type;
          // The drawn stock icon at that size, not the style's bitmap.
          const QPixmap drawn = zk::app::stock_icon(row.kind).pixmap(QSize(side, side), kRatio);
          EXPECT_EQ(plain(shown.toImage()), plain(drawn.toImage())) << row.type;
          expect_sharp(box);
          // What the box paints where its icon is.
          const QPixmap grab = label->grab();
          const QRect at = QStyle::alignedRect(label->layoutDirection(), label->alignment(), QSize(side, side),
                                               label->contentsRect());
          EXPECT_EQ(opaque_differences(grab.toImage().copy(QRect(at.topLeft() * kRatio, at.size() * kRatio)),
                                       shown.toImage()),
                    0)
              << row.type << ": blurred or shifted";
          QAbstractButton *answer = box->defaultButton();
          if (!answer) answer = box->buttons().front();
          answer->click();
        }});
  }
}

// A built-in zone picture at any ratio is the smallest of its renderings
// that has the pixels, scaled down (or taken as it is), never scaled up.
TEST(ZonePictures, MadeFromARenderingThatHasThePixels) {
  struct Row {
    qreal ratio;
    const char *rendering;
  };
  const Row rows[] = {{1.0, ""}, {1.25, "@2x"}, {1.5, "@2x"}, {2.0, "@2x"}, {3.0, "@4x"}, {4.0, "@4x"}};
  for (const char *name : {"encrypt", "decrypt"}) {
    for (const Row &row : rows) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(row.ratio));
      const auto which = std::string(name) == "encrypt" ? corvella::Builtin::encrypt : corvella::Builtin::decrypt;
      const QPixmap picture = corvella::builtin_picture(which, row.ratio);
      const int side = qRound(corvella::kZoneSide * row.ratio);
      EXPECT_EQ(picture.size(), QSize(side, side));
      EXPECT_EQ(picture.devicePixelRatio(), row.ratio);
      const QImage source(QStringLiteral(":/corvella/%1%2.png").arg(QLatin1String(name), QLatin1String(row.rendering)));
      ASSERT_FALSE(source.isNull());
      EXPECT_GE(source.width(), side);
      const QImage expected =
          source.width() == side ? source : source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      EXPECT_EQ(plain(picture.toImage()), plain(expected));
    }
  }
}

// Each drawn stock icon has the pixels of any size it is asked for, at
// any ratio, and draws something there.
TEST(StockIcons, EveryKindIsDrawnAtTheSizeAskedFor) {
  for (QStyle::StandardPixmap kind :
       {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxQuestion, QStyle::SP_ComputerIcon, QStyle::SP_DesktopIcon, QStyle::SP_DriveHDIcon,
        QStyle::SP_DriveFDIcon, QStyle::SP_DriveNetIcon}) {
    const QIcon icon = zk::app::stock_icon(kind);
    ASSERT_FALSE(icon.isNull()) << kind;
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
      for (int side : {16, 32, 48}) {
        const QPixmap p = icon.pixmap(QSize(side, side), ratio);
        EXPECT_EQ(p.width(), qRound(side * ratio)) << kind << " " << side << "@" << ratio;
        EXPECT_EQ(p.devicePixelRatio(), p.width() / qreal(side)) << kind;
        const QImage image = p.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, image.width() * image.height() / 5) << kind << " " << side << "@" << ratio;
      }
    }
  }
  EXPECT_TRUE(zk::app::stock_icon(QStyle::SP_ArrowBack).isNull());
}

// A window that moves to a screen of another ratio makes its pictures
// again for that screen, and again when it comes back.
TEST_F(ScaleTest, ZonesFollowTheScreenTheWindowMovesTo) {
  if (!two_screens()) GTEST_SKIP() << "one screen (the factor set-up)";
  MessageBoxes boxes;
  home_.import_secret(Key::own);
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  auto *zone = window->findChild<corvella::Zone *>("zoneDecrypt");
  ASSERT_NE(zone, nullptr);
  QScreen *first = QGuiApplication::primaryScreen(), *second = nullptr;
  for (QScreen *screen : QGuiApplication::screens())
    if (screen->devicePixelRatio() == 1.0) second = screen;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(window->screen(), first);
  struct Step {
    QScreen *screen;
    qreal ratio;
  };
  for (const Step &step : {Step{second, 1.0}, Step{first, kRatio}}) {
    window->windowHandle()->setScreen(step.screen);
    window->move(step.screen->geometry().topLeft() + QPoint(10, 10));
    settle(100);
    EXPECT_EQ(zone->devicePixelRatioF(), step.ratio);
    EXPECT_EQ(zone->pixmap().devicePixelRatio(), step.ratio);
    EXPECT_EQ(zone->pixmap().size(), QSize(corvella::kZoneSide, corvella::kZoneSide) * step.ratio);
    EXPECT_EQ(zone->inverted().devicePixelRatio(), step.ratio);
    EXPECT_EQ(plain(zone->pixmap().toImage()), plain(corvella::builtin_picture(corvella::Builtin::decrypt,
                                                                                step.ratio).toImage()));
  }
}

// Pictures of the windows at the run's scale (scripts/screenshot-scale.sh
// runs this under a virtual X display with QT_SCALE_FACTOR): the main
// window, the companion's window, a message box, the about box and the
// open dialog, each at the device pixels of the screen.
TEST(ScaleScreenshot, Screenshot) {
  const char *dir = std::getenv("ZK_SCALE_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "ZK_SCALE_SCREENSHOT_DIR not set";
  zk::app::install_stock_icons();
  const QString to = QString::fromUtf8(dir) + "/";
  TempDir folder("zk-scale-shot-");
  GnupgHome home;
  home.import_secret(Key::own);
  MessageBoxes boxes;
  auto window = open_window(window_settings(folder, home));
  ASSERT_TRUE(window);
  window->move(40, 40);
  settle(500);
  EXPECT_TRUE(window->grab().save(to + "corvella.png"));
  run_modal(
      [&] {
        click_menu(*window, corvella::kMenuAbout);
        return 0;
      },
      {[&](ModalWindow &w) {
        w.pause(std::chrono::milliseconds(300));
        EXPECT_TRUE(w.dialog()->grab().save(to + "about.png"));
        w.press("ok");
      }});
  run_modal(
      [&] {
        click_menu(*window, corvella::kMenuEncrypt);
        return 0;
      },
      {[&](ModalWindow &w) {
        w.pause(std::chrono::milliseconds(500));  // the lists fill
        EXPECT_TRUE(w.dialog()->grab().save(to + "open-dialog.png"));
        w.close_box();
      }});
  window.reset();
  // The programs' real box (the recorder takes the engine's boxes alone).
  run_modal(
      [&] {
        zk::app::message_box(QStringLiteral("暗号化するファイルが見つかりません。"), QStringLiteral("Error"),
                             zk::app::kMbIconWarning);
        return 0;
      },
      {[&](ModalWindow &w) {
        w.pause(std::chrono::milliseconds(300));
        EXPECT_TRUE(w.dialog()->grab().save(to + "message-box.png"));
        w.key(Qt::Key_Return);
      }});
  TempDir companion_folder("zk-scale-shot-td-");
  tindrel::Settings s;
  s.program_folder = companion_folder.path() + "/";
  s.gpg = home.program();
  s.homedir = home.path();
  s.tar = "/usr/bin/bsdtar";
  s.nkf = ZK_DIST_DIR "/bin/nkf";
  auto companion = open_companion(s);
  ASSERT_TRUE(companion);
  companion->move(40, 40);
  settle(500);
  EXPECT_TRUE(companion->grab().save(to + "tindrel.png"));
}

}  // namespace

int main(int argc, char **argv) {
  static std::string platform;
#ifdef ZK_SCALE_SCREENS
  {
    // The primary screen of ratio 2 and, beside it, one of ratio 1 (the
    // offscreen platform takes its screens in the order of their names,
    // the first as the primary one).
    static TempDir dir("zk-scale-screens-");
    const std::string config = dir.write(
        "screens.json",
        "{\"screens\": ["
        "{\"name\": \"second\", \"x\": 1600, \"y\": 0, \"width\": 800, \"height\": 600, \"logicalDpi\": 96,"
        " \"logicalBaseDpi\": 96, \"dpr\": 1},"
        "{\"name\": \"first\", \"x\": 0, \"y\": 0, \"width\": 1600, \"height\": 1200, \"logicalDpi\": 96,"
        " \"logicalBaseDpi\": 96, \"dpr\": 2}]}");
    platform = "offscreen:configfile=" + config;
    ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::unsetenv("QT_SCALE_FACTOR");
  }
#else
  // The screenshots take the scale their script gives.
  ::setenv("QT_SCALE_FACTOR", "2", std::getenv("ZK_SCALE_SCREENSHOT_DIR") ? 0 : 1);
#endif
  return qt_test_main(argc, argv);
}
