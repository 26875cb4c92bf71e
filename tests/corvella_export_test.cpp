// The companion package export, in-process: a program folder with the
// companion's stand-in files, the real 7-Zip and gpg (or stand-in scripts
// in front of them where a run has to fail), the save dialog driven as a
// user would, and every package opened again with bsdtar to see exactly
// what it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Corvella/export_Tindrel.h"
#include "Corvella/main_window.h"
#include "Tindrel/main_window.h"
#include "appcommon/message_box.h"
#include "corvella/window_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/no_window.h"
#include "support/qt_main.h"
#include "support/run.h"
#include "support/tools.h"
#include "tindrel/companion_fixture.h"

using namespace zk::test;
using corvella::CompanionPlaces;
using corvella::MainWindow;

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
const std::string kTraced = "Corvella/export_Tindrel";
const std::string kSymmetricOnly = "You can use symmetric encryption only.\nProceed anyway ?";

// The package's entries, sorted, as a correspondent's unpacker sees them.
// All in one folder of its own, so that an unpacker leaves one folder.
const std::vector<std::string> kWithKey = {
    "Tindrel/Readme.txt", "Tindrel/Tindrel", "Tindrel/Tindrel.desktop", "Tindrel/Tindrel.en.html",
    "Tindrel/Tindrel.html", "Tindrel/Tindrel.ini", "Tindrel/bin/bsdtar", "Tindrel/bin/gpg", "Tindrel/bin/nkf", "Tindrel/conf/pubring.gpg",
    "Tindrel/libzelkorw.so"};
const std::vector<std::string> kWithoutKey = {
    "Tindrel/Readme.txt", "Tindrel/Tindrel", "Tindrel/Tindrel.desktop", "Tindrel/Tindrel.en.html",
    "Tindrel/Tindrel.html", "Tindrel/Tindrel.ini", "Tindrel/bin/bsdtar", "Tindrel/bin/gpg", "Tindrel/bin/nkf", "Tindrel/libzelkorw.so"};

void write_script(const std::string &path, const std::string &body) {
  ::unlink(path.c_str());
  write_file(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

std::string real_7za() { return std::filesystem::canonical(kSevenZip).string(); }

// A program folder: bin/7za and bin/gpg linked to the system's tools,
// libzelkorw.so, and the companion folder Tindrel/ with its templates,
// its bin/ scripts and an empty conf/.
struct ProgramFolder {
  TempDir dir{"cv-exp-"};
  ProgramFolder() {
    for (const char *sub : {"bin", "Tindrel", "Tindrel/bin", "Tindrel/conf"})
      EXPECT_EQ(::mkdir(dir.file(sub).c_str(), 0700), 0) << sub;
    EXPECT_EQ(::symlink(kSevenZip.c_str(), dir.file("bin/7za").c_str()), 0);
    EXPECT_EQ(::symlink(gpg2_path().c_str(), dir.file("bin/gpg").c_str()), 0);
    dir.write("libzelkorw.so", "stand-in engine library\n");
    write_script(dir.file("Tindrel/Tindrel"), "echo stand-in companion\n");
    dir.write("Tindrel/Tindrel.html", "<html><body>help</body></html>\n");
    dir.write("Tindrel/Tindrel.en.html", "<html><body>help in English</body></html>\n");
    write_script(dir.file("Tindrel/Tindrel.desktop"), "[Desktop Entry]\nType=Application\n");
    dir.write("Tindrel/Tindrel.ini", "[Tindrel]\ndebug=0\n");
    dir.write("Tindrel/Readme.txt", "Read me.\n");
    for (const char *tool : {"gpg", "bsdtar", "nkf"})
      write_script(dir.file(std::string("Tindrel/bin/") + tool), std::string("exec /usr/bin/") + tool + " \"$@\"\n");
  }
  std::string path() const { return dir.path() + "/"; }
  std::string file(const std::string &name) const { return dir.file(name); }
  std::string keyring() const { return dir.file("Tindrel/conf/pubring.gpg"); }
  CompanionPlaces places() const { return {path(), path() + "Tindrel/conf"}; }
};

// The save dialog of the export: its title and proposed name, then path.
Step save_as(const std::string &path) {
  return [=](ModalWindow &w) {
    ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
    EXPECT_EQ(w.title(), "Export Tindrel");
    EXPECT_EQ(w.text("fileNameEdit"), "Tindrel.zip");
    EXPECT_NE(w.text("fileTypeCombo").find("zip(*.zip)"), std::string::npos) << w.text("fileTypeCombo");
    // The whole path at once: typed key by key, the completer takes over.
    auto *edit = w.find<QLineEdit>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insert(QString::fromStdString(path));
    w.key(Qt::Key_Return);
  };
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The fingerprints of the primary keys in a keyring file.
std::vector<std::string> keys_in(const GnupgHome &home, const std::string &file) {
  auto r = home.gpg({"--with-colons", "--show-keys", file});
  EXPECT_TRUE(r.ok()) << r.describe();
  std::vector<std::string> fprs;
  bool after_pub = false;
  for (const std::string &line : lines_of(r.out)) {
    if (line.rfind("pub:", 0) == 0) after_pub = true;
    if (line.rfind("fpr:", 0) == 0 && after_pub) {
      fprs.push_back(line.substr(0, line.size() - 1).substr(line.rfind(':', line.size() - 2) + 1));
      after_pub = false;
    }
  }
  return fprs;
}

// What the export left in folder besides the named files: its private folders.
std::vector<std::string> leftovers(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".Tindrel-", 0) == 0) names.push_back(name);
  }
  return names;
}

