// Corvella's commands in-process: the menu, the zones' drops and
// double-clicks, the verbs with their argument checks, and the queue of
// verbs handed over while a command runs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QTreeWidget>
#include <QPushButton>
#include <QDropEvent>
#include <QMimeData>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>

#include "appcommon/message_box.h"
#include "appui/help_window.h"
#include "Corvella/main_window.h"
#include "Corvella/verbs.h"
#include "appui/zone.h"
#include "corvella/window_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/qt_main.h"
#include "support/unusable_keys.h"

using namespace zk::test;
using corvella::MainWindow;
using corvella::Verb;

namespace {

// The source position that a trace of the program's own code carries in its details.
const std::string kTraced = "Corvella/Corvella";

// One matching box among several is enough. Its details must hold the position and its message
// must not, so a trace that showed the position to the user would not count.
bool traced(const MessageBoxes &boxes) {
  for (const auto &b : boxes.boxes())
    // A sentence for the user; the position in the box's detailed text.
    if (b.caption == "Error" && b.details.find(kTraced) != std::string::npos &&
        b.text.find(kTraced) == std::string::npos)
      return true;
  return false;
}

// Looks for a fragment of the message, since the rest of the text varies with the path it names.
bool refused_as_too_long(const MessageBoxes &boxes) {
  for (const auto &b : boxes.boxes())
    if (b.text.find("パスが長すぎる") != std::string::npos) return true;
  return false;
}

// A drop of paths, as the zones' drop object holds it.
struct Drop {
  // Owned by this struct and released in the destructor, so the drop has to outlive the call that
  // receives d.
  zelkorw_drop *d = nullptr;
  explicit Drop(const std::vector<std::string> &paths) {
    // An expectation and not an assertion, because a fatal assertion returns from the function and
    // cannot be used in a constructor.
    EXPECT_EQ(zelkorw_drop_create(&d), 0);
    for (const auto &p : paths) EXPECT_EQ(zelkorw_drop_add_path(d, p.c_str()), 0);
  }
  ~Drop() { zelkorw_drop_release(&d); }
};

// The window is declared after the folders, the home and the boxes, so it is destroyed before
// them, while the files and the message collector it was opened with still exist.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = open_window(window_settings(folder_, home_));
    ASSERT_TRUE(window_);
    // Counts the requests to quit, so a test can tell one request from none or from two.
    QObject::connect(window_.get(), &MainWindow::quit_requested, [this] { ++quits_; });
  }
  TempDir folder_{"cv-prog-"};
  TempDir data_{"cv-data-"};
  GnupgHome home_;
  MessageBoxes boxes_;
  std::unique_ptr<MainWindow> window_;
  int quits_ = 0;
};

TEST(VerbsTest, ParseTable) {
  // Fields left out of a row are empty, so each row also checks that the parser leaves unrelated
  // fields unset. Only the first argument is taken as a verb: in "-e /d -d" the last word is a
  // name to encrypt.
  struct Row {
    const char *what;
    std::vector<std::string> args;
    Verb::Kind kind;
    std::string base, file, dest;
    std::vector<std::string> names;
  } rows[] = {
      {"nothing", {}, Verb::none},
      {"encrypt two names", {"-e", "/d", "a", "b c"}, Verb::encrypt, "/d", "", "", {"a", "b c"}},
      {"encrypt without name", {"-e", "/d"}, Verb::wrong_count},
      {"encrypt alone", {"-e"}, Verb::wrong_count},
      {"decrypt one file", {"-d", "/x.gpg"}, Verb::decrypt, "", "/x.gpg"},
      {"decrypt two files", {"-d", "/x", "/y"}, Verb::wrong_count},
      {"decrypt alone", {"-d"}, Verb::wrong_count},
      {"decrypt into", {"-dh", "/out", "/x.gpg"}, Verb::decrypt_into, "", "/x.gpg", "/out"},
      {"decrypt into, one argument", {"-dh", "/x.gpg"}, Verb::wrong_count},
      {"decrypt into, three arguments", {"-dh", "/o", "/x", "/y"}, Verb::wrong_count},
      {"verb in another case", {"-E", "/d", "a"}, Verb::none},
      {"verb in another case", {"-D", "/x"}, Verb::none},
      {"unknown verb", {"--decrypt", "/x"}, Verb::none},
      {"a name that looks like a verb", {"-e", "/d", "-d"}, Verb::encrypt, "/d", "", "", {"-d"}},
      {"sign one file", {"-s", "/x.pdf"}, Verb::sign, "", "/x.pdf"},
      {"sign two files", {"-s", "/x", "/y"}, Verb::wrong_count},
      {"sign alone", {"-s"}, Verb::wrong_count},
      {"verify one file", {"-v", "/x.sig"}, Verb::verify, "", "/x.sig"},
      {"verify two files", {"-v", "/x", "/y"}, Verb::wrong_count},
      {"verify in another case", {"-V", "/x.sig"}, Verb::none},
  };
  for (const Row &r : rows) {
    Verb v = corvella::parse_verb(r.args);
    EXPECT_EQ(v.kind, r.kind) << r.what;
    // With the wrong kind the other fields would only add follow-on failures, so the row stops
    // here.
    if (v.kind != r.kind) continue;
    EXPECT_EQ(v.base, r.base) << r.what;
    EXPECT_EQ(v.names, r.names) << r.what;
    EXPECT_EQ(v.file, r.file) << r.what;
    EXPECT_EQ(v.dest, r.dest) << r.what;
  }
  EXPECT_EQ(corvella::absolute_path("x.gpg", "/home/u"), "/home/u/x.gpg");
  // The root folder already ends in a slash, and joining must not produce "//x.gpg".
  EXPECT_EQ(corvella::absolute_path("x.gpg", "/"), "/x.gpg");
  EXPECT_EQ(corvella::absolute_path("/abs", "/home/u"), "/abs");
}

