// The tools menu's commands on text, signatures and armour driven end to
// end from the menu, in-process: the clipboard through Qt's clipboard,
// the open, save and progress windows worked as a user would, real gpg
// underneath, and every result checked again by gpg outside the program.
// Signatures dropped on the decrypt zone are verified, never taken for
// data that is "not encrypted".
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "Corvella/main_window.h"
#include "appui/strings.h"
#include "corvella/window_fixture.h"
#include "support/flow_steps.h"
#include "support/folder_choice.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/strings.h"
#include "support/tools.h"

using namespace zk::test;
using corvella::MainWindow;

namespace {

const std::string kNotEncrypted = "暗号化されたデータではありません";
const std::string kReport = "the quarterly report\nsecond line\n";

// ---- the steps of the windows ----------------------------------------------

// Puts path into a file dialog's name field in one piece and presses its
// accept button, as a user who pasted the path.
void accept_path(ModalWindow &w, const std::string &path) {
  auto *dialog = qobject_cast<QFileDialog *>(w.dialog());
  ASSERT_NE(dialog, nullptr) << w.describe();
  auto *edit = w.find<QLineEdit>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // An existing file is taken once the dialog's list knows it, as a user
  // sees it there.
  auto *model = dialog->findChild<QFileSystemModel *>();
  if (dialog->acceptMode() == QFileDialog::AcceptOpen && model) {
    dialog->setDirectory(QFileInfo(QString::fromStdString(path)).absolutePath());
    ASSERT_TRUE(w.wait_for([&] { return model->index(QString::fromStdString(path)).isValid(); },
                           std::chrono::seconds(10)));
  }
  if (auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
    if (list->selectionModel()) list->selectionModel()->clearSelection();
  edit->selectAll();
  edit->insert(QString::fromStdString(path));
  if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
  auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
  ASSERT_NE(box, nullptr);
  QPushButton *button = box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                     : QDialogButtonBox::Open);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(w.wait_for([&] { return button->isEnabled(); }, std::chrono::seconds(10)))
      << dialog->selectedFiles().join(u'|').toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}
// An open or save dialog named name, accepted with path.
Step accept(const std::string &name, const std::string &path) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), name) << w.describe();
    accept_path(w, path);
  };
}
// The save dialog of a signature with the type row chosen first.
Step save_row(int row, const std::string &path) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    w.choose("fileTypeCombo", row);
    accept_path(w, path);
  };
}
// Dialog 135: the row chosen, then OK.
Step charset(int row) {
  return [row](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog135") << w.describe();
    w.choose("combo1019", row);
    w.press("button1");
  };
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- the fixture ----------------------------------------------------------------

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.import_secret(Key::own);
    window_ = open_window(window_settings(folder_, home_));
    ASSERT_TRUE(window_);
  }
  // A command of the menu with its modal windows.
  ModalRun menu(int id, std::vector<Step> steps) {
    return run_menu(*window_, id, std::move(steps));
  }
  // A file dropped on the decrypt zone.
  ModalRun drop_on_decrypt(const std::string &path, std::vector<Step> steps) {
    zelkorw_drop *drop = nullptr;
    EXPECT_EQ(zelkorw_drop_create(&drop), 0);
    EXPECT_EQ(zelkorw_drop_add_path(drop, path.c_str()), 0);
    ModalRun run = run_modal(
        [&] {
          window_->drop_on_decrypt(drop);
          return 0;
        },
        std::move(steps));
    zelkorw_drop_release(&drop);
    return run;
  }
  // A signature of file made by gpg outside the program with key's home.
  std::string outside_signature(const GnupgHome &home, const std::string &file, const std::string &out,
                                const std::vector<std::string> &how) {
    std::vector<std::string> args = how;
    args.insert(args.end(), {"-o", out, file});
    RunResult r = home.gpg(args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return out;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  TempDir folder_{"cv-prog-"};
  TempDir data_{"cv-tools-"};
  GnupgHome home_;
  MessageBoxes boxes_;
  std::unique_ptr<MainWindow> window_;
};

// ---- the menu -----------------------------------------------------------------------

// The tools menu before: my key, public keys, —, Tindrel作成.  After: the
// same, then —, the two clipboard commands, —, sign and verify, —, armour
// and de-armour.  Every new item has a mnemonic of its own in the menu,
// and its English text when the string table cannot be read.
TEST_F(ToolsTest, ToolsMenuOffersTheNewCommandsAfterASeparatorEachWithItsOwnMnemonic) {
  struct Row {
    int id;  // 0: a separator
    const char *japanese;
    const char *english;
  } rows[] = {
      {corvella::kMenuMyKey, "自分の鍵(&M)", "&My Key"},
      {corvella::kMenuPublicKeys, "公開鍵(&E)", "Public K&eys"},
      {0, nullptr, nullptr},
      {corvella::kMenuCompanion, "Tindrel作成", "Make Tindrel"},
      {0, nullptr, nullptr},
      {corvella::kMenuEncryptClipboard, "クリップボードを暗号化(&C)", "Encrypt the &Clipboard"},
      {corvella::kMenuDecryptClipboard, "クリップボードを復号(&L)", "Decrypt the C&lipboard"},
      {0, nullptr, nullptr},
      {corvella::kMenuSign, "ファイルに署名(&S)", "&Sign a File"},
      {corvella::kMenuVerify, "署名を検証(&V)", "&Verify a Signature"},
      {0, nullptr, nullptr},
      {corvella::kMenuArmor, "ASCII形式に変換(&A)", "ASCII &Armour a File"},
      {corvella::kMenuDearmor, "ASCII形式を解除(&R)", "&Remove the ASCII Armour of a File"},
  };
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Japanese");
    corvella::strings_fail_lookups(english);
    std::unique_ptr<MainWindow> window = open_window(window_settings(folder_, home_));
    corvella::strings_fail_lookups(false);
    ASSERT_TRUE(window);
    auto *tools = window->menuBar()->findChild<QMenu *>(QStringLiteral("popup1"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title().toStdString(), english ? "&Tools" : "ツール(&T)");
    const QList<QAction *> actions = tools->actions();
    ASSERT_EQ(actions.size(), static_cast<int>(std::size(rows)));
    std::set<QChar> mnemonics;
    for (int i = 0; i < actions.size(); ++i) {
      const Row &r = rows[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(actions[i]->isSeparator(), r.id == 0);
      if (!r.id) continue;
      EXPECT_EQ(actions[i], window->action(r.id));
      const std::string text = actions[i]->text().toStdString();
      EXPECT_EQ(text, english ? r.english : r.japanese);
      const qsizetype amp = actions[i]->text().indexOf(u'&');
      if (amp >= 0) EXPECT_TRUE(mnemonics.insert(actions[i]->text().at(amp + 1).toUpper()).second) << text;
    }
  }
}

// Sign a file needs the own key: without one it is greyed like the public
// keys, with the same tool tip, and the other new commands are not.
TEST_F(ToolsTest, SignIsGreyedWithoutAnOwnKey) {
  GnupgHome empty;
  TempDir folder("cv-prog-");
  std::unique_ptr<MainWindow> window = open_window(window_settings(folder, empty));
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->action(corvella::kMenuSign)->isEnabled());
  EXPECT_EQ(window->action(corvella::kMenuSign)->toolTip(), window->action(corvella::kMenuPublicKeys)->toolTip());
  EXPECT_FALSE(window->action(corvella::kMenuSign)->toolTip().isEmpty());
  for (int id : {corvella::kMenuEncryptClipboard, corvella::kMenuDecryptClipboard, corvella::kMenuVerify,
                 corvella::kMenuArmor, corvella::kMenuDearmor})
    EXPECT_TRUE(window->action(id)->isEnabled()) << id;
  EXPECT_TRUE(window_->action(corvella::kMenuSign)->isEnabled());
  window.reset();
  empty.kill_agent();
}

// ---- the clipboard ----------------------------------------------------------------

// The clipboard's text encrypted from the menu to the own key (and signed
// with it): gpg outside decrypts it and finds the own key's good
// signature; decrypting the clipboard from the menu, in the character set
// chosen in dialog 135, gives the text back with CR LF line ends.
TEST_F(ToolsTest, ClipboardEncryptedAndDecryptedFromTheMenu) {
  const std::string text = "クリップボードの試験\nsecond line\n";
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  ModalRun enc = menu(corvella::kMenuEncryptClipboard, {encrypt_to_key_step(keys_.own().fingerprint)});
  const std::string armoured = QGuiApplication::clipboard()->text().toStdString();
  ASSERT_EQ(armoured.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u) << armoured;
  RunResult outside = home_.gpg({"--status-fd", "2", "--decrypt"}, {.input = armoured});
  ASSERT_TRUE(outside.ok()) << outside.describe();
  EXPECT_EQ(outside.out, crlf(text));
  EXPECT_TRUE(contains(outside.err, "[GNUPG:] GOODSIG " + keys_.own().key_id)) << outside.err;

  ModalRun dec = menu(corvella::kMenuDecryptClipboard, {charset(ZK_CHARSET_UTF8)});
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), crlf(text));
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// Signed text on the clipboard is verified by Decrypt the clipboard, not
// called "not encrypted": a good clear-signed or armoured signed message
// has its content offered (the save dialog starting in the working
// folder) and saved; an unknown key's is not offered.  The clipboard
// keeps its text.
TEST_F(ToolsTest, SignedTextOnTheClipboardIsVerifiedNotDecrypted) {
  GnupgHome stranger;
  stranger.import_secret(Key::correspondent);
  const std::string report = data_.write("report.txt", kReport);
  struct Case {
    const char *what;
    const GnupgHome *by;
    std::vector<std::string> how;
    bool good;
  } cases[] = {
      {"clear-signed", &home_, {"--clearsign"}, true},
      {"signed, armoured", &home_, {"--sign", "--armor"}, true},
      {"clear-signed by an unknown key", &stranger, {"--clearsign"}, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes boxes(ZK_IDYES);
    const std::string text = read_file(outside_signature(*c.by, report, data_.file("s" + std::to_string(++n)), c.how));
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    const std::string out = data_.file("content" + std::to_string(n) + ".txt");
    std::vector<Step> steps = {press_ok_when_done()};
    if (c.good)
      steps.push_back([&](ModalWindow &w) {
        ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
        EXPECT_EQ(qobject_cast<QFileDialog *>(w.dialog())->directory().absolutePath(), QDir::currentPath());
        EXPECT_EQ(w.text("fileNameEdit"), "clipboard");
        accept_path(w, out);
      });
    ModalRun run = menu(corvella::kMenuDecryptClipboard, steps);
    EXPECT_EQ(contains(run.log, "Signature Verified"), c.good) << run.log;
    if (c.good) {
      RunResult outside = home_.gpg({"--decrypt"}, {.input = text});
      ASSERT_TRUE(outside.ok()) << outside.describe();
      EXPECT_EQ(read_file(out), outside.out);
    } else {
      EXPECT_TRUE(contains(run.log, "No public key")) << run.log;
    }
    for (const std::string &t : boxes.texts()) EXPECT_FALSE(contains(t, kNotEncrypted)) << t;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
  }
  stranger.kill_agent();
}

// ---- signing and verifying ------------------------------------------------------------

// Sign a file from the menu: the open dialog, then the save dialog whose
// row picks a binary or an armoured detached signature; gpg outside
// verifies each against the file.
TEST_F(ToolsTest, SignFromTheMenuWritesADetachedSignatureThatGpgVerifies) {
  const std::string report = data_.write("report.pdf", kReport);
  struct Case {
    int row;
    std::string sig;
    bool armoured;
  } cases[] = {{0, data_.file("report.pdf.sig"), false}, {1, data_.file("report.pdf.asc"), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sig);
    ModalRun run = menu(corvella::kMenuSign,
                        {accept("openSign", report), save_row(c.row, c.sig), press_ok_when_done()});
    EXPECT_TRUE(contains(run.log, "Signature File Created")) << run.log;
    ASSERT_TRUE(::access(c.sig.c_str(), F_OK) == 0);
    EXPECT_EQ(read_file(c.sig).rfind("-----BEGIN PGP SIGNATURE-----", 0) == 0, c.armoured);
    RunResult v = home_.gpg({"--status-fd", "2", "--verify", c.sig, report});
    EXPECT_TRUE(v.ok()) << v.describe();
    EXPECT_TRUE(contains(v.err, "[GNUPG:] GOODSIG " + keys_.own().key_id)) << v.err;
  }
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// Verify from the menu, from the decrypt zone and with the "-v" verb: a
// good signature, one whose file was changed afterwards, and one by a key
// the keyring does not hold; detached (binary and armoured, the signed
// file beside it) and signed messages.  Only the good one is "Signature
// Verified"; the others say gpg's reason.  None asks for a format or says
// "not encrypted".
TEST_F(ToolsTest, GoodBadAndUnknownKeySignaturesAreToldApart) {
  GnupgHome stranger;
  stranger.import_secret(Key::correspondent);
  const std::string good = data_.write("good.txt", kReport);
  const std::string bad = data_.write("bad.txt", kReport);
  const std::string unknown = data_.write("unknown.txt", kReport);
  outside_signature(home_, good, good + ".sig", {"--detach-sign"});
  outside_signature(home_, bad, bad + ".asc", {"--detach-sign", "--armor"});
  write_file(bad, kReport + "changed afterwards\n");
  outside_signature(stranger, unknown, unknown + ".sig", {"--detach-sign"});
  const std::string signed_good = outside_signature(home_, good, data_.file("msg-good.gpg"), {"--sign"});
  const std::string signed_unknown =
      outside_signature(stranger, unknown, data_.file("msg-unknown.asc"), {"--clearsign"});
  stranger.kill_agent();

  enum How { by_menu, by_zone, by_verb };
  struct Case {
    const char *what;
    std::string file;
    bool good;
    const char *reason;  // gpg's words for a failure
  } cases[] = {
      {"good detached", good + ".sig", true, ""},
      {"changed file, armoured detached", bad + ".asc", false, "BAD signature"},
      {"unknown key, detached", unknown + ".sig", false, "No public key"},
      {"good signed message", signed_good, true, ""},
      {"unknown key, clear-signed", signed_unknown, false, "No public key"},
  };
  for (How how : {by_menu, by_zone, by_verb}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (how == by_menu ? " (menu)" : how == by_zone ? " (zone)" : " (verb)"));
      MessageBoxes boxes(ZK_IDNO);  // the content of a good signed message is not saved here
      std::vector<Step> steps;
      if (how == by_menu) steps.push_back(accept("openVerify", c.file));
      steps.push_back(press_ok_when_done());
      ModalRun run;
      if (how == by_zone) {
        run = drop_on_decrypt(c.file, steps);
      } else if (how == by_menu) {
        run = menu(corvella::kMenuVerify, steps);
      } else {
        run = run_modal(
            [&] {
              window_->post_verbs({"-v", c.file}, data_.path(), false);
              QElapsedTimer t;
              t.start();
              while ((window_->queue().busy() || window_->queue().pending() > 0 || t.elapsed() < 100) &&
                     t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
              return 0;
            },
            steps);
      }
      EXPECT_EQ(contains(run.log, "Signature Verified"), c.good) << run.log;
      EXPECT_EQ(contains(run.log, "Verify Process Failed"), !c.good) << run.log;
      if (!c.good) EXPECT_TRUE(contains(run.log, c.reason)) << run.log;
      for (const std::string &t : boxes.texts()) EXPECT_FALSE(contains(t, kNotEncrypted)) << t;
    }
  }
}

// A detached signature whose signed file is not beside it: the user picks
// the file, and the signature is checked against it.
TEST_F(ToolsTest, DetachedSignatureWithoutItsFileBesideAsksForTheSignedFile) {
  const std::string report = data_.write("report.txt", kReport);
  ASSERT_EQ(::mkdir(data_.file("sigs").c_str(), 0700), 0);
  const std::string sig = outside_signature(home_, report, data_.file("sigs/report.txt.sig"), {"--detach-sign"});
  ModalRun run = drop_on_decrypt(sig, {[&](ModalWindow &w) {
                                         ASSERT_EQ(w.name(), "openFileDialog") << w.describe();
                                         EXPECT_EQ(w.title(), "署名されたファイルを選択してください");
                                         accept_path(w, report);
                                       },
                                       press_ok_when_done()});
  EXPECT_TRUE(contains(run.log, "Signature Verified")) << run.log;
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// Signed data that carries its content (a signed message, binary,
// armoured or compressed, and clear-signed text) dropped on the decrypt
// zone or chosen in File > 復号のみ: verified, then the content is offered and saved where the user
// says; the saved bytes are the ones gpg outside takes out.
TEST_F(ToolsTest, SignedMessageOnTheDecryptZoneIsVerifiedAndItsContentSaved) {
  const std::string report = data_.write("report.txt", kReport);
  struct Case {
    const char *what;
    std::vector<std::string> how;
    std::string name;
  } cases[] = {
      {"signed, armoured", {"--sign", "--armor"}, "signed-armour.asc"},
      {"signed, compressed", {"--sign"}, "report.txt.gpg"},
      {"signed, not compressed", {"--sign", "--compress-algo", "none"}, "plain-report.gpg"},
      {"clear-signed", {"--clearsign"}, "clear.asc"},
  };
  for (bool only : {false, true})
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.what) + (only ? " (復号のみ)" : " (zone)"));
    MessageBoxes boxes(ZK_IDYES);
    const std::string prefix = only ? "only-" : "zone-";
    const std::string signed_file = outside_signature(home_, report, data_.file(prefix + c.name), c.how);
    const std::string out = data_.file(prefix + c.name + ".txt");
    Step choose_all_files = [&](ModalWindow &w) {
      // All Files: the signed data need not end in .gpg.
      qobject_cast<QFileDialog *>(w.dialog())->selectNameFilter(QStringLiteral("All Files(*.*) (*)"));
      accept("openDecryptOnly", signed_file)(w);
    };
    ModalRun run = only ? menu(corvella::kMenuDecryptOnly,
                               {choose_all_files, press_ok_when_done(), accept("saveFileDialog", out)})
                        : drop_on_decrypt(signed_file, {press_ok_when_done(), accept("saveFileDialog", out)});
    EXPECT_TRUE(contains(run.log, "Signature Verified")) << run.log;
    ASSERT_GE(boxes.count(), 2u);
    EXPECT_TRUE(contains(boxes.texts()[0], "署名されたデータの中身を保存しますか")) << boxes.texts()[0];
    EXPECT_TRUE(contains(boxes.texts()[1], "中身を保存しました")) << boxes.texts()[1];
    RunResult outside = home_.gpg({"--decrypt", signed_file});
    ASSERT_TRUE(outside.ok()) << outside.describe();
    EXPECT_EQ(read_file(out), outside.out);
    for (const std::string &t : boxes.texts()) EXPECT_FALSE(contains(t, kNotEncrypted)) << t;
  }
}

