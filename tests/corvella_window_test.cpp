// The main window of Corvella: its frame, menu, zones and pictures, the
// flash, the format lists, and a window that cannot be made.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "Corvella/formats.h"
#include "Corvella/main_window.h"
#include "Corvella/settings.h"
#include "appui/pictures.h"
#include "appui/strings.h"
#include "appui/text.h"
#include "appui/zone.h"
#include "corvella/window_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"

using namespace zk::test;
using corvella::MainWindow;

namespace {

// Pairs a command id with the exact text its menu entry must show. The id is also the key for the
// lookup: the test turns 40001 into the object name "menu40001".
struct MenuRow {
  int id;
  const char *text;
};
// Rows are found by id, so their order here proves nothing about the order in the menus. Text is
// compared byte for byte as UTF-8, including the "&" that marks the access key.
const MenuRow kMenu[] = {
    {40001, "圧縮・暗号化(&E)"},  {40002, "復号・展開(&X)"}, {40015, "復号のみ(&D)"},
    {40016, "&For your eyes only"}, {40003, "終了(&Q)"},      {40014, "自分の鍵(&M)"},
    {40005, "公開鍵(&E)"},          {40017, "Tindrel作成"},   {40008, "目次(&C)"},
    {40009, "バージョン情報(&A)"},
};

// gtest builds a new fixture for each test, so no test sees another's program folder, GnuPG home
// or message boxes. Tests that expect a quiet start check that boxes_ is still at 0.
class WindowTest : public ::testing::Test {
 protected:
  TempDir folder_{"cv-prog-"};
  GnupgHome home_;
  MessageBoxes boxes_;
};

// Checks the layout by relations between widgets rather than fixed numbers, because the frame
// around a zone adds to its 128 pixels. With a frame of 1 pixel, for example, side would be 130,
// the second zone would start at x = 130 and the central widget would be 260x130.
TEST_F(WindowTest, ClientAreaIsExactlyTwoZonesSideBySide) {
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Corvella");
  auto *enc = window->findChild<corvella::Zone *>("zoneEncrypt");
  auto *dec = window->findChild<corvella::Zone *>("zoneDecrypt");
  // The checks below dereference both pointers, so a zone that is not found has to end the test
  // here.
  ASSERT_TRUE(enc && dec);
  // Each zone's inside is one 128x128 picture.
  EXPECT_EQ(enc->contentsRect().size(), QSize(128, 128));
  EXPECT_EQ(dec->contentsRect().size(), QSize(128, 128));
  // The pixmap may hold more real pixels on a dense screen. Dividing by its pixel ratio gives the
  // size on screen: 256 pixels at ratio 2 count as 128.
  EXPECT_EQ(enc->pixmap().deviceIndependentSize().toSize(), QSize(128, 128));
  // Encrypt on the left, decrypt right beside it, nothing else in the client area.
  const int side = enc->width();
  EXPECT_EQ(enc->geometry(), QRect(0, 0, side, side));
  // The second zone starts at the x where the first ends, which rules out both a gap and an
  // overlap.
  EXPECT_EQ(dec->geometry(), QRect(side, 0, side, side));
  EXPECT_EQ(window->centralWidget()->size(), QSize(2 * side, side));
  // The menu bar's height depends on the font, so it is read from the window instead of being
  // written down.
  EXPECT_EQ(window->size(), QSize(2 * side, side + window->menuBar()->height()));
  // Fixed size, minimise and close only.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(WindowTest, MenuHasEveryItemWithItsText) {
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  QList<QAction *> popups = window->menuBar()->actions();
  // An ASSERT, because popups is indexed up to 2 right after it.
  ASSERT_EQ(popups.size(), 3);
  EXPECT_EQ(popups[0]->text().toStdString(), "ファイル(&F)");
  EXPECT_EQ(popups[1]->text().toStdString(), "ツール(&T)");
  EXPECT_EQ(popups[2]->text().toStdString(), "ヘルプ(&H)");
  for (const MenuRow &row : kMenu) {
    // findChild searches the whole tree below the window, so an entry is found whichever popup
    // holds it. The failure message carries the id, since the loop shares one line for all rows.
    auto *action = window->findChild<QAction *>(QStringLiteral("menu%1").arg(row.id));
    ASSERT_NE(action, nullptr) << row.id;
    EXPECT_EQ(action->text().toStdString(), row.text) << row.id;
  }
  // File: encrypt, decrypt, separator, decrypt only, separator, FYEO, separator, exit.
  QList<QAction *> file = popups[0]->menu()->actions();
  // Guards the fixed indexes below. With separators at 2, 4 and 6, the commands stand at 0, 1, 3,
  // 5 and 7.
  ASSERT_EQ(file.size(), 8);
  EXPECT_TRUE(file[2]->isSeparator() && file[4]->isSeparator() && file[6]->isSeparator());
  EXPECT_EQ(file[7]->objectName(), "menu40003");
}

// Opens one window per row, first with an empty home and then with an own key in it. Only the
// public key command (40005) follows the key; 40014 stays enabled in both rows, so a user without
// a key can still reach it.
TEST_F(WindowTest, PublicKeysGreyWithoutOwnKeyAndCompanionGreyWithoutItsFiles) {
  struct Case {
    const char *what;
    bool own_key;
  } cases[] = {{"no own key", false}, {"own key", true}};
  for (const Case &c : cases) {
    GnupgHome home;
    // The key goes in before the window is opened, so it is already there when the window sets up
    // its commands.
    if (c.own_key) home.import_secret(Key::own);
    auto window = open_window(window_settings(folder_, home));
    ASSERT_TRUE(window) << c.what;
    EXPECT_EQ(window->action(40005)->isEnabled(), c.own_key) << c.what;
    EXPECT_FALSE(window->action(40017)->isEnabled()) << c.what;  // no Tindrel in the program folder
    EXPECT_TRUE(window->action(40014)->isEnabled()) << c.what;
  }
}

// Covers both conditions of the command: its files are present, and its home folder can be made.
// The second half keeps the files and spoils only the home, so the greyed command can have no
// other cause.
TEST_F(WindowTest, CompanionOfferedWhenItsFilesAreThereAndItsHomeCanBeMade) {
  ::mkdir(folder_.file("Tindrel").c_str(), 0700);
  ::mkdir(folder_.file("bin").c_str(), 0700);
  // The three files are empty, so the offer depends on their being there and not on what they
  // contain.
  folder_.write("Tindrel/Tindrel", "");
  folder_.write("bin/7za", "");
  folder_.write("bin/gpg", "");
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->action(40017)->isEnabled());
  struct stat st;
  // The test never makes Tindrel/conf itself. Finding it here shows that opening the window
  // created it.
  ASSERT_EQ(::stat(folder_.file("Tindrel/conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A file where the companion's home should be greys the command.
  window.reset();
  ::rmdir(folder_.file("Tindrel/conf").c_str());
  // A plain file now holds the name, so a folder of that name cannot be created. The earlier conf
  // folder had to be removed first for the same reason.
  folder_.write("Tindrel/conf", "");
  window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->action(40017)->isEnabled());
}

// Breaks one tool path per round and expects the same three results each time: the error code, no
// window, and a message that names the missing path.
TEST_F(WindowTest, MissingToolStopsWithFileNotFoundAndNoWindow) {
  const char *tools[] = {"gpg", "tar", "7za", "nkf"};
  for (const char *tool : tools) {
    // The settings are made anew in each round, so only the tool under test is missing and the
    // path broken in the round before is whole again.
    corvella::WindowSettings s = window_settings(folder_, home_);
    std::string missing = folder_.file("missing-tool");
    if (!std::strcmp(tool, "gpg")) s.gpg = missing;
    if (!std::strcmp(tool, "tar")) s.tar = missing;
    if (!std::strcmp(tool, "7za")) s.sevenzip = missing;
    if (!std::strcmp(tool, "nkf")) s.nkf = missing;
    // A recorder for this round only, so boxes()[0] below is the message about this tool.
    MessageBoxes boxes;
    std::unique_ptr<MainWindow> window;
    // 0x80070002 is the Win32 "file not found" error (code 2) in HRESULT form. The literal is
    // unsigned while HRESULT is signed, hence the cast.
    EXPECT_EQ(MainWindow::create(s, window), static_cast<HRESULT>(0x80070002)) << tool;
    EXPECT_FALSE(window) << tool;
    // At least one box is required because the next lines read the first one; later boxes are not
    // looked at.
    ASSERT_GE(boxes.count(), 1u) << tool;
    EXPECT_EQ(boxes.boxes()[0].text,
              "次のプログラムが見つかりません。インストールするか、設定ファイルのパスを直してください:\n" + missing);
    EXPECT_NE(boxes.boxes()[0].details.find("Corvella/Corvella"), std::string::npos) << boxes.boxes()[0].details;
  }
}

// gpg warned about unsafe permissions at every start when the home was
// made with the umask's 0755: the home is private, a loose one is tightened
// and the change is noted in debug.log.
TEST_F(WindowTest, GnupgHomeIsPrivateAndALooseOneIsTightenedWithANote) {
  struct Case {
    const char *what;
    // The mode the folder is given before the window opens. 0 serves as the mark for "do not
    // create it", which no other row needs as a real mode.
    mode_t before;  // 0: missing
  } cases[] = {{"missing", 0}, {"0755", 0755}, {"0770", 0770}, {"already 0700", 0700}};
  // Fixes the mask so the test does not depend on the caller's. Under 022 a folder made with 0777
  // comes out as 0755, so a home that merely follows the mask would fail the 0700 check.
  const mode_t old_mask = ::umask(022);
  for (const Case &c : cases) {
    TempDir folder("cv-home-");
    corvella::WindowSettings s = window_settings(folder, home_);
    s.homedir = folder.file("conf");
    if (c.before) {
      ASSERT_EQ(::mkdir(s.homedir.c_str(), 0700), 0);
      // mkdir's mode is cut by the umask, while chmod's is not. Asking mkdir for 0770 under 022
      // would give 0750, so the wanted mode is set in a second step.
      ASSERT_EQ(::chmod(s.homedir.c_str(), c.before), 0);
    }
    const std::string log = folder.file("debug.log");
    // Has to come before the window is opened, because the note about the mode is written while
    // the window starts.
    InitDebugError(log.c_str());
    {
      auto window = open_window(s);
      ASSERT_TRUE(window) << c.what;
      struct stat st {};
      ASSERT_EQ(::stat(s.homedir.c_str(), &st), 0);
      // The mask 07777 drops the file type bits from st_mode and keeps the permissions together
      // with setuid, setgid and sticky, so none of those may be set either.
      EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    }
    // Loose means that group or others have some right: 0755 & 077 is 055, so a note is expected,
    // while 0700 & 077 is 0. A missing folder is created private and needs no note.
    const bool loose = c.before && (c.before & 077);
    // When there was nothing to note the log may not exist at all, which counts as an empty log.
    const std::string noted = file_exists(log) ? read_file(log) : "";
    EXPECT_EQ(noted.find("Private folder " + s.homedir + " had mode") != std::string::npos, loose)
        << c.what << ": " << noted;
    InitDebugError("");
    ResetDebugError();
  }
  ::umask(old_mask);
  EXPECT_EQ(boxes_.count(), 0u);
}

// The settings of the engine's choices and of the first start, read from
// Corvella.ini, and handed to the engine.
TEST_F(WindowTest, SettingsChooseTheKeyKindTheOwnRecipientAndTheFirstStartOffers) {
  // One ini file with the values expected from it. The values are checked twice: in the settings
  // that were read, and then in the engine of a window opened with them.
  struct Row {
    const char *what;
    const char *ini;
    int algorithm, to_self, offer, thunar;
    // Rows that leave this out expect no expiry, which is also the result for "keyexpiry=0".
    const char *expiry = "";
  } rows[] = {
      {"defaults", "[Corvella]\n", ZELKOR_KEYALGO_RSA3072, 1, 1, 1},
      {"every setting the other way",
       "[Corvella]\nkeyalgorithm=Ed25519\nencrypttoself=0\nofferkeypair=0\nthunarmenu=0\nkeyexpiry=2y\n",
       ZELKOR_KEYALGO_ED25519, 0, 0, 0, "2y"},
      {"an unknown kind is RSA 3072", "[Corvella]\nkeyalgorithm=dsa\n", ZELKOR_KEYALGO_RSA3072, 1, 1, 1},
      {"an expiry of 0 is none", "[Corvella]\nkeyexpiry=0\n", ZELKOR_KEYALGO_RSA3072, 1, 1, 1, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TempDir folder("cv-ini-");
    folder.write("Corvella.ini", row.ini);
    // The trailing slash belongs to the folder argument. With false the settings file is looked
    // for in this folder, as the check of settings_file below confirms.
    std::optional<zk::app::Locations> at = zk::app::locate(folder.path() + "/", false);  // not installed
    ASSERT_TRUE(at);
    corvella::WindowSettings s;
    ASSERT_EQ(corvella::read_window_settings(*at, s), 0);
    EXPECT_EQ(s.key_algorithm, row.algorithm);
    EXPECT_EQ(s.encrypt_to_self, row.to_self);
    EXPECT_EQ(s.offer_key_pair, row.offer);
    EXPECT_EQ(s.thunar_menu, row.thunar);
    EXPECT_EQ(s.settings_file, folder.path() + "/Corvella.ini");
    // The window gets the fixture's settings with only the three engine choices copied over, so it
    // still runs with the tools and home prepared for tests. The two offers are not engine
    // settings and are checked in s alone.
    corvella::WindowSettings w = window_settings(folder_, home_);
    w.key_algorithm = s.key_algorithm;
    w.encrypt_to_self = s.encrypt_to_self;
    EXPECT_EQ(s.key_expiry, row.expiry);
    w.key_expiry = s.key_expiry;
    auto window = open_window(w);
    ASSERT_TRUE(window);
    // Reading the values back from the engine shows that the window passed them on, not merely
    // that they were parsed.
    EXPECT_EQ(zelkorw_getKeyAlgorithm(window->engine()), row.algorithm);
    EXPECT_EQ(zelkorw_fEncryptToSelf(window->engine()), row.to_self);
    EXPECT_STREQ(zelkorw_getKeyExpiry(window->engine()), row.expiry);
  }
}

TEST_F(WindowTest, MissingHomeFolderIsCreatedWithItsParents) {
  corvella::WindowSettings s = window_settings(folder_, home_);
  // Neither a nor a/b exists yet, so a single mkdir of the last folder would fail.
  s.homedir = folder_.file("a/b/conf");
  auto window = open_window(s);
  ASSERT_TRUE(window);
  struct stat st;
  ASSERT_EQ(::stat(s.homedir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_STREQ(zelkorw_getConfDir(window->engine()), s.homedir.c_str());
  // A newly created home holds no key, so the engine has no fingerprint to give and answers with a
  // null pointer.
  EXPECT_EQ(zelkorw_getMyFpr(window->engine()), nullptr);
}

// Sets one picture that exists and one that does not, so a single window shows both the scaled
// picture and the fallback.
TEST_F(WindowTest, ZonePictureFromSettingsScaledElseBuiltIn) {
  // Deliberately neither square nor 128 wide, so the size check below passes only if the picture
  // was really scaled.
  QImage red(40, 70, QImage::Format_RGB32);
  red.fill(Qt::red);
  std::string red_file = folder_.file("red.png");
  ASSERT_TRUE(red.save(QString::fromStdString(red_file)));
  corvella::WindowSettings s = window_settings(folder_, home_);
  s.bitmap_enc = red_file;
  s.bitmap_dec = folder_.file("no-such-picture.png");
  auto window = open_window(s);
  ASSERT_TRUE(window);
  QImage enc = window->encrypt_zone()->normal().toImage();
  EXPECT_EQ(enc.size(), QSize(128, 128));
  EXPECT_EQ(QColor(enc.pixel(64, 64)), QColor(Qt::red));
  QImage dec = window->decrypt_zone()->normal().toImage();
  QImage builtin = corvella::builtin_picture(corvella::Builtin::decrypt, 1.0).toImage();
  // QImage treats images of different formats as unequal even when they look the same, so both
  // sides are brought to ARGB32 first.
  EXPECT_EQ(dec.convertToFormat(QImage::Format_ARGB32), builtin.convertToFormat(QImage::Format_ARGB32));
  EXPECT_EQ(boxes_.count(), 0u);  // a picture that cannot be loaded is no failure
}

// The picture at 2.0 has twice the pixels but the same size on screen. The inverted copy is then
// compared with the normal one channel by channel at sample points.
TEST_F(WindowTest, BuiltInPicturesAtOneAndTwoTimesAndTheirInvertedCopies) {
  for (auto which : {corvella::Builtin::encrypt, corvella::Builtin::decrypt}) {
    QPixmap one = corvella::builtin_picture(which, 1.0);
    QPixmap two = corvella::builtin_picture(which, 2.0);
    EXPECT_EQ(one.size(), QSize(128, 128));
    EXPECT_EQ(two.size(), QSize(256, 256));
    EXPECT_EQ(two.deviceIndependentSize().toSize(), QSize(128, 128));
    // ARGB32 stores colours that are not multiplied by alpha. Only then does 255 - x hold for half
    // transparent pixels too.
    QImage normal = one.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage inverted = corvella::inverted_picture(one).toImage().convertToFormat(QImage::Format_ARGB32);
    // Both images are read at the same points up to (127, 127), so their sizes must agree first.
    ASSERT_EQ(inverted.size(), normal.size());
    for (QPoint p : {QPoint(0, 0), QPoint(64, 64), QPoint(100, 30), QPoint(127, 127)}) {
      QRgb a = normal.pixel(p), b = inverted.pixel(p);
      // A red of 200 must become 55, for example. Alpha is left out of the inversion, otherwise
      // transparent parts would turn opaque.
      EXPECT_EQ(qRed(b), 255 - qRed(a));
      EXPECT_EQ(qGreen(b), 255 - qGreen(a));
      EXPECT_EQ(qBlue(b), 255 - qBlue(a));
      EXPECT_EQ(qAlpha(b), qAlpha(a));
    }
  }
  QIcon icon = corvella::program_icon();
  // QIcon may hand out a smaller pixmap than was asked for, so equal sizes show that the icon can
  // really serve each of them, up to 256.
  for (int size : {16, 32, 48, 256}) EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
  // The encrypt and decrypt pictures differ.
  EXPECT_NE(corvella::builtin_picture(corvella::Builtin::encrypt, 1).toImage(),
            corvella::builtin_picture(corvella::Builtin::decrypt, 1).toImage());
}

// flash() blocks its caller but must keep the event loop running. A timer watches the zone from
// inside that loop and counts the changes of state.
TEST_F(WindowTest, FlashShowsTheInvertedPictureTwiceWhileTheWindowKeepsRepainting) {
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  corvella::Zone *zone = window->encrypt_zone();
  int inverted_seen = 0, normal_seen = 0;
  bool last = false;
  // A timer of the window's own keeps firing during the flash: the loop runs.
  QTimer probe;
  // The probe sees a state only if it fires while that state lasts, so the interval has to stay
  // well below the length of one flash phase.
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    bool now = zone->showing_inverted();
    // Counts changes, not ticks. Normal, inverted, normal, inverted, normal gives 2 and 2; the
    // normal state at the start is not counted because last begins as false.
    if (now != last) (now ? inverted_seen : normal_seen)++;
    last = now;
  });
  probe.start();
  zone->flash();
  probe.stop();
  EXPECT_EQ(inverted_seen, 2);
  // The second return to normal is counted only if the timer fires after it and before flash()
  // returns, so the loop must still run for a moment at the end.
  EXPECT_EQ(normal_seen, 2);
  EXPECT_FALSE(zone->showing_inverted());
  EXPECT_EQ(zone->pixmap().toImage(), zone->normal().toImage());
}

// Checks each list's types in order, then its end row, then the labels. The labels are loaded into
// the tables, so load_display_labels() has to come first.
TEST(FormatListsTest, RowsInOrderWithTheirDisplayLabels) {
  corvella::load_display_labels();
  struct List {
    const char *what;
    const format_entry *rows;
    std::vector<int> types;
  } lists[] = {{"full", corvella::full_formats(), {1, 2, 3, 4, 5, 13}},
               {"symmetric", corvella::symmetric_formats(), {3, 4, 5, 13}},
               {"text", corvella::text_formats(), {1, 2, 3, 4}},
               {"symmetric text", corvella::symmetric_text_formats(), {3, 4}},
               {"key file", corvella::keyfile_formats(), {14, 15}}};
  for (const List &l : lists) {
    std::vector<int> types;
    const format_entry *r = l.rows;
    // The loop leaves r on the end row, whose fields are checked next. Code that walks these lists
    // relies on FMT_END, as no length is kept.
    for (; r->type != FMT_END; ++r) types.push_back(r->type);
    EXPECT_EQ(types, l.types) << l.what;
    EXPECT_STREQ(r->label, "") << l.what;
    EXPECT_STREQ(r->extension, "") << l.what;
    EXPECT_EQ(r->min_passphrase, -1) << l.what;
    // The OR is 0 only if both fields are 0.
    EXPECT_EQ(r->public_key | r->armor, 0) << l.what;
  }
  // Indexes here are positions, not types: full[4] is type 5 and full[5] is type 13.
  const format_entry *full = corvella::full_formats();
  EXPECT_EQ(corvella::from_engine(full[0].display_label).toStdString(), "GnuPGの公開鍵暗号(*.gpg)");
  EXPECT_EQ(corvella::from_engine(full[4].display_label).toStdString(), "ZIP - Windowsの圧縮フォルダ形式互換 - (*.zip)");
  EXPECT_EQ(corvella::from_engine(full[5].display_label).toStdString(), "自己展開型圧縮暗号ファイル - Linuxのプログラム - (*.run)");
  EXPECT_STREQ(full[2].label, "gpg encrypt symmetric(*.gpg)");
  EXPECT_EQ(full[2].min_passphrase, 8);
  EXPECT_EQ(full[1].armor, 1);
  EXPECT_EQ(full[1].public_key, 1);
  EXPECT_STREQ(full[1].extension, "txt");
  EXPECT_EQ(corvella::keyfile_formats()[0].display_label, nullptr);  // English labels only
  // A string that cannot be loaded leaves the row without display label.
  corvella::strings_fail_lookups(true);
  // Loading again replaces the labels in the same rows, so the pointer taken earlier sees the
  // label disappear.
  corvella::load_display_labels();
  corvella::strings_fail_lookups(false);
  EXPECT_EQ(full[0].display_label, nullptr);
  corvella::free_display_labels();
  EXPECT_EQ(corvella::text_formats()[0].display_label, nullptr);
}

// Each id equals its position, so an id can serve as an index. The row after the twelve names has
// id 12 and an empty extension and marks the end.
TEST(FormatListsTest, ExtensionListEndsWithTypeTwelve) {
  const char *expected[] = {"gpg", "zip", "7z", "lzh", "cab", "tgz", "tar.gz", "tbz2", "tar.bz2", "tar", "gz", "bz2"};
  const archive_type_entry *r = corvella::extension_list();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r[i].id, i);
    EXPECT_STREQ(r[i].extension, expected[i]);
  }
  EXPECT_EQ(r[12].id, 12);
  EXPECT_STREQ(r[12].extension, "");
}

TEST(StringsTest, QuestionOfMyKeyAndItsFallback) {
  EXPECT_EQ(corvella::from_engine(corvella::load_string(4)).toStdString(),
            "公開鍵暗号を使用するための鍵ペアを作成しますか");
  // Room for three bytes and the terminator, far less than the Japanese text needs.
  char small[4];
  EXPECT_EQ(corvella::load_string(4, small, sizeof small), 0);  // does not fit: nothing, never cut
  EXPECT_STREQ(small, "");
  // The switch affects every later lookup in the process, so it is turned off again right after
  // the check.
  corvella::strings_fail_lookups(true);
  EXPECT_EQ(corvella::load_string(4), "Create a GPG Key Pair");
  corvella::strings_fail_lookups(false);
}

// Screenshots for scripts/screenshot-corvella.sh: the window alone, and
// with the file menu open.  Runs only when a folder is named.
TEST_F(WindowTest, Screenshot) {
  const char *dir = std::getenv("ZK_CORVELLA_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "ZK_CORVELLA_SCREENSHOT_DIR not set";
  // With an own key the public key command is enabled, so the pictures show the window as it looks
  // in normal use.
  home_.import_secret(Key::own);
  auto window = open_window(window_settings(folder_, home_));
  ASSERT_TRUE(window);
  window->move(40, 40);
  // Gives the window system time to place, frame and paint the window before its geometry is read.
  settle(500);
  QScreen *screen = window->screen();
  QRect frame = window->frameGeometry().adjusted(-8, -8, 8, 8);
  // Window 0 stands for the whole screen. Grabbing from there takes in the frame, and later the
  // open menu, neither of which is part of the window's own contents.
  EXPECT_TRUE(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                  .save(QString::fromUtf8(dir) + "/corvella.png"));
  QMenu *file = window->menuBar()->actions()[0]->menu();
  // Opens the menu without a blocking loop, so the test can go on and take the picture.
  window->menuBar()->setActiveAction(window->menuBar()->actions()[0]);
  settle(500);
  // The popup may reach beyond the window, so the picture covers both rectangles, each with a
  // margin of 8 pixels.
  QRect both = frame.united(file->geometry().adjusted(-8, -8, 8, 8));
  EXPECT_TRUE(screen->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                  .save(QString::fromUtf8(dir) + "/corvella-menu.png"));
  file->close();
  settle(200);
  // The about box blocks the call that opens it. The first function therefore opens it, and the
  // step in the list works it from within its loop.
  zk::test::run_modal(
      [&] {
        zk::test::click_menu(*window, corvella::kMenuAbout);
        return 0;
      },
      {[&](zk::test::ModalWindow &w) {
        w.pause(std::chrono::milliseconds(300));  // let the box paint
        EXPECT_TRUE(w.dialog()->grab().save(QString::fromUtf8(dir) + "/about.png"));
        w.press("ok");
      }});
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