TEST_F(CommandsTest, WrongArgumentCountTracesInvalidDataAndStays) {
  const std::vector<std::vector<std::string>> cases = {
      {"-d", "a.gpg", "b.gpg"}, {"-dh", "a.gpg"}, {"-e", "/tmp"}, {"-d"}};
  for (const auto &args : cases) {
    // Boxes of its own for each case, so the count starts at zero and an earlier case's trace
    // cannot satisfy the check.
    MessageBoxes boxes;
    without_window([&] {
      window_->post_verbs(args, data_.path(), true);
      // post_verbs only queues the verb; the event loop has to run before its effect can be
      // checked.
      settle(100);
      return 0;
    });
    EXPECT_TRUE(traced(boxes)) << args[0] << " " << args.size();
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_NE(boxes.boxes()[0].details.find("Corvella/Corvella"), std::string::npos);
  }
  EXPECT_EQ(quits_, 0);  // the program stays open, also for its own verbs
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(CommandsTest, UnknownVerbOrOtherCaseDoesNothingSilently) {
  // The last entry is an empty argument list, which must be as silent as a verb in the wrong case.
  for (const auto &args : std::vector<std::vector<std::string>>{{"-E", "/d", "a"}, {"-x"}, {"-Dh", "/o", "/x"}, {}}) {
    without_window([&] {
      window_->post_verbs(args, data_.path(), true);
      settle(100);
      return 0;
    });
  }
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_EQ(quits_, 0);
}

TEST_F(CommandsTest, HandOverDuringOpenDialogRunsAfterIt) {
  bool ran_inside = false;
  ModalRun run = run_modal(
      [&] {
        click_menu(*window_, corvella::kMenuAbout);
        return 0;
      },
      {[&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialog121");
        // Posted while the dialog's own event loop is running, which is when a queued command
        // could wrongly start inside it.
        window_->post_verbs({"-d", "a.gpg", "b.gpg"}, data_.path(), false);
        // Gives that loop ample time to run the verb if nothing held it back; without the pause,
        // ran_inside would be false whatever the queue does.
        w.pause(std::chrono::milliseconds(200));
        ran_inside = traced(boxes_);
        EXPECT_EQ(window_->queue().pending(), 1u);
        w.press("ok");
      }});
  EXPECT_FALSE(ran_inside) << "a handed-over verb ran inside the dialog";
  // The dialog has closed, so the ordinary event loop can now take the waiting verb.
  settle(100);
  EXPECT_TRUE(traced(boxes_)) << "the handed-over verb never ran";
  EXPECT_EQ(window_->queue().pending(), 0u);
  EXPECT_EQ(quits_, 0);
}

TEST_F(CommandsTest, OwnVerbQuitsOnlyOnceTheQueueIsEmpty) {
  // Plain text under a .gpg name lets the decryption start without needing a key or a passphrase.
  std::string plain = data_.write("plain.gpg", "not encrypted at all\n");
  ::mkdir(data_.file("out").c_str(), 0700);
  // The own verb's operation runs; a verb handed over meanwhile waits and
  // runs before the program ends.
  window_->post_verbs({"-dh", data_.file("out"), plain}, data_.path(), true);
  // The last argument is false, which marks a verb handed over from outside. Its two files are a
  // wrong count, so the trace it leaves proves that it ran.
  window_->post_verbs({"-d", "x", "y"}, data_.path(), false);
  settle(300);
  EXPECT_TRUE(traced(boxes_)) << "the handed-over verb did not run";
  EXPECT_EQ(window_->queue().pending(), 0u);
  // Exactly one: the own verb asks to quit once, and the handed-over verb neither prevents the
  // request nor adds another.
  EXPECT_EQ(quits_, 1);
}

TEST_F(CommandsTest, HandedOverVerbDoesNotQuit) {
  std::string plain = data_.write("plain.gpg", "not encrypted at all\n");
  ::mkdir(data_.file("out").c_str(), 0700);
  // Both names are relative and come with data_ as their working folder. This is the same
  // operation as in the test above except for the last argument, so only that argument can account
  // for the missing quit.
  window_->post_verbs({"-dh", "out", "plain.gpg"}, data_.path(), false);
  settle(300);
  EXPECT_EQ(quits_, 0);
}

// Three drops that cannot be decrypted each produce one traced box and leave the zone in its
// normal colours. The second table then compares the exact sentence for the two cases that have
// one of their own.
TEST_F(CommandsTest, DecryptZoneTakesExactlyOneFile) {
  std::string a = data_.write("a.gpg", "x"), b = data_.write("b.gpg", "y");
  ::mkdir(data_.file("folder").c_str(), 0700);
  struct Case {
    const char *what;
    std::vector<std::string> paths;
  } cases[] = {{"two files", {a, b}}, {"a folder", {data_.file("folder")}}, {"a missing file", {data_.file("gone")}}};
  for (const Case &c : cases) {
    MessageBoxes boxes;
    Drop drop(c.paths);
    without_window([&] {
      window_->drop_on_decrypt(drop.d);
      return 0;
    });
    EXPECT_TRUE(traced(boxes)) << c.what;
    EXPECT_EQ(boxes.count(), 1u) << c.what;  // the trace alone: nothing ran
    // The zone is shown inverted while something is happening on it; a refused drop must not leave
    // it that way.
    EXPECT_FALSE(window_->decrypt_zone()->showing_inverted());
  }
  // Each said as what the user can do; the system's text stays in the details.
  const struct {
    std::vector<std::string> paths;
    std::string said;
  } said[] = {{{a, b}, "復号できるのは一度に一つのファイルです。ファイルを一つだけ置いてください。"},
              {{data_.file("folder")}, "フォルダは復号できません。暗号化されたファイルを一つ置いてください。"}};
  for (const auto &row : said) {
    MessageBoxes boxes;
    Drop drop(row.paths);
    window_->drop_on_decrypt(drop.d);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.texts()[0], row.said);
    // The sentence for the user does not replace the system's error text, which has to remain
    // available in the details.
    EXPECT_NE(boxes.boxes()[0].details.find("not of the expected form"), std::string::npos)
        << boxes.boxes()[0].details;
  }
}

