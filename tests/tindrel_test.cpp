// The companion Tindrel: its format lists and recipient lookup, its window
// and menu, encryption with one key (no recipient dialog), two keys (the
// engine's recipient selection) and none (the symmetric rows alone), each
// output opened again with gpg and the main program's own key; and the
// program as a real process from a companion folder laid out as an
// unpacked package: its defaults without Tindrel.ini, its own arguments
// ignored, a second start that only brings the first to the front, and a
// read-only folder that writes under the per-user folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appui/help_window.h"
#include "appui/text.h"
#include "appui/zone.h"
#include "Tindrel/formats.h"
#include "Tindrel/main_window.h"
#include "Tindrel/recipients.h"
#include "Tindrel/settings.h"
#include "support/compositor.h"
#include "support/folder_choice.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/tools.h"
#include "tindrel/companion_fixture.h"

using namespace zk::test;
namespace fs = std::filesystem;

namespace {

const std::string kPass = "tindrel8";  // exactly the minimum length

// The settings of a window over a test's GnuPG home, tools from the system.
tindrel::Settings home_settings(const TempDir &program_folder, const GnupgHome &home) {
  tindrel::Settings s;
  s.program_folder = program_folder.path() + "/";
  s.gpg = home.program();
  s.homedir = home.path();
  s.tar = kTar;
  s.nkf = ZK_DIST_DIR "/bin/nkf";
  return s;
}

// The key IDs gpg names as recipients of file (ENC_TO), and its plaintext
// decrypted in home (with passphrase when not empty).
struct Opened {
  bool ok = false;
  std::string plain, status;
  std::vector<std::string> enc_to;
};
Opened open_gpg(const GnupgHome &home, const std::string &file, const std::string &passphrase = "") {
  std::vector<std::string> args = {"--status-fd", "2"};
  if (!passphrase.empty()) args.insert(args.end(), {"--passphrase", passphrase});
  args.insert(args.end(), {"--decrypt", file});
  auto r = home.gpg(args);
  Opened o;
  o.ok = r.ok();
  o.plain = r.out;
  o.status = r.err;
  std::istringstream in(r.err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[GNUPG:] ENC_TO ", 0) == 0) o.enc_to.push_back(line.substr(16, 16));
  std::sort(o.enc_to.begin(), o.enc_to.end());
  return o;
}

// The key ID of a key's encryption subkey.
std::string subkey_id(const FixtureKey &k) { return k.subkey_fingerprint.substr(k.subkey_fingerprint.size() - 16); }

// The save dialog of the encrypt flow: checks the type rows offered,
// chooses row and saves as path.
Step save_as(const std::string &path, int row, std::vector<std::string> *rows = nullptr) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    auto *types = w.find<QComboBox>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    if (rows) {
      rows->clear();
      for (int i = 0; i < types->count(); ++i) rows->push_back(types->itemText(i).toStdString());
    }
    w.choose("fileTypeCombo", row);
    auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
    ASSERT_NE(dialog, nullptr);
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(QString::fromStdString(path));
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton *save = box->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(w.wait_for([&] { return save->isEnabled(); }, std::chrono::seconds(10)));
    QTest::mouseClick(save, Qt::LeftButton);
  };
}

// The key selection dialog: checks it lists wanted keys, selects them all, OK.
Step select_all_keys(size_t wanted) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog111") << w.describe();
    auto *list = w.find<QTreeWidget>("list1015");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(static_cast<size_t>(list->topLevelItemCount()), wanted);
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setSelected(true);
    w.press("ok");
  };
}

// The new-passphrase box of a symmetric row (dialog 114): a passphrase one
// byte short of the minimum is refused and the box stays, then pass.
Step new_passphrase(const std::string &pass, MessageBoxes &boxes) {
  return [=, &boxes](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog114") << w.describe();
    const size_t before = boxes.count();
    const std::string short_one = pass.substr(0, 7);
    w.type("edit1004", short_one);
    w.type("edit1006", short_one);
    w.press("ok");
    EXPECT_EQ(boxes.count(), before + 1);
    EXPECT_TRUE(w.shown());
    w.type("edit1004", pass);
    w.type("edit1006", pass);
    w.press("ok");
  };
}