bool has_box(const MessageBoxes &boxes, const std::string &caption, const std::string &text) {
  for (const auto &b : boxes.boxes())
    if (b.caption == caption && b.text.find(text) != std::string::npos) return true;
  return false;
}

// A traced failure: its position is the box's detailed text, not its message.
bool has_traced_box(const MessageBoxes &boxes, const std::string &caption, const std::string &source) {
  for (const auto &b : boxes.boxes())
    if (b.caption == caption && b.details.find(source) != std::string::npos &&
        b.text.find(source) == std::string::npos)
      return true;
  return false;
}

class ExportTest : public ::testing::Test {
 protected:
  // Runs the export with the save dialog answered by path.
  HRESULT export_to(const std::string &path, const char *homedir, const char *fingerprint) {
    ModalRun run = run_modal(
        [&] { return corvella::export_tindrel(nullptr, prog_.places(), homedir, fingerprint); }, {save_as(path)});
    return run.hr;
  }
  const FixtureKeys &keys_ = FixtureKeys::get();
  ProgramFolder prog_;
  TempDir out_{"cv-out-"};
};

TEST_F(ExportTest, TwiceFromTheMenuToTheSameFileGivesExactlyTheListedEntries) {
  GnupgHome home;
  home.import_secret(Key::own);
  auto window = open_window(window_settings(prog_.dir, home));
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->action(corvella::kMenuCompanion)->isEnabled());
  const std::string target = out_.file("Tindrel.zip");
  for (int round = 0; round < 2; ++round) {
    MessageBoxes boxes(ZK_IDYES);  // the second round replaces the first package
    run_modal(
        [&] {
          click_menu(*window, corvella::kMenuCompanion);
          return 0;
        },
        {save_as(target)});
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "Information");
    EXPECT_EQ(boxes.boxes().back().text, "Tindrel Exported");
    EXPECT_EQ(boxes.count(), round == 0 ? 1u : 2u) << "the second round asks about replacing";
    EXPECT_EQ(tar_entries(target), kWithKey) << "round " << round;
    EXPECT_TRUE(leftovers(out_.path()).empty());
    // An entry added to the first package would survive an update in place.
    if (round == 0) {
      out_.write("extra.txt", "not part of the package\n");
      RunOptions in_out;
      in_out.workdir = out_.path();
      ASSERT_TRUE(run({kSevenZip, "a", "-tzip", target, "extra.txt"}, in_out).ok());
    }
  }
  // The keyring in the package holds the own public key alone, and the
  // companion folder keeps the same file.
  const std::string packed = out_.file("packed.gpg");
  auto r = run({kTar, "-xOf", target, "Tindrel/conf/pubring.gpg"});
  ASSERT_TRUE(r.ok()) << r.describe();
  write_file(packed, r.out);
  EXPECT_EQ(keys_in(home, packed), std::vector<std::string>{keys_.own().fingerprint});
  EXPECT_EQ(read_file(prog_.keyring()), r.out);
  EXPECT_EQ(home.gpg({"--list-packets", packed}).out.find("secret key packet"), std::string::npos);
  // The companion and its tools stay executable.
  auto listing = run({kTar, "-tvf", target});
  for (const std::string &line : lines_of(listing.out)) {
    const std::string name = line.substr(line.rfind(' ') + 1);
    if (name == "Tindrel/Tindrel" || name == "Tindrel/Tindrel.desktop" || name.rfind("Tindrel/bin/", 0) == 0) {
      EXPECT_EQ(line.substr(0, 4), "-rwx") << line;
    }
  }
}