TEST_F(CommandsTest, EncryptZoneRefusesItemsOfTwoFolders) {
  ::mkdir(data_.file("one").c_str(), 0700);
  ::mkdir(data_.file("two").c_str(), 0700);
  // The two files share no direct parent folder, whereas an encryption works with one base folder
  // and names inside it.
  Drop drop({data_.write("one/a", "a"), data_.write("two/b", "b")});
  without_window([&] {
    window_->drop_on_encrypt(drop.d);
    return 0;
  });
  EXPECT_EQ(boxes_.count(), 1u);  // the list's failure, traced; nothing encrypts
}

// Regression: a dropped or handed-over path longer than a path buffer was
// cut to fit and the cut path used; it is refused with a message instead.
TEST_F(CommandsTest, RegressionLongDroppedOrHandedOverPathIsRefusedNotCut) {
  std::string deep = data_.path();
  // Each round adds 61 bytes, a slash and 60 letters, so the path passes 300 bytes while every
  // single folder name stays within what a file system allows.
  while (deep.size() < 300) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  std::string file = deep + "/secret.gpg";
  write_file(file, "x");
  struct Case {
    const char *what;
    std::function<void()> act;
  } cases[] = {
      {"drop on decrypt", [&] { Drop d({file}); window_->drop_on_decrypt(d.d); }},
      {"drop on encrypt", [&] { Drop d({file}); window_->drop_on_encrypt(d.d); }},
      {"handed-over -d", [&] { window_->post_verbs({"-d", file}, "/", false); settle(100); }},
      {"handed-over -e", [&] { window_->post_verbs({"-e", deep, "secret.gpg"}, "/", false); settle(100); }},
      {"handed-over -dh", [&] { window_->post_verbs({"-dh", deep, data_.write("short.gpg", "x")}, "/", false); settle(100); }},
  };
  // Each route gets the same three checks. For -dh the file is short and the target folder is the
  // long path, so both kinds of argument are covered.
  for (const Case &c : cases) {
    MessageBoxes boxes;
    without_window([&] {
      c.act();
      return 0;
    });
    EXPECT_TRUE(refused_as_too_long(boxes)) << c.what;
    EXPECT_EQ(boxes.count(), 1u) << c.what;
    // The message must contain the first 280 bytes of the path. That is more than a 260-byte
    // buffer could hold, so a path cut to fit would be noticed here.
    if (boxes.count()) EXPECT_NE(boxes.texts()[0].find(file.substr(0, 280)), std::string::npos) << c.what;
  }
}