// Lets the event loop run for ms milliseconds.
void settle_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A drop of paths, as the zone's drop object holds it.
struct Drop {
  zelkorw_drop *d = nullptr;
  explicit Drop(const std::vector<std::string> &paths) {
    EXPECT_EQ(zelkorw_drop_create(&d), 0);
    for (const auto &p : paths) EXPECT_EQ(zelkorw_drop_add_path(d, p.c_str()), 0);
  }
  ~Drop() { zelkorw_drop_release(&d); }
};

TEST(FormatsTest, CompanionListsHoldTheGpgRowsAlone) {
  struct Row {
    const char *what;
    const format_entry *list;
    std::vector<int32_t> types, minimums;
  } rows[] = {
      {"with a key", tindrel::companion_formats(),
       {FMT_GPG_PUBKEY, FMT_GPG_PUBKEY_ARMOR, FMT_GPG_SYMMETRIC, FMT_GPG_SYMMETRIC_ARMOR}, {-1, -1, 8, 8}},
      {"without a key", tindrel::companion_symmetric_formats(), {FMT_GPG_SYMMETRIC, FMT_GPG_SYMMETRIC_ARMOR}, {8, 8}},
      {"key files", tindrel::keyfile_formats(), {FMT_KEY, FMT_KEY_ARMOR}, {-1, -1}},
  };
  for (const Row &r : rows) {
    std::vector<int32_t> types, minimums;
    for (const format_entry *e = r.list; e->type != FMT_END; ++e) {
      types.push_back(e->type);
      minimums.push_back(e->min_passphrase);
    }
    EXPECT_EQ(types, r.types) << r.what;
    EXPECT_EQ(minimums, r.minimums) << r.what;
  }
  tindrel::load_display_labels();
  EXPECT_EQ(corvella::from_engine(tindrel::companion_formats()[0].display_label).toStdString(),
            "GnuPGの公開鍵暗号(*.gpg)");
  EXPECT_EQ(corvella::from_engine(tindrel::companion_symmetric_formats()[1].display_label).toStdString(),
            "GnuPGの対称暗号テキスト形式(*.txt)");
  EXPECT_EQ(tindrel::keyfile_formats()[0].display_label, nullptr);  // English labels only
  tindrel::free_display_labels();
  EXPECT_EQ(tindrel::companion_formats()[0].display_label, nullptr);
}

class CompanionTest : public ::testing::Test {
 protected:
  void open() {
    window_ = open_companion(home_settings(folder_, home_));
    ASSERT_TRUE(window_);
  }
  TempDir folder_{"td-prog-"};
  TempDir data_{"td-data-"};
  GnupgHome home_;
  MessageBoxes boxes_;
  std::unique_ptr<tindrel::MainWindow> window_;
};