TEST_F(ExportTest, WithoutOwnKeyAsksFirstAndPacksNoKey) {
  GnupgHome home;  // no key at all
  write_file(prog_.keyring(), "an earlier export's keyring");
  struct Row {
    const char *what;
    int answer;
  } rows[] = {{"Yes exports without key", ZK_IDYES}, {"No ends at once", ZK_IDNO}};
  for (const Row &row : rows) {
    const std::string target = out_.file(std::string(row.what) + ".zip");
    MessageBoxes boxes(row.answer);
    HRESULT hr;
    if (row.answer == ZK_IDYES) {
      hr = export_to(target, home.path().c_str(), nullptr);
      EXPECT_EQ(hr, 0) << row.what;
      EXPECT_EQ(tar_entries(target), kWithoutKey) << row.what;
      EXPECT_EQ(boxes.boxes().back().text, "Tindrel Exported");
    } else {
      hr = without_window([&] { return corvella::export_tindrel(nullptr, prog_.places(), home.path().c_str(), nullptr); });
      EXPECT_EQ(hr, kFail) << row.what;
      EXPECT_FALSE(file_exists(target)) << row.what;
      EXPECT_EQ(boxes.count(), 1u) << "no further message: " << row.what;
    }
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirmation") << row.what;
    EXPECT_EQ(boxes.boxes()[0].text, kSymmetricOnly) << row.what;
    EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO) << row.what;
    EXPECT_EQ(read_file(prog_.keyring()), "an earlier export's keyring") << row.what;
  }
}