TEST_F(CommandsTest, RealDropOnDecryptZoneOfTwoFilesDecryptsNothing) {
  QMimeData mime;
  // File URLs are what a file manager supplies in a drag, so this goes through the zone's own
  // conversion instead of a ready-made drop object.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(data_.write("a.gpg", "a"))),
                QUrl::fromLocalFile(QString::fromStdString(data_.write("b.gpg", "b")))});
  corvella::Zone *zone = window_->decrypt_zone();
  // Qt delivers a drop to the widget that took the drag's entry.
  QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(64, 64), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  without_window([&] {
    QApplication::sendEvent(zone, &drop);
    EXPECT_EQ(boxes_.count(), 0u);  // the command runs once the drop has ended
    // Lets the command that the zone postponed run, still inside without_window because two files
    // must be refused without opening a dialog.
    settle(400);
    return 0;
  });
  EXPECT_TRUE(traced(boxes_));
}

TEST_F(CommandsTest, MyKeyWithoutOwnKeyAnsweredNoDoesNothing) {
  // The answer is lined up before the click, since the question is asked and answered within
  // click_menu.
  boxes_.answer(ZK_IDNO);
  without_window([&] {
    click_menu(*window_, corvella::kMenuMyKey);
    return 0;
  });
  ASSERT_EQ(boxes_.count(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].caption, "Confirmation");
  EXPECT_EQ(boxes_.boxes()[0].type, ZK_MB_ICONQUESTION | ZK_MB_YESNO);
  EXPECT_NE(boxes_.texts()[0].find("鍵ペアを作成しますか"), std::string::npos);
  // Answering No leaves the home without a key, and managing public keys stays disabled in that
  // state.
  EXPECT_FALSE(window_->action(corvella::kMenuPublicKeys)->isEnabled());
}