TEST_F(CompanionTest, RecipientLookupByNumberOfKeys) {
  const auto &keys = FixtureKeys::get();
  ASSERT_NO_FATAL_FAILURE(open());
  // The keyring is read anew each time: a key imported meanwhile counts.
  tindrel::Recipients none;
  ASSERT_EQ(none.look_up(window_->engine()), 0);
  EXPECT_EQ(none.keys(), 0);
  EXPECT_EQ(none.formats(), tindrel::companion_symmetric_formats());
  ASSERT_NE(none.preset(), nullptr);
  EXPECT_EQ(stringlist_get_len(none.preset()), 0);

  home_.import_public(Key::own);
  tindrel::Recipients one;
  ASSERT_EQ(one.look_up(window_->engine()), 0);
  EXPECT_EQ(one.keys(), 1);
  EXPECT_EQ(one.formats(), tindrel::companion_formats());
  ASSERT_NE(one.preset(), nullptr);
  ASSERT_EQ(stringlist_get_len(one.preset()), 1);
  EXPECT_EQ(stringlist_get_string(stringlist_get_head(one.preset())), keys.own().fingerprint);

  home_.import_public(Key::correspondent);
  tindrel::Recipients two;
  ASSERT_EQ(two.look_up(window_->engine()), 0);
  EXPECT_EQ(two.keys(), 2);
  EXPECT_EQ(two.formats(), tindrel::companion_formats());
  EXPECT_EQ(two.preset(), nullptr);  // the engine lets the user pick
  std::vector<std::string> fprs;
  for (auto *n = stringlist_get_head(two.fingerprints()); n; n = stringlist_get_next(n))
    fprs.push_back(stringlist_get_string(n));
  std::sort(fprs.begin(), fprs.end());
  std::vector<std::string> expected = {keys.own().fingerprint, keys.correspondent().fingerprint};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fprs, expected);
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(CompanionTest, WindowIsOneZoneUnderTheMenuOfTheCompanion) {
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(window_->objectName().toStdString(), "Tindrel");
  EXPECT_EQ(window_->windowTitle().toStdString(), "Tindrel");
  corvella::Zone *zone = window_->encrypt_zone();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->contentsRect().size(), QSize(128, 128));
  EXPECT_EQ(window_->findChild<corvella::Zone *>(QStringLiteral("zoneDecrypt")), nullptr);
  // One zone wide hid the title and pushed "ヘルプ" into the menu bar's
  // overflow: the window is as wide as its menu bar and its title need,
  // the zone in the middle.
  EXPECT_EQ(window_->centralWidget()->height(), zone->height());
  EXPECT_GE(window_->width(), zone->width());
  EXPECT_GE(window_->width(), window_->menuBar()->sizeHint().width());
  const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(window_->windowTitle());
  EXPECT_GE(window_->width(), title + 100);
  EXPECT_LE(std::abs(zone->geometry().center().x() - window_->centralWidget()->width() / 2), 1);
  EXPECT_EQ(window_->height(), zone->height() + window_->menuBar()->sizeHint().height());
  for (QAction *popup : window_->menuBar()->actions())
    EXPECT_TRUE(window_->menuBar()->actionGeometry(popup).right() < window_->width()) << popup->text().toStdString();

  // Menu 107: every item enabled, in the companion's order.
  std::vector<std::string> menus;
  for (QAction *popup : window_->menuBar()->actions()) {
    std::string line = popup->text().toStdString() + ":";
    for (QAction *item : popup->menu()->actions()) {
      if (item->isSeparator()) {
        line += " -";
        continue;
      }
      line += " " + item->objectName().toStdString() + "=" + item->text().toStdString();
      EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    }
    menus.push_back(line);
  }
  EXPECT_EQ(menus, (std::vector<std::string>{
                       "ファイル(&F): menu40001=暗号化(&E) - menu40016=&For your eyes only - menu40005=鍵情報(&K) - "
                       "menu40003=終了(&Q)",
                       "ヘルプ(&H): menu40008=目次(&C) - menu40009=バージョン情報(&A)"}));
}

TEST_F(CompanionTest, AboutBoxShowsTheCompanionsVersion) {
  ASSERT_NO_FATAL_FAILURE(open());
  run_modal(
      [&] {
        window_->command(tindrel::kMenuAbout);
        return 0;
      },
      {[](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog121");
        EXPECT_EQ(w.title(), "バージョン情報");
        EXPECT_EQ(w.text("static1021"), std::string("Tindrel Version ") + TINDREL_VERSION);
        w.press("ok");
      }});
}