// Installed mode: the program folder is not written; the key goes to the
// per-user companion conf folder and is packed from there.
TEST_F(ExportTest, InstalledModeTakesTheKeyFromThePerUserConfFolder) {
  GnupgHome home;
  home.import_secret(Key::own);
  TempDir data("cv-data-");
  ASSERT_EQ(::mkdir(data.file("Tindrel").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(data.file("Tindrel/conf").c_str(), 0700), 0);
  CompanionPlaces places{prog_.path(), data.file("Tindrel/conf")};
  const std::string target = out_.file("Tindrel.zip");
  MessageBoxes boxes(ZK_IDYES);
  ModalRun run = run_modal(
      [&] { return corvella::export_tindrel(nullptr, places, home.path().c_str(), keys_.own().fingerprint.c_str()); },
      {save_as(target)});
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(tar_entries(target), kWithKey);
  EXPECT_FALSE(file_exists(prog_.keyring()));
  auto r = zk::test::run({kTar, "-xOf", target, "Tindrel/conf/pubring.gpg"});
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(r.out, read_file(data.file("Tindrel/conf/pubring.gpg")));
}

// The package's menu item stayed grey until the per-user companion folder
// was made by hand: the folders it needs are made, private, at start-up.
TEST_F(ExportTest, PerUserInstallationWithNoFolderMadeExportsFromTheMenu) {
  GnupgHome home;
  home.import_secret(Key::own);
  TempDir data("cv-data-");  // the per-user folder, empty: no Tindrel/ yet
  corvella::WindowSettings s = window_settings(prog_.dir, home);
  s.companion_conf = data.file("Tindrel/conf");
  const mode_t old_mask = ::umask(022);
  auto window = open_window(s);
  ::umask(old_mask);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->action(corvella::kMenuCompanion)->isEnabled());
  for (const char *made : {"Tindrel", "Tindrel/conf"}) {
    struct stat st {};
    ASSERT_EQ(::stat(data.file(made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
  const std::string target = out_.file("Tindrel.zip");
  MessageBoxes boxes;
  run_modal(
      [&] {
        click_menu(*window, corvella::kMenuCompanion);
        return 0;
      },
      {save_as(target)});
  ASSERT_FALSE(boxes.boxes().empty());
  EXPECT_EQ(boxes.boxes().back().text, "Tindrel Exported");
  EXPECT_EQ(tar_entries(target), kWithKey);
  EXPECT_TRUE(file_exists(data.file("Tindrel/conf/pubring.gpg")));
}

// A grey item says why it is grey.
TEST_F(ExportTest, GreyCompanionItemSaysWhy) {
  GnupgHome home;
  struct Row {
    const char *what;
    std::function<void(corvella::WindowSettings &)> change;
    const char *said;
  } rows[] = {
      {"companion files missing", [&](corvella::WindowSettings &s) { s.program_folder = out_.path() + "/"; },
       "Tindrel、bin/7za、bin/gpg"},
      {"home cannot be made",
       [&](corvella::WindowSettings &s) { s.companion_conf = out_.write("a-file", "") + "/Tindrel/conf"; },
       "a-file/Tindrel/conf"},
  };
  for (const Row &row : rows) {
    corvella::WindowSettings s = window_settings(prog_.dir, home);
    row.change(s);
    auto window = open_window(s);
    ASSERT_TRUE(window) << row.what;
    QAction *item = window->action(corvella::kMenuCompanion);
    EXPECT_FALSE(item->isEnabled()) << row.what;
    EXPECT_NE(item->toolTip().toStdString().find(row.said), std::string::npos) << item->toolTip().toStdString();
    QAction *keys = window->action(corvella::kMenuPublicKeys);
    EXPECT_FALSE(keys->isEnabled());
    EXPECT_NE(keys->toolTip().toStdString().find("自分の鍵"), std::string::npos) << keys->toolTip().toStdString();
  }
}

// gpg ends with 0 when it finds nothing to export: its status lines and
// its output decide, and no package (with a stale keyring) comes out.
TEST_F(ExportTest, AnExportThatFindsNoKeyFailsAndLeavesTheEarlierFile) {
  struct Row {
    const char *what;
    bool own_key_in_home;
    std::string fingerprint;
  } rows[] = {
      {"a fingerprint the home does not hold", true, keys_.correspondent().fingerprint},
      {"an empty home", false, keys_.own().fingerprint},
      {"an option in place of a fingerprint", true, "--armor"},
      {"a fingerprint one digit short", true, keys_.own().fingerprint.substr(1)},
  };
  for (const Row &row : rows) {
    GnupgHome home;
    if (row.own_key_in_home) home.import_secret(Key::own);
    write_file(prog_.keyring(), read_file(keys_.correspondent().public_file));  // stale
    const std::string target = out_.write("Tindrel.zip", "the user's earlier file");
    MessageBoxes boxes(ZK_IDYES);
    HRESULT hr = export_to(target, home.path().c_str(), row.fingerprint.c_str());
    EXPECT_NE(hr, 0) << row.what;
    EXPECT_TRUE(has_traced_box(boxes, "Error", kTraced)) << row.what;
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().caption, "Error") << row.what;
    EXPECT_EQ(boxes.boxes().back().text, "Failed to export Tindrel") << row.what;
    EXPECT_FALSE(has_box(boxes, "Information", "Tindrel Exported")) << row.what;
    EXPECT_EQ(read_file(target), "the user's earlier file") << row.what;
    EXPECT_TRUE(leftovers(out_.path()).empty()) << row.what;
  }
}

// Every run is examined: a missing template, a 7-Zip that fails after
// writing part of the archive, a 7-Zip that quietly leaves a name out, a
// gpg that fails; and the finished archive holds plain files alone.  Each ends in the failure message with no half-made
// package and the earlier file untouched.
TEST_F(ExportTest, AFailingRunLeavesNoHalfMadePackage) {
  const std::string seven = real_7za();
  struct Row {
    const char *what;
    std::function<void(ProgramFolder &)> spoil;
  } rows[] = {
      {"Readme.txt missing", [](ProgramFolder &p) { ::unlink(p.file("Tindrel/Readme.txt").c_str()); }},
      {"7-Zip writes part of the archive and exits 2",
       [](ProgramFolder &p) {
         write_script(p.file("bin/7za"),
                      "while [ \"$1\" != -- ]; do shift; done\nprintf 'PK half' > \"$2\"\nexit 2\n");
       }},
      {"7-Zip leaves Readme.txt out and exits 0",
       [seven](ProgramFolder &p) {
         write_script(p.file("bin/7za"), "for x; do shift; [ \"$x\" = Readme.txt ] || set -- \"$@\" \"$x\"; done\n"
                                         "exec " + seven + " \"$@\"\n");
       }},
      {"gpg exits 2", [](ProgramFolder &p) { write_script(p.file("bin/gpg"), "exit 2\n"); }},
      // 7-Zip stores a link as a link: unpacked elsewhere it points nowhere.
      {"a template that is an absolute symbolic link",
       [](ProgramFolder &p) {
         const std::string ini = p.file("Tindrel/Tindrel.ini");
         ::rename(ini.c_str(), p.file("real.ini").c_str());
         ASSERT_EQ(::symlink(p.file("real.ini").c_str(), ini.c_str()), 0);
       }},
  };
  GnupgHome home;
  home.import_secret(Key::own);
  for (const Row &row : rows) {
    ProgramFolder prog;
    row.spoil(prog);
    const std::string target = out_.write("Tindrel.zip", "the user's earlier file");
    MessageBoxes boxes(ZK_IDYES);
    ModalRun run = run_modal(
        [&] {
          return corvella::export_tindrel(nullptr, prog.places(), home.path().c_str(), keys_.own().fingerprint.c_str());
        },
        {save_as(target)});
    EXPECT_NE(run.hr, 0) << row.what;
    EXPECT_TRUE(has_traced_box(boxes, "Error", kTraced)) << row.what;
    EXPECT_TRUE(has_box(boxes, "Error", "Failed to export Tindrel")) << row.what;
    EXPECT_FALSE(has_box(boxes, "Information", "Tindrel Exported")) << row.what;
    EXPECT_EQ(read_file(target), "the user's earlier file") << row.what;
    EXPECT_TRUE(leftovers(out_.path()).empty()) << row.what;
  }
}

// The names in the companion's conf folder.
std::vector<std::string> names_in_conf(const ProgramFolder &p) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(p.file("Tindrel/conf")))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The key is exported by gpg 2 and by gpg 1.4 (which reports no EXPORTED
// line), and a link planted at conf/pubring.gpg is replaced by the key,
// never written through: the file it names stays as it was.
TEST_F(ExportTest, TheKeyGoesThroughAPrivatePartFileForEitherGpg) {
  struct Row {
    const char *what;
    Gpg gpg;
    bool planted_link;
  } rows[] = {
      {"gpg 2", Gpg::v2, false},
      {"gpg 1.4, no EXPORTED line", Gpg::v1, false},
      {"a link planted at conf/pubring.gpg", Gpg::v2, true},
      {"a dangling link planted at conf/pubring.gpg", Gpg::v1, true},
  };
  for (const Row &row : rows) {
    ProgramFolder prog;
    GnupgHome home(row.gpg);
    home.import_secret(Key::own);
    ASSERT_EQ(::unlink(prog.file("bin/gpg").c_str()), 0);
    ASSERT_EQ(::symlink(home.program().c_str(), prog.file("bin/gpg").c_str()), 0);
    const std::string victim = out_.file("victim.txt");
    ::unlink(victim.c_str());
    if (row.planted_link) {
      if (row.gpg == Gpg::v2) write_file(victim, "the file the link names");
      ASSERT_EQ(::symlink(victim.c_str(), prog.keyring().c_str()), 0);
    }
    const std::string target = out_.file("Tindrel.zip");
    MessageBoxes boxes(ZK_IDYES);
    ModalRun run = run_modal(
        [&] {
          return corvella::export_tindrel(nullptr, prog.places(), home.path().c_str(), keys_.own().fingerprint.c_str());
        },
        {save_as(target)});
    EXPECT_EQ(run.hr, 0) << row.what;
    EXPECT_TRUE(has_box(boxes, "Information", "Tindrel Exported")) << row.what;
    EXPECT_EQ(tar_entries(target), kWithKey) << row.what;
    struct stat st {};
    ASSERT_EQ(::lstat(prog.keyring().c_str(), &st), 0) << row.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << row.what << ": the keyring is a file of its own";
    EXPECT_EQ(keys_in(GnupgHome(), prog.keyring()), std::vector<std::string>{keys_.own().fingerprint}) << row.what;
    EXPECT_EQ(names_in_conf(prog), std::vector<std::string>{"pubring.gpg"}) << row.what << ": no part file stays";
    if (row.planted_link && row.gpg == Gpg::v2) EXPECT_EQ(read_file(victim), "the file the link names") << row.what;
    if (row.planted_link && row.gpg == Gpg::v1) EXPECT_FALSE(file_exists(victim)) << row.what;
    ::unlink(target.c_str());
  }
}

// The children run with the null device as standard input, from the
// program folder's bin/, with exactly the arguments named.
TEST_F(ExportTest, ChildrenGetTheNullDeviceAndTheirArgumentsAsTheyStand) {
  GnupgHome home;
  home.import_secret(Key::own);
  const std::string log = out_.file("runs.log");
  const std::string record = "{ readlink /proc/self/fd/0; printf '%s|' \"$@\"; echo; } >> " + log + "\n";
  write_script(prog_.file("bin/7za"), record + "exec " + real_7za() + " \"$@\"\n");
  write_script(prog_.file("bin/gpg"), record + "exec " + gpg2_path() + " \"$@\"\n");
  const std::string target = out_.file("a package with blanks.zip");
  MessageBoxes boxes(ZK_IDYES);
  EXPECT_EQ(export_to(target, home.path().c_str(), keys_.own().fingerprint.c_str()), 0);
  EXPECT_EQ(tar_entries(target), kWithKey);
  std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 12u) << read_file(log);  // six runs, two lines each
  for (size_t i = 0; i < lines.size(); i += 2) EXPECT_EQ(lines[i], "/dev/null") << i;
  EXPECT_EQ(lines[1].substr(0, 17), "a|-tzip|-spd|--|/") << lines[1];
  EXPECT_NE(lines[1].find(
                "/Tindrel.zip|Tindrel|Tindrel.desktop|Tindrel.html|Tindrel.en.html|Tindrel.ini|Readme.txt|bin/gpg|bin/"
                "bsdtar|bin/nkf|"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[3].find("/Tindrel.zip|libzelkorw.so|"), std::string::npos) << lines[3];
  const std::string gpg = lines[5];
  const std::string lead = "--batch|--no-tty|--yes|--homedir=" + home.path() + "|--status-fd=";
  EXPECT_EQ(gpg.substr(0, lead.size()), lead) << gpg;
  // gpg writes a private part file beside the keyring, never the keyring's name itself.
  const std::string part = "|--output=" + prog_.keyring().substr(0, prog_.keyring().rfind('/')) +
                           "/.pubring.gpg.corvella-part-";
  EXPECT_NE(gpg.find(part), std::string::npos) << gpg;
  EXPECT_NE(gpg.find("|--export|" + keys_.own().fingerprint + "|"), std::string::npos) << gpg;
  EXPECT_NE(lines[7].find("/Tindrel.zip|conf/pubring.gpg|"), std::string::npos) << lines[7];
  // Every entry moves into the package's own folder, in one run.
  EXPECT_EQ(lines[9].substr(0, 6), "rn|--|") << lines[9];
  EXPECT_NE(lines[9].find("/Tindrel.zip|Tindrel|Tindrel/Tindrel|Tindrel.desktop|Tindrel/Tindrel.desktop|"),
            std::string::npos)
      << lines[9];
  EXPECT_NE(lines[9].find("|conf/pubring.gpg|Tindrel/conf/pubring.gpg|"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[11].substr(0, 11), "l|-slt|--|/") << lines[11];
}

// A program folder whose companion folder would not fit 260 bytes: E_FAIL
// at once, no question, no dialog, no message.
TEST_F(ExportTest, ProgramFolderTooLongEndsAtOnce) {
  std::string deep = out_.path();
  while (deep.size() < 255) {
    deep += "/" + std::string(40, 'p');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  MessageBoxes boxes(ZK_IDYES);
  for (const char *fingerprint : {static_cast<const char *>(nullptr), keys_.own().fingerprint.c_str()}) {
    CompanionPlaces places{deep + "/", deep + "/Tindrel/conf"};
    HRESULT hr = without_window([&] { return corvella::export_tindrel(nullptr, places, "/nowhere", fingerprint); });
    EXPECT_EQ(hr, kFail);
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ExportTest, CancelOfTheSaveDialogDoesNothing) {
  GnupgHome home;
  home.import_secret(Key::own);
  for (bool close_box : {false, true}) {
    MessageBoxes boxes(ZK_IDYES);
    ModalRun run = run_modal(
        [&] {
          return corvella::export_tindrel(nullptr, prog_.places(), home.path().c_str(), keys_.own().fingerprint.c_str());
        },
        {[&](ModalWindow &w) {
          ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
          if (close_box)
            w.close_box();
          else
            w.key(Qt::Key_Escape);
        }});
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(file_exists(prog_.keyring()));
    EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
  }
}

// ---- the package end to end -------------------------------------------------

// The program folder the build lays out, copied (7-Zip packs a symbolic
// link as a link): the companion folder and libzelkorw.so, with bin/7za
// and bin/gpg linked to the system's tools and an empty Tindrel/conf.
struct BuiltProgramFolder {
  TempDir dir{"cv-dist-"};
  BuiltProgramFolder() {
    namespace fs = std::filesystem;
    const fs::path dist = ZK_DIST_DIR;
    EXPECT_EQ(::mkdir(dir.file("Tindrel").c_str(), 0700), 0);
    EXPECT_EQ(::mkdir(dir.file("Tindrel/bin").c_str(), 0700), 0);
    EXPECT_EQ(::mkdir(dir.file("Tindrel/conf").c_str(), 0700), 0);
    for (const char *f : {"Tindrel", "Tindrel.desktop", "Tindrel.html", "Tindrel.en.html", "Tindrel.ini", "Readme.txt", "bin/gpg",
                          "bin/bsdtar", "bin/nkf"})
      fs::copy_file(dist / "Tindrel" / f, dir.file(std::string("Tindrel/") + f));
    fs::copy_file(dist / "libzelkorw.so", dir.file("libzelkorw.so"));
    EXPECT_EQ(::mkdir(dir.file("bin").c_str(), 0700), 0);
    EXPECT_EQ(::symlink(kSevenZip.c_str(), dir.file("bin/7za").c_str()), 0);
    EXPECT_EQ(::symlink(gpg2_path().c_str(), dir.file("bin/gpg").c_str()), 0);
  }
  CompanionPlaces places() const { return {dir.path() + "/", dir.path() + "/Tindrel/conf"}; }
};

// The package unpacked by 7-Zip and by bsdtar into a fresh folder: the
// companion starts there as its own process, and, opened in-process over
// the same folder, encrypts a dropped file to the exported key, which the
// main program's key decrypts.
TEST_F(ExportTest, UnpackedPackageStartsAndEncryptsToTheExportedKey) {
  BuiltProgramFolder built;
  GnupgHome home;
  home.import_secret(Key::own);
  const std::string package = out_.file("Tindrel.zip");
  {
    MessageBoxes boxes(ZK_IDYES);
    ModalRun exported = run_modal(
        [&] {
          return corvella::export_tindrel(nullptr, built.places(), home.path().c_str(), keys_.own().fingerprint.c_str());
        },
        {save_as(package)});
    ASSERT_EQ(exported.hr, 0);
  }
  ASSERT_EQ(tar_entries(package), kWithKey);

  struct Unpacker {
    const char *what;
    std::function<std::vector<std::string>(const std::string &folder)> argv;
  } unpackers[] = {
      {"7za", [&](const std::string &f) { return std::vector<std::string>{kSevenZip, "x", "-o" + f, package}; }},
      {"bsdtar", [&](const std::string &f) { return std::vector<std::string>{kTar, "-xf", package, "-C", f}; }},
  };
  for (const Unpacker &u : unpackers) {
    SCOPED_TRACE(u.what);
    CompanionFolder unpacked(CompanionFolder::Fill::empty, "Tindrel");
    auto r = zk::test::run(u.argv(unpacked.unpack_into()));
    ASSERT_TRUE(r.ok()) << r.describe();
    // One folder of its own, with a launcher a file manager starts.
    std::vector<std::string> top;
    for (const auto &e : std::filesystem::directory_iterator(unpacked.unpack_into()))
      top.push_back(e.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"Tindrel"});
    EXPECT_EQ(::access(unpacked.file("Tindrel.desktop").c_str(), X_OK), 0);
    EXPECT_NE(read_file(unpacked.file("Tindrel.desktop")).find("Type=Application"), std::string::npos);

    {
      CompanionProcess companion(unpacked, {});
      EXPECT_TRUE(unpacked.log_shows("ready")) << unpacked.log();
    }

    std::unique_ptr<tindrel::MainWindow> window = open_companion(unpacked);
    ASSERT_TRUE(window);
    const std::string plain = out_.write(std::string(u.what) + "-letter.txt", "for the owner of the exported key\n");
    const std::string sealed = out_.file(std::string(u.what) + "-letter.txt.gpg");
    zelkorw_drop *drop = nullptr;
    ASSERT_EQ(zelkorw_drop_create(&drop), 0);
    ASSERT_EQ(zelkorw_drop_add_path(drop, plain.c_str()), 0);
    MessageBoxes boxes(ZK_IDYES);
    ModalRun encrypted = run_modal(
        [&] {
          window->drop_on_encrypt(drop);
          return 0;
        },
        {[&](ModalWindow &w) {
           ASSERT_EQ(w.name(), "saveFileDialog") << w.describe();
           w.choose("fileTypeCombo", 0);
           auto *edit = w.find<QLineEdit>("fileNameEdit");
           ASSERT_NE(edit, nullptr);
           edit->selectAll();
           edit->insert(QString::fromStdString(sealed));
           w.key(Qt::Key_Return);
         },
         press_ok_when_done()});
    zelkorw_drop_release(&drop);
    window.reset();
    ASSERT_TRUE(file_exists(sealed)) << encrypted.log;
    auto opened = home.gpg({"--decrypt", sealed});
    ASSERT_TRUE(opened.ok()) << opened.describe();
    EXPECT_EQ(opened.out, "for the owner of the exported key\n");
  }
}


// ---- screenshots ------------------------------------------------------------

// Screenshots for scripts/screenshot-export.sh, with the programs' real
// message boxes: the tools menu with the command, the question without an
// own key, the save dialog, "Tindrel Exported" and, with Readme.txt gone,
// "Failed to export Tindrel".  Runs only when a folder is named.
TEST_F(ExportTest, Screenshot) {
  const char *dir = std::getenv("ZK_EXPORT_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "ZK_EXPORT_SCREENSHOT_DIR not set";
  const QString out = QString::fromUtf8(dir);
  zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
  struct Restore {
    ~Restore() { zelkorw_set_message_box(nullptr, nullptr); }
  } restore;
  GnupgHome home;
  auto window = open_window(window_settings(prog_.dir, home));
  ASSERT_TRUE(window);
  window->move(40, 40);
  settle(500);
  QMenuBar *bar = window->menuBar();
  QMenu *tools = bar->actions()[1]->menu();
  bar->setActiveAction(bar->actions()[1]);
  settle(500);
  QRect both = window->frameGeometry().united(tools->geometry()).adjusted(-8, -8, 8, 8);
  EXPECT_TRUE(window->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                  .save(out + "/export-menu.png"));
  tools->close();
  settle(200);

  auto grab = [&](const char *name, const char *caption) {
    return [=](ModalWindow &w) {
      EXPECT_EQ(w.title(), caption) << w.describe();
      w.pause(std::chrono::milliseconds(300));  // let the window paint
      EXPECT_TRUE(w.dialog()->grab().save(out + "/" + name));
      const auto *label = w.dialog()->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
      std::printf("saved %s (%dx%d) \"%s\"\n", name, w.dialog()->width(), w.dialog()->height(),
                  label ? label->text().toUtf8().constData() : "");
      if (w.name() != "saveFileDialog") w.key(Qt::Key_Return);  // the default button
    };
  };
  auto save = [&](const std::string &path) {
    return [=](ModalWindow &w) {
      grab("export-save.png", "Export Tindrel")(w);
      save_as(path)(w);
    };
  };
  ModalRun done = run_modal(
      [&] { return corvella::export_tindrel(window.get(), prog_.places(), home.path().c_str(), nullptr); },
      {grab("export-confirm.png", "Confirmation"), save(out_.file("Tindrel.zip")),
       grab("export-done.png", "Information")});
  EXPECT_EQ(done.hr, 0);
  ::unlink(prog_.file("Tindrel/Readme.txt").c_str());
  ModalRun failed = run_modal(
      [&] { return corvella::export_tindrel(window.get(), prog_.places(), home.path().c_str(), nullptr); },
      {[](ModalWindow &w) { w.key(Qt::Key_Return); }, save_as(out_.file("again.zip")),
       grab("export-trace.png", "Error"), grab("export-failed.png", "Error")});
  EXPECT_NE(failed.hr, 0);
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