// A first start without an own key left a new user with two zones and no
// word of what they could do: it says so and offers a key pair, once.
TEST(FirstStartTest, WithoutOwnKeyOffersAKeyPairOnce) {
  struct Row {
    const char *what;
    bool own_key;
    const char *button;  // null: no question at all
    const char *then;    // the window the answer opens, or null
  } rows[] = {
      {"later", false, "later", nullptr},
      {"create opens the key generation", false, "create", "dialog102"},
      {"import opens the key manager", false, "import", "dialog103"},
      {"own key: nothing asked", true, nullptr, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TempDir folder("cv-first-");
    GnupgHome home;
    if (row.own_key) home.import_secret(Key::own);
    corvella::WindowSettings s = window_settings(folder, home);
    // Turns the offer on. The settings file is named as well, because it is where the program
    // notes that the question has been asked.
    s.offer_key_pair = 1;
    s.settings_file = folder.file("Corvella.ini");
    auto window = open_window(s);
    ASSERT_TRUE(window);
    MessageBoxes boxes;
    std::vector<Step> steps;
    // The steps are built from the row: first the question, then the window its answer opens. For
    // "later" there is only the first step, and with an own key there is none.
    if (row.button)
      steps.push_back([&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "dialogFirstKey");
        EXPECT_NE(w.text("static_text").find("パスフレーズによる暗号化と復号"), std::string::npos);
        EXPECT_EQ(w.text("create"), "鍵ペアを作成(&C)");
        EXPECT_EQ(w.text("import"), "鍵ペアをインポート(&I)");
        // Creating a pair is what the Enter key chooses.
        EXPECT_TRUE(w.find<QPushButton>("create")->isDefault());
        // Saves a picture only when a folder is named; the checks do not depend on it.
        if (const char *shots = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR"); shots && *shots) {
          w.pause(std::chrono::milliseconds(300));
          w.dialog()->grab().save(QString::fromUtf8(shots) + "/first-key.png", "PNG");
        }
        w.press(row.button);
      });
    if (row.then)
      steps.push_back([&](ModalWindow &w) {
        EXPECT_EQ(w.name(), row.then);
        w.close_box();
      });
    // With no steps the call must open nothing, so it runs under without_window instead of a
    // driver that has no window to wait for.
    if (steps.empty()) {
      without_window([&] {
        window->offer_key_pair();
        return 0;
      });
    } else {
      run_modal(
          [&] {
            window->offer_key_pair();
            return 0;
          },
          steps);
    }
    // Asked once: the settings file says so, and a second call asks nothing.
    const std::string ini = file_exists(s.settings_file) ? read_file(s.settings_file) : "";
    // Compares two truths: offerkeypair=0 is in the file exactly when the question was asked. With
    // an own key nothing is recorded.
    EXPECT_EQ(ini.find("offerkeypair=0") != std::string::npos, row.button != nullptr) << ini;
    without_window([&] {
      // The second call uses the same window, so the first answer has to count at once and not
      // only after a restart. For the own-key row it simply stays silent again.
      window->offer_key_pair();
      return 0;
    });
  }
}

// Thunar users had to run "QuillonMenu --register-thunar" in a terminal:
// a start finds Thunar's folder without the program's actions and adds
// them, once.
TEST(ThunarMenuTest, AStartAddsTheVerbsToThunarOnce) {
  TempDir folder("cv-thunar-");
  TempDir config("cv-thunar-conf-");
  // An existing Thunar folder without uca.xml is the state in which the actions are to be added.
  ASSERT_EQ(::mkdir(config.file("Thunar").c_str(), 0700), 0);
  // The program looks for QuillonMenu in its own folder, which is a temporary one here, so the
  // built tool is linked into it.
  ASSERT_EQ(::symlink((std::string(ZK_DIST_DIR) + "/QuillonMenu").c_str(), folder.file("QuillonMenu").c_str()), 0);
  const char *saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before the variable changes, as the pointer from getenv may no longer be valid
  // afterwards. From then on saved only tells whether the variable existed.
  const std::string old = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  GnupgHome home;
  // Imported so that the home is not that of a first start without a key.
  home.import_secret(Key::own);
  corvella::WindowSettings s = window_settings(folder, home);
  s.thunar_menu = 1;
  s.settings_file = folder.file("Corvella.ini");
  auto window = open_window(s);
  ASSERT_TRUE(window);
  window->offer_thunar_menu();
  const std::string actions = file_exists(config.file("Thunar/uca.xml")) ? read_file(config.file("Thunar/uca.xml")) : "";
  EXPECT_NE(actions.find("<unique-id>corvella-quillon-decrypt</unique-id>"), std::string::npos) << actions;
  EXPECT_NE(read_file(s.settings_file).find("thunarmenu=0"), std::string::npos);
  // Once: actions the user removed afterwards stay removed.
  ::unlink(config.file("Thunar/uca.xml").c_str());
  // The file was removed but thunarmenu=0 remains, and that record alone must stop a second
  // registration.
  window->offer_thunar_menu();
  EXPECT_FALSE(file_exists(config.file("Thunar/uca.xml")));
  // A variable that did not exist is removed and not set to an empty text, so that later tests
  // find the environment as it was.
  if (saved)
    ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// Screenshots of the key manager's real boxes: the question before a
// deletion and the refusal of the own key; and the own-key dialog's
// question before a revocation, answered No.  Runs only when a folder is
// named (ZK_DIALOGS_SCREENSHOT_DIR).
TEST(KeyBoxScreenshot, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ZK_DIALOGS_SCREENSHOT_DIR not set";
  const QString out = QString::fromUtf8(dir);
  // Real boxes are needed for a picture, so the program's own callback is installed here in place
  // of a collector.
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  // Removes the callback however the test ends. It is declared ahead of the window and therefore
  // destroyed after it, so the window never outlives the callback.
  struct Restore {
    ~Restore() { zelkorw_set_message_box(nullptr, nullptr); }
  } restore;
  TempDir folder("cv-shots-");
  GnupgHome home;
  home.import_secret(Key::own);
  home.import_public(Key::correspondent);
  auto window = open_window(window_settings(folder, home));
  ASSERT_TRUE(window);
  const auto &keys = FixtureKeys::get();
  // Selects the row of one key. Column 1 shows the fingerprint in groups, so the blanks are taken
  // out before comparing; clearing the old selection first ensures that a following button acts on
  // this key alone.
  auto pick = [](ModalWindow &w, const std::string &fpr) {
    auto *list = w.find<QTreeWidget>("list1015");
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string shown = list->topLevelItem(i)->text(1).toStdString();
      shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
      if (shown.find(fpr) != std::string::npos) list->topLevelItem(i)->setSelected(true);
    }
  };
  auto grab = [&](const char *name) {
    // Captures by copy because the returned step runs after grab has ended. Escape then closes the
    // box without agreeing to anything.
    return [=](ModalWindow &w) {
      w.pause(std::chrono::milliseconds(300));
      EXPECT_TRUE(w.dialog()->grab().save(out + "/" + name));
      w.key(Qt::Key_Escape);
    };
  };
  run_modal(
      [&] {
        click_menu(*window, corvella::kMenuPublicKeys);
        return 0;
      },
      {[&](ModalWindow &w) {
         // Two presses in a row, first on the correspondent's key and then on the own key. The
         // boxes they open are worked by the two grabs that follow in the list, in the same order.
         pick(w, keys.correspondent().fingerprint);
         w.press("button4");
         pick(w, keys.own().fingerprint);
         w.press("button4");
         w.press("ok");
       },
       grab("delete-confirm.png"), grab("delete-own.png")});
  // The own key's revocation asked first, "No" its default; Escape answers No.
  const std::string before = zk::test::listed_validity(home, keys.own().fingerprint);
  run_modal(
      [&] {
        click_menu(*window, corvella::kMenuMyKey);
        return 0;
      },
      {[&](ModalWindow &w) {
         w.press("button1025");
         w.press("ok");
       },
       grab("revoke-confirm.png")});
  EXPECT_EQ(zk::test::listed_validity(home, keys.own().fingerprint), before);
}