// ---- armour ---------------------------------------------------------------------------

// A file armoured from the menu and the armour removed again from the
// menu: gpg outside reads the armoured form as the same bytes, and the
// de-armoured file is the original.
TEST_F(ToolsTest, ArmourAndDearmourFromTheMenuRoundTrip) {
  const std::string binary = outside_signature(home_, data_.write("r.txt", kReport), data_.file("r.gpg"), {"--sign"});
  const std::string armoured = data_.file("r.asc");
  ModalRun a = menu(corvella::kMenuArmor, {accept("openArmor", binary), accept("saveFileDialog", armoured),
                                           press_ok_when_done()});
  EXPECT_TRUE(contains(a.log, "Ascii Armored")) << a.log;
  ASSERT_EQ(read_file(armoured).rfind("-----BEGIN PGP ARMORED FILE-----", 0), 0u) << read_file(armoured);
  RunResult outside = home_.gpg({"--dearmor"}, {.input = read_file(armoured)});
  ASSERT_TRUE(outside.ok()) << outside.describe();
  EXPECT_EQ(outside.out, read_file(binary));

  const std::string back = data_.file("back.gpg");
  ModalRun d = menu(corvella::kMenuDearmor, {accept("openDearmor", armoured), accept("saveFileDialog", back),
                                             press_ok_when_done()});
  EXPECT_TRUE(contains(d.log, "Ascii DeArmored")) << d.log;
  EXPECT_EQ(read_file(back), read_file(binary));
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// ---- folders in the open dialog of File > 圧縮・暗号化 ------------------------------

// The encrypt flow's save dialog: the symmetric row, saved as path.
Step save_symmetric(const std::string &path) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    auto *types = w.find<QComboBox>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    for (int i = 0; i < types->count(); ++i)
      if (types->itemText(i).contains(QStringLiteral("symmetric(*.gpg)"))) w.choose("fileTypeCombo", i);
    accept_path(w, path);
  };
}
Step new_passphrase(const std::string &pass) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "dialog114") << w.describe();
    w.type("edit1004", pass);
    w.type("edit1006", pass);
    w.press("ok");
  };
}