TEST_F(CompanionTest, KeyInformationOpensThePublicKeyManagerAtOnce) {
  home_.import_public(Key::own);
  ASSERT_NO_FATAL_FAILURE(open());
  run_modal(
      [&] {
        window_->command(tindrel::kMenuKeys);
        return 0;
      },
      {[](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog103") << w.describe();
        w.close_box();
      }});
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

TEST_F(CompanionTest, HelpShowsTheCompanionsPage) {
  ASSERT_NO_FATAL_FAILURE(open());
  fs::copy_file(fs::path(ZK_DIST_DIR) / "Tindrel" / "Tindrel.html", folder_.file("Tindrel.html"));
  window_->command(tindrel::kMenuHelp);
  ASSERT_NE(window_->help_window(), nullptr);
  EXPECT_TRUE(window_->help_window()->isVisible());
}

// One key: encrypted to it without a recipient dialog, opened by the main
// program's own key.  Two keys: the engine's recipient selection lists both.
TEST_F(CompanionTest, PublicKeyEncryptionWithOneKeyAsksNoRecipientAndWithTwoOpensTheSelection) {
  const auto &keys = FixtureKeys::get();
  home_.import_public(Key::own);
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string plain = data_.write("letter.txt", "to the owner\n");
  GnupgHome owner;
  owner.import_secret(Key::own);
  owner.import_secret(Key::correspondent);

  struct Case {
    const char *what;
    std::vector<Key> more;  // imported before the drop
    std::vector<std::string> enc_to;
  } cases[] = {
      {"one key", {}, {subkey_id(keys.own())}},
      {"two keys", {Key::correspondent}, {subkey_id(keys.own()), subkey_id(keys.correspondent())}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (Key k : c.more) home_.import_public(k);
    const std::string out = data_.file("letter" + std::to_string(++n) + ".gpg");
    std::vector<std::string> rows;
    std::vector<Step> steps = {save_as(out, 0, &rows)};
    if (c.enc_to.size() > 1) steps.push_back(select_all_keys(c.enc_to.size()));
    steps.push_back(press_ok_when_done());
    Drop drop({plain});
    ModalRun run = run_modal(
        [&] {
          window_->drop_on_encrypt(drop.d);
          return 0;
        },
        steps);
    EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
    EXPECT_EQ(rows.size(), 4u);
    Opened o = open_gpg(owner, out);
    ASSERT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.plain, "to the owner\n");
    std::vector<std::string> expected = c.enc_to;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(o.enc_to, expected);
  }
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// The companion's open dialog takes a folder too: the folder selected with
// "chooseFolder" is encrypted to the one key under its own name.
TEST_F(CompanionTest, EncryptByDialogTakesAFolderThroughTheChooseFolderButton) {
  home_.import_public(Key::own);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(::mkdir(data_.file("album").c_str(), 0700), 0);
  data_.write("album/one.txt", "one\n");
  GnupgHome owner;
  owner.import_secret(Key::own);
  const std::string out = data_.file("album.gpg");
  ModalRun run = run_modal(
      [&] {
        window_->command(tindrel::kMenuEncrypt);
        return 0;
      },
      {choose_folder("openEncrypt", data_.path(), {"album"}), save_as(out, 0), press_ok_when_done()});
  EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
  Opened o = open_gpg(owner, out);
  ASSERT_TRUE(o.ok) << o.status;
  EXPECT_EQ(tar_entries(data_.write("album.tar", o.plain)), (std::vector<std::string>{"album/", "album/one.txt"}));
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

TEST_F(CompanionTest, EmptyKeyringOffersTheSymmetricRowsAloneWithTheirMinimumLength) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string plain = data_.write("note.txt", "shared secret\n");
  struct Case {
    int row;
    bool armour;
  } cases[] = {{0, false}, {1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    const std::string out = data_.file(c.armour ? "note.txt.asc.txt" : "note.txt.gpg");
    std::vector<std::string> rows;
    Drop drop({plain});
    ModalRun run = run_modal(
        [&] {
          window_->drop_on_encrypt(drop.d);
          return 0;
        },
        {save_as(out, c.row, &rows), new_passphrase(kPass, boxes_), press_ok_when_done()});
    EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string &r : rows) EXPECT_NE(r.find("symmetric"), std::string::npos) << r;
    EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, c.armour);
    Opened o = open_gpg(home_, out, kPass);
    ASSERT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.plain, "shared secret\n");
    EXPECT_TRUE(o.enc_to.empty());
  }
}

// For your eyes only with one key: the text window and the save dialog,
// no recipient question; stored as "_CONSOLE" for the owner's key.
TEST_F(CompanionTest, ForYourEyesOnlyWithOneKeyEncryptsToItWithoutAsking) {
  const auto &keys = FixtureKeys::get();
  home_.import_public(Key::own);
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string out = data_.file("message.gpg");
  ModalRun run = run_modal(
      [&] {
        window_->command(tindrel::kMenuFyeo);
        return 0;
      },
      {[](ModalWindow &w) {
         ASSERT_EQ(w.name(), "dialog113fyeo") << w.describe();
         w.type("edit1000", "only for you");
         w.press("button1");
       },
       save_as(out, 0)});
  EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"Encryption Completed."});
  GnupgHome owner;
  owner.import_secret(Key::own);
  Opened o = open_gpg(owner, out);
  ASSERT_TRUE(o.ok) << o.status;
  EXPECT_NE(o.status.find(" _CONSOLE"), std::string::npos) << o.status;
  EXPECT_NE(o.plain.find("only for you"), std::string::npos) << o.plain;
  EXPECT_EQ(o.enc_to, std::vector<std::string>{subkey_id(keys.own())});
}