TEST_F(CommandsTest, AboutBoxShowsTheProjectVersionAndTheRightsLine) {
  // The box is opened twice, closed once with OK and once through its title bar, and both ways
  // must end without a message.
  for (bool close_box : {false, true}) {
    ModalRun run = run_modal(
        [&] {
          click_menu(*window_, corvella::kMenuAbout);
          return 0;
        },
        {[&](ModalWindow &w) {
          EXPECT_EQ(w.title(), "バージョン情報");
          EXPECT_EQ(w.text("static1021"), std::string("Corvella Version ") + CORVELLA_VERSION);
          EXPECT_NE(w.text("static1022").find("Copyright"), std::string::npos);
          if (close_box)
            w.close_box();
          else
            w.press("ok");
        }});
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(CommandsTest, OpenDialogsOfTheZonesAndTheMenuCancelQuietly) {
  struct Case {
    const char *what;
    std::function<void()> act;
    const char *dialog;
  } cases[] = {
      {"double-click on the encrypt zone", [&] { window_->command(corvella::kMenuEncrypt); }, "openEncrypt"},
      {"double-click on the decrypt zone", [&] { window_->command(corvella::kMenuDecrypt); }, "openDecrypt"},
      {"decrypt only", [&] { click_menu(*window_, corvella::kMenuDecryptOnly); }, "openDecryptOnly"},
  };
  for (const Case &c : cases) {
    // Closing the file dialog counts as a cancel and not as an error, so no case may leave a
    // message box behind.
    run_modal(
        [&] {
          c.act();
          return 0;
        },
        {[&](ModalWindow &w) {
          EXPECT_EQ(w.name(), c.dialog) << c.what;
          w.close_box();
        }});
  }
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(CommandsTest, DoubleClickOnAZoneOpensItsDialog) {
  run_modal(
      [&] {
        // Sends a real mouse event to the zone, which covers the link from the zone to the command
        // that the test above calls directly.
        QTest::mouseDClick(window_->decrypt_zone(), Qt::LeftButton);
        return 0;
      },
      {[&](ModalWindow &w) {
        EXPECT_EQ(w.name(), "openDecrypt");
        w.close_box();
      }});
}

TEST_F(CommandsTest, HelpShowsThePageBesideTheProgramUnlessItsPathIsTooLong) {
  // Written after the window was opened, so the page is read when help is asked for.
  write_file(folder_.file("Corvella.html"), "<html><head><title>T</title></head><body>ゾーン zones</body></html>");
  click_menu(*window_, corvella::kMenuHelp);
  ASSERT_NE(window_->help_window(), nullptr);
  EXPECT_TRUE(window_->help_window()->isVisible());
  EXPECT_NE(window_->help_window()->browser()->toPlainText().toStdString().find("ゾーン zones"), std::string::npos);
  // Escape closes it.
  window_->help_window()->activateWindow();
  // A window that is not yet active might not get the key, so the test waits for it first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_->help_window()));
  QTest::keyClick(window_->help_window()->browser(), Qt::Key_Escape);
  settle();
  // Closing may delete the window or only hide it; both are accepted, and the null check must come
  // first.
  EXPECT_TRUE(!window_->help_window() || !window_->help_window()->isVisible());
  settle(50);

  // A program folder whose help path would pass 260 bytes: nothing happens.
  std::string deep = folder_.path();
  // Ends at 250 bytes or more. The slash and the 13 bytes of Corvella.html bring that to at least
  // 264, past the limit of 260, while the folder itself can still be created.
  while (deep.size() < 250) {
    deep += "/" + std::string(40, 'h');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  corvella::WindowSettings s = window_settings(folder_, home_);
  s.program_folder = deep + "/";
  auto other = open_window(s);
  ASSERT_TRUE(other);
  click_menu(*other, corvella::kMenuHelp);
  EXPECT_EQ(other->help_window(), nullptr);
}

TEST_F(CommandsTest, ExitClosesTheWindow) {
  // Leaves through the menu action, as a user would; the window object still exists afterwards and
  // can be asked whether it is visible.
  click_menu(*window_, corvella::kMenuExit);
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace

// The tests below this function run as well: TEST registers them through static objects, which are
// set up before main is entered.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }

// An own key near its expiry is said at start-up once a day, with the
// clock the test sets; a key far from its expiry says nothing.
TEST(ExpiryReminderTest, SaidOncePerDayNearExpiry) {
  TempDir folder("cv-remind-");
  GnupgHome home;
  home.import_secret(Key::own);
  const auto &keys = FixtureKeys::get();
  // Loopback mode with an empty passphrase lets gpg change the expiry without asking anyone. Ten
  // days is near enough for the reminder to appear.
  RunResult set = home.gpg({"--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-set-expire",
                            keys.own().fingerprint, "10d"});
  ASSERT_TRUE(set.ok()) << set.describe();
  const int64_t now = static_cast<int64_t>(time(nullptr));
  struct Row {
    const char *what;
    int64_t at;             // the clock of the start
    const char *expected;   // a part of the one box, null: no box
  } rows[] = {
      {"first start: said", now, "有効期限は"},
      {"again the same day: nothing", now + 60, nullptr},
      {"the next day: said again", now + 86400, "今すぐ延長しますか"},
      {"expired: said as expired", now + 20 * 86400, "に切れました"},
      {"expired, same day: nothing", now + 20 * 86400 + 60, nullptr},
  };
  const std::string ini = folder.file("Corvella.ini");
  // Written once, outside the loop, so that what one start records is still there for the next.
  folder.write("Corvella.ini", "[Corvella]\n");
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Set before the window is opened, so that the whole start sees the same clock.
    setenv("ZK_CORVELLA_TEST_NOW", std::to_string(row.at).c_str(), 1);
    corvella::WindowSettings s = window_settings(folder, home);
    s.settings_file = ini;
    auto window = open_window(s);
    ASSERT_TRUE(window);
    // Answers No, so the reminder is counted without the own-key dialog opening.
    MessageBoxes boxes(ZK_IDNO);
    window->remind_expiry();
    if (!row.expected) {
      EXPECT_EQ(boxes.count(), 0u);
    } else {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_ICONQUESTION | ZK_MB_YESNO);
      EXPECT_NE(boxes.texts()[0].find(row.expected), std::string::npos) << boxes.texts()[0];
    }
    // This holds for the silent rows too, since an earlier row has already recorded its reminder
    // in the same file.
    EXPECT_NE(zk::test::read_file(ini).find("expiryreminded="), std::string::npos);
  }
  unsetenv("ZK_CORVELLA_TEST_NOW");
}

TEST(ExpiryReminderTest, NothingForAKeyFarFromExpiryOrWithoutOne) {
  // The null entry stands for a key without any expiry. It needs the cast because the list's
  // element type cannot be deduced from a string literal and a bare nullptr.
  for (const char *expiry : {"2y", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(expiry ? expiry : "never");
    TempDir folder("cv-remind-");
    GnupgHome home;
    home.import_secret(Key::own);
    if (expiry) {
      RunResult set = home.gpg({"--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                                "--quick-set-expire", FixtureKeys::get().own().fingerprint, expiry});
      ASSERT_TRUE(set.ok()) << set.describe();
    }
    corvella::WindowSettings s = window_settings(folder, home);
    // The file does not exist yet, so nothing recorded earlier can be the reason for the silence.
    s.settings_file = folder.file("Corvella.ini");
    auto window = open_window(s);
    ASSERT_TRUE(window);
    MessageBoxes boxes(ZK_IDNO);
    window->remind_expiry();
    EXPECT_EQ(boxes.count(), 0u);
  }
}

// Yes to the reminder opens the own-key dialog, where the expiry is
// extended; it shows the date the reminder named.
TEST(ExpiryReminderTest, YesOpensTheOwnKeyDialog) {
  TempDir folder("cv-remind-");
  GnupgHome home;
  home.import_secret(Key::own);
  RunResult set = home.gpg({"--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-set-expire",
                            FixtureKeys::get().own().fingerprint, "10d"});
  ASSERT_TRUE(set.ok()) << set.describe();
  corvella::WindowSettings s = window_settings(folder, home);
  s.settings_file = folder.file("Corvella.ini");
  auto window = open_window(s);
  ASSERT_TRUE(window);
  // Answers Yes, which is what makes remind_expiry go on to open the dialog worked by the step
  // below.
  MessageBoxes boxes(ZK_IDYES);
  std::string shown;
  std::vector<Step> steps;
  steps.push_back([&](ModalWindow &w) {
    EXPECT_EQ(w.name(), "dialog122");
    // The text is copied out while the dialog is open, as its fields cannot be read through w once
    // it has closed.
    shown = w.text("edit1020");
    w.close_box();
  });
  run_modal(
      [&] {
        window->remind_expiry();
        return 0;
      },
      steps);
  ASSERT_EQ(boxes.count(), 1u);
  // An empty text is found in any string, so without this check the comparison below could pass
  // with no date at all.
  ASSERT_FALSE(shown.empty());
  // The reminder and the dialog name the same day.
  const std::string text = boxes.texts()[0];
  EXPECT_NE(text.find(shown), std::string::npos) << text << " / " << shown;
}

// A screenshot of the real reminder box, for a key ten days from its
// expiry.  Runs only when a folder is named (ZK_DIALOGS_SCREENSHOT_DIR).
TEST(ExpiryReminderScreenshot, Screenshot) {
  const char *dir = std::getenv("ZK_DIALOGS_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ZK_DIALOGS_SCREENSHOT_DIR not set";
  const QString out = QString::fromUtf8(dir);
  // The collector used by the other reminder tests shows no window, so the real callback is
  // installed for the picture and taken away again by restore.
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  struct Restore {
    ~Restore() { zelkorw_set_message_box(nullptr, nullptr); }
  } restore;
  TempDir folder("cv-shots-");
  GnupgHome home;
  home.import_secret(Key::own);
  RunResult set = home.gpg({"--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-set-expire",
                            FixtureKeys::get().own().fingerprint, "10d"});
  ASSERT_TRUE(set.ok()) << set.describe();
  corvella::WindowSettings s = window_settings(folder, home);
  s.settings_file = folder.file("Corvella.ini");
  auto window = open_window(s);
  ASSERT_TRUE(window);
  std::vector<Step> steps;
  // The box comes from the real callback and is therefore a modal window that a step can work; the
  // pause lets it finish painting before it is saved.
  steps.push_back([&](ModalWindow &w) {
    w.pause(std::chrono::milliseconds(300));
    EXPECT_TRUE(w.dialog()->grab().save(out + "/expiry-reminder.png"));
    // Escape dismisses the question without a Yes, so no own-key dialog follows and a single step
    // is enough.
    w.key(Qt::Key_Escape);
  });
  run_modal(
      [&] {
        window->remind_expiry();
        return 0;
      },
      steps);
}