// File > 圧縮・暗号化 takes a folder without a drop: the folder selected in
// the list (with a file beside it), or the folder shown when nothing is
// selected, goes into the tar stream under its own name.
TEST_F(ToolsTest, EncryptByDialogTakesFoldersThroughTheChooseFolderButton) {
  const std::string kPass = "folder-pass-8";
  ASSERT_EQ(::mkdir(data_.file("album").c_str(), 0700), 0);
  data_.write("album/one.txt", "one\n");
  data_.write("album/two.txt", "two\n");
  data_.write("loose.txt", "loose\n");
  struct Case {
    const char *what;
    std::string folder;
    std::vector<std::string> selected;
    std::vector<std::string> entries;
  } cases[] = {
      {"a folder and a file selected", data_.path(), {"album", "loose.txt"},
       {"album/", "album/one.txt", "album/two.txt", "loose.txt"}},
      {"nothing selected: the folder shown", data_.file("album"), {}, {"album/", "album/one.txt", "album/two.txt"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = data_.file("out" + std::to_string(n++) + ".gpg");
    ModalRun run = menu(corvella::kMenuEncrypt, {[&](ModalWindow &w) {
                                                   EXPECT_EQ(w.text("chooseFolder"), "フォルダを選択(&F)");
                                                   choose_folder("openEncrypt", c.folder, c.selected)(w);
                                                 },
                                                 save_symmetric(out),
                                                  new_passphrase(kPass), press_ok_when_done()});
    EXPECT_TRUE(contains(run.log, "Encryption Completed")) << run.log;
    RunResult plain = home_.gpg({"--passphrase", kPass, "--decrypt", out});
    ASSERT_TRUE(plain.ok()) << plain.describe();
    EXPECT_EQ(zk::test::tar_entries_of_bytes(plain.out), c.entries);
  }
  EXPECT_EQ(boxes_.count(), 0u) << (boxes_.count() ? boxes_.texts()[0] : "");
}

// ---- screenshots ------------------------------------------------------------------------

// Pictures for scripts/screenshot-tools.sh: the tools menu open, the open
// dialog of File > 圧縮・暗号化 with its folder button, and the progress
// windows of a good and a bad signature.  Runs only when a folder is named.
TEST_F(ToolsTest, Screenshot) {
  const char *env = std::getenv("ZK_TOOLS_SCREENSHOT_DIR");
  if (!env) GTEST_SKIP() << "ZK_TOOLS_SCREENSHOT_DIR not set";
  const QString dir = QString::fromUtf8(env);
  window_->move(40, 40);
  settle(500);
  QScreen *screen = window_->screen();
  const QRect frame = window_->frameGeometry().adjusted(-8, -8, 8, 8);
  QMenu *tools = window_->menuBar()->actions()[1]->menu();
  window_->menuBar()->setActiveAction(window_->menuBar()->actions()[1]);
  settle(500);
  const QRect both = frame.united(tools->geometry().adjusted(-8, -8, 8, 8));
  EXPECT_TRUE(screen->grabWindow(0, both.x(), both.y(), both.width(), both.height()).save(dir + "/tools-menu.png"));
  tools->close();
  settle(200);

  ASSERT_EQ(::mkdir(data_.file("album").c_str(), 0700), 0);
  data_.write("report.txt", kReport);
  menu(corvella::kMenuEncrypt, {[&](ModalWindow &w) {
         qobject_cast<QFileDialog *>(w.dialog())->setDirectory(QString::fromStdString(data_.path()));
         w.pause(std::chrono::milliseconds(500));
         EXPECT_TRUE(w.dialog()->grab().save(dir + "/open-encrypt-folder-button.png"));
         w.close_box();
       }});

  const std::string good = data_.write("good.txt", kReport);
  outside_signature(home_, good, good + ".sig", {"--detach-sign"});
  const std::string bad = data_.write("bad.txt", kReport);
  outside_signature(home_, bad, bad + ".sig", {"--detach-sign"});
  write_file(bad, kReport + "changed\n");
  for (const auto &[file, name] : {std::pair{good, "verify-good.png"}, std::pair{bad, "verify-bad.png"}}) {
    drop_on_decrypt(file + ".sig", {[&, name = name](ModalWindow &w) {
                      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
                      w.pause(std::chrono::milliseconds(300));
                      EXPECT_TRUE(w.dialog()->grab().save(dir + "/" + name));
                      w.press("ok");
                    }});
  }
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