// The window of a companion folder laid out as an unpacked package, over
// the settings its start-up reads there: the bin/ scripts start the
// system's tools, the keyring is conf/pubring.gpg as the export writes it.
TEST(CompanionFolderTest, UnpackedPackageEncryptsThroughItsBinScriptsToTheKeyInItsConf) {
  const auto &keys = FixtureKeys::get();
  MessageBoxes boxes;
  CompanionFolder folder;
  GnupgHome owner;
  owner.import_secret(Key::own);
  ASSERT_NO_FATAL_FAILURE(folder.add_keyring(owner, {keys.own().fingerprint}));
  folder.remove_ini();
  tindrel::Settings s = companion_settings(folder);
  EXPECT_EQ(s.gpg, folder.file("bin/gpg"));
  EXPECT_EQ(s.tar, folder.file("bin/bsdtar"));
  EXPECT_EQ(s.nkf, folder.file("bin/nkf"));
  EXPECT_EQ(s.homedir, folder.file("conf"));
  {
    auto window = open_companion(s);
    ASSERT_TRUE(window);
    TempDir data("td-data-");
    ASSERT_EQ(::mkdir(data.file("photos").c_str(), 0700), 0);
    data.write("photos/a.txt", "a\n");
    data.write("photos/b.txt", "b\n");
    const std::string out = data.file("photos.tar.gpg");
    Drop drop({data.file("photos")});
    ModalRun run = run_modal(
        [&] {
          window->drop_on_encrypt(drop.d);
          return 0;
        },
        {save_as(out, 0), press_ok_when_done()});
    EXPECT_NE(run.log.find("Encryption Completed"), std::string::npos) << run.log;
    Opened o = open_gpg(owner, out);
    ASSERT_TRUE(o.ok) << o.status;
    EXPECT_EQ(o.enc_to, std::vector<std::string>{subkey_id(keys.own())});
    EXPECT_EQ(tar_entries(data.write("photos.tar", o.plain)), (std::vector<std::string>{"photos/", "photos/a.txt", "photos/b.txt"}));
  }
  EXPECT_EQ(boxes.count(), 0u) << (boxes.count() ? boxes.texts()[0] : "");
}


// Screenshots for scripts/screenshot-tindrel.sh: the window, the window
// with its file menu open, and the recipient selection over a keyring of
// two keys.  Runs only when a folder is named.
TEST_F(CompanionTest, Screenshot) {
  const char *dir = std::getenv("ZK_TINDREL_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "ZK_TINDREL_SCREENSHOT_DIR not set";
  const QString out = QString::fromUtf8(dir);
  home_.import_public(Key::own);
  home_.import_public(Key::correspondent);
  tindrel::load_display_labels();
  ASSERT_NO_FATAL_FAILURE(open());
  window_->move(40, 40);
  settle_for(500);
  QScreen *screen = window_->screen();
  QRect frame = window_->frameGeometry().adjusted(-8, -8, 8, 8);
  EXPECT_TRUE(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(out + "/tindrel.png"));
  QMenu *file = window_->menuBar()->actions()[0]->menu();
  window_->menuBar()->setActiveAction(window_->menuBar()->actions()[0]);
  settle_for(500);
  QRect both = frame.united(file->geometry().adjusted(-8, -8, 8, 8));
  EXPECT_TRUE(
      screen->grabWindow(0, both.x(), both.y(), both.width(), both.height()).save(out + "/tindrel-menu.png"));
  file->close();
  settle_for(200);
  const std::string plain = data_.write("letter.txt", "to the owner\n");
  Drop drop({plain});
  run_modal(
      [&] {
        window_->drop_on_encrypt(drop.d);
        return 0;
      },
      {[&](ModalWindow &w) {
         w.pause(std::chrono::milliseconds(300));
         EXPECT_TRUE(w.dialog()->grab().save(out + "/tindrel-save.png"));
         w.close_box();
       }});
  run_modal(
      [&] {
        window_->drop_on_encrypt(drop.d);
        return 0;
      },
      {save_as(data_.file("letter.gpg"), 0),
       [&](ModalWindow &w) {
         ASSERT_EQ(w.name(), "dialog111") << w.describe();
         w.pause(std::chrono::milliseconds(300));
         EXPECT_TRUE(w.dialog()->grab().save(out + "/tindrel-recipients.png"));
         w.press("cancel");
       }});
  tindrel::free_display_labels();
}

// ---- the bin/ scripts ------------------------------------------------------

// The scripts start the program of their name found on PATH with the
// arguments exactly as given; a stand-in "gpg" (the system's printf under
// that name) shows what arrives.  Neither their own folder, nor the bin/
// of another companion, nor a relative PATH entry is taken: with nothing
// else on PATH they fail clearly instead of starting themselves.
TEST(CompanionScriptsTest, ToolScriptPassesArgumentsIntactAndNeverStartsItself) {
  CompanionFolder folder, other;
  TempDir stand_in("td-tool-");
  fs::create_symlink(find_program("printf"), stand_in.file("gpg"));
  const std::string gpg = folder.file("bin/gpg");
  const std::string bin = folder.file("bin"), other_bin = other.file("bin");
  struct Case {
    const char *what;
    std::string path;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  } cases[] = {
      {"blanks, quotes, empty and option-like arguments", stand_in.path(),
       {"[%s]", "a b", "", "\"q\"", "-x", "$HOME", "*"}, 0, "[a b][][\"q\"][-x][$HOME][*]"},
      {"own folder and another companion's bin before the tool", bin + ":" + other_bin + ":" + stand_in.path(),
       {"<%s>", "one"}, 0, "<one>"},
      {"only its own folder, another companion's and relative entries", bin + ":" + other_bin + ":.::bin",
       {"x"}, 127, ""},
      {"empty PATH", "", {"x"}, 127, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {gpg};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions o;
    o.env = {"PATH=" + c.path};
    o.workdir = folder.path();
    RunResult r = run(argv, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
    EXPECT_EQ(r.out, c.out);
    if (c.exit_code == 127) {
      EXPECT_NE(r.err.find("gpg was not found on PATH"), std::string::npos) << r.err;
    }
  }
  // The real tools through the scripts.
  for (const char *tool : {"gpg", "bsdtar", "nkf"}) {
    RunResult r = run({folder.file(std::string("bin/") + tool), "--version"});
    EXPECT_TRUE(r.ok()) << tool << " " << r.describe();
  }
}

// ---- the program as a real process ----------------------------------------

// The folder's entries, sorted.
std::vector<std::string> entries_of(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Without Tindrel.ini the package runs with its bin/ and conf/: conf/ is
// made private, no log is written, and its own arguments (verbs of the
// main program among them) are never read.
TEST(CompanionProcessTest, UnpackedPackageWithoutSettingsStartsWithItsBinAndConfAndIgnoresItsArguments) {
  CompanionFolder folder;
  folder.remove_ini();
  TempDir data("td-data-");
  const std::string plain = data.write("x.txt", "x\n");
  const std::vector<std::string> before = entries_of(data.path());
  CompanionProcess p(folder, {"-e", data.path(), "x.txt", "-reverse", "-style", "x"});
  ASSERT_TRUE(folder.log_shows("ready")) << folder.log();
  struct stat st {};
  ASSERT_EQ(::stat(folder.file("conf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(p.running());  // no verb ran and ended it
  EXPECT_EQ(entries_of(data.path()), before);
  EXPECT_FALSE(file_exists(folder.file("debug.log")));
}

// A tool missing from bin/ stops the start-up with a traced "not found".
TEST(CompanionProcessTest, MissingToolInBinStopsStartUpWithFileNotFound) {
  for (const char *tool : {"gpg", "bsdtar", "nkf"}) {
    SCOPED_TRACE(tool);
    CompanionFolder folder;
    folder.write_ini("[Tindrel]\r\ndebug=1\r\n");
    fs::remove(folder.file(std::string("bin/") + tool));
    CompanionProcess p(folder, {});
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(folder.log().find("ready"), std::string::npos);
    ASSERT_TRUE(file_exists(folder.file("debug.log")));
    std::string log = read_file(folder.file("debug.log"));
    EXPECT_NE(log.find("Tindrel/Tindrel"), std::string::npos) << log;
    EXPECT_NE(log.find("The file or program could not be found."), std::string::npos) << log;
  }
}

// A second start, with or without arguments, hands nothing over: the
// first only comes to the front, and stays.
TEST(CompanionProcessTest, SecondStartOnlyBringsTheFirstToTheFront) {
  CompanionFolder folder;
  CompanionProcess first(folder, {});
  ASSERT_TRUE(folder.log_shows("ready")) << folder.log();
  int n = 0;
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"-e", "/tmp", "a b"}}) {
    CompanionProcess second(folder, args);
    EXPECT_EQ(second.wait(), 0);
    ++n;
    std::string expected;
    for (int i = 0; i < n; ++i) expected += "activated\t0\n";
    EXPECT_TRUE(folder.log_shows("ready\n" + expected)) << folder.log();
  }
  EXPECT_TRUE(first.running());
}

// Under sway, which hands out activation tokens and honours them, a second
// start brings the companion forward again after another program's window
// took the keyboard from it: it asks the compositor for a token and hands
// it over, and the running window comes forward with it.
TEST(CompanionUnderWayland, ASecondStartBringsTheFirstForwardWithATokenOfTheCompositor) {
  const std::string flower = find_program("weston-flower");
  if (flower.empty()) GTEST_SKIP() << "weston-flower (package weston) is missing";
  Compositor sway(Compositor::Kind::sway);
  if (!sway.started()) GTEST_SKIP() << "no compositor with activation: " << sway.why_not();
  auto focus_reaches = [&sway](const std::string &app_id) {
    for (int t = 0; t < 10000; t += 100) {
      if (sway.focused_app_id() == app_id) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  CompanionFolder folder;
  CompanionProcess first(folder, {}, {}, sway.environment());
  ASSERT_TRUE(folder.log_shows("ready")) << folder.log();
  ASSERT_TRUE(focus_reaches("org.corvella.Tindrel")) << sway.focused_app_id();
  pid_t other = spawn({flower}, sway.environment());
  ASSERT_GT(other, 0);
  EXPECT_TRUE(focus_reaches("org.freedesktop.weston.flower")) << sway.focused_app_id();
  CompanionProcess second(folder, {}, {}, sway.environment());
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(folder.log_shows("activated\t0\n")) << folder.log();
  EXPECT_TRUE(focus_reaches("org.corvella.Tindrel")) << sway.focused_app_id();
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);
  EXPECT_TRUE(first.running());
}

// A companion folder that is not writable (the installed one under /usr)
// keeps its conf/ and logs in the per-user folder's Tindrel/, where the
// main program's export writes the companion's keyring.  The read-only
// bind mount lives in a mount namespace of the program's own.
TEST(CompanionProcessTest, ReadOnlyFolderWritesOnlyUnderThePerUserFolder) {
  if (!run({"unshare", "-m", "true"}).ok()) GTEST_SKIP() << "no mount namespace for a read-only folder";
  CompanionFolder folder;
  zk::test::write_file(folder.path() + "/.corvella-installed", "installed\n");  // as the install step leaves it
  TempDir outside("td-outside-"), data("td-xdg-data-"), config("td-xdg-config-");
  fs::create_symlink(outside.write("test.log", ""), folder.log_file());
  const std::string user = data.file("Corvella/Tindrel");
  struct Case {
    const char *what;
    std::string ini;
    bool opens;
  } cases[] = {
      {"the window with its home", "[Tindrel]\ndebug=1\n", true},
      // A missing tool is traced into the per-user folder's debug.log.
      {"a missing tool", "[Tindrel]\ndebug=1\nnkfexe=%APPBIN%/bin/none\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    folder.write_ini(c.ini);
    outside.write("test.log", "");
    const std::vector<std::string> before = entries_of(folder.path());
    {
      CompanionProcess p(folder, {},
                         {find_program("unshare"), "-m", "sh", "-c",
                          "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder.path()},
                         {"XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(), "APPDATA"});
      if (c.opens) {
        EXPECT_TRUE(folder.log_shows("ready")) << folder.log();
        EXPECT_TRUE(p.running());
      } else {
        EXPECT_EQ(p.wait(), 0);
        EXPECT_EQ(folder.log(), "");
      }
    }
    EXPECT_EQ(entries_of(folder.path()), before);
  }
  struct stat st {};
  ASSERT_EQ(::stat((user + "/conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(file_exists(user + "/debug.log"));
  EXPECT_NE(read_file(user + "/debug.log").find("Tindrel/Tindrel"), std::string::npos);
  end_agent(user + "/conf");
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
