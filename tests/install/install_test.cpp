// The install step: the program folder under <prefix>/lib/corvella, the
// corvella link, the desktop entries, the metainfo and the icons, checked
// in a fresh staging prefix with the desktop's own validators.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace zk::test {
namespace {

// Installs the build once into a temporary prefix and checks the result from outside: modes and
// links with lstat, library lookup with ldd, desktop and metainfo files with their validators, and
// the small launchers by running them. The tests of the fixture share that one tree through
// prefix_, which is filled before the first of them and dropped after the last, so a test must
// leave the tree as it found it. Tests that need a program missing from the machine skip
// themselves. The two tests outside the fixture make installs of their own, because they need
// another prefix or a staging folder.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the install runs, so TearDownTestSuite has the folder to delete even when the
    // assertion below ends this function early.
    prefix_ = new TempDir("zk-install-");
    RunResult r = install_into(prefix_->path());
    ASSERT_EQ(r.exit_code, 0) << r.describe();
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  // Takes a path without a leading slash. It dereferences prefix_, so it works only between the
  // suite's set-up and tear-down, not in a static initialiser.
  static std::string at(const std::string &relative) { return prefix_->path() + "/" + relative; }
  // A pointer rather than an object, so the folder is made when the suite starts and not while the
  // test program loads.
  static TempDir *prefix_;
};
TempDir *InstallTest::prefix_ = nullptr;

TEST_F(InstallTest, LaysOutTheProgramFolderAndTheShareFolder) {
  enum Kind { kProgram, kFile, kLink };
  struct Row {
    std::string path;
    Kind kind;
    std::string link;  // the link's text, for kLink
  };
  std::vector<Row> rows = {
      {"lib/corvella/Corvella", kProgram, ""},
      {"lib/corvella/CorvellaOp", kProgram, ""},
      {"lib/corvella/QuillonMenu", kProgram, ""},
      {"lib/corvella/corvella-open", kProgram, ""},
      {"lib/corvella/libzelkorw.so", kFile, ""},
      {"lib/corvella/libQuillon.so", kFile, ""},
      {"lib/corvella/Corvella.html", kFile, ""},
      {"lib/corvella/Corvella.en.html", kFile, ""},
      {"lib/corvella/Corvella.ini", kFile, ""},
      {"lib/corvella/.corvella-installed", kFile, ""},  // the installed mode's marker
      {"lib/corvella/Tindrel/.corvella-installed", kFile, ""},
      {"lib/corvella/bin/7za", kProgram, ""},
      {"bin/corvella", kLink, "../lib/corvella/Corvella"},
      {"share/applications/org.corvella.Corvella.desktop", kFile, ""},
      {"share/applications/org.corvella.CorvellaOp.desktop", kFile, ""},
      {"share/metainfo/org.corvella.Corvella.metainfo.xml", kFile, ""},
      {"share/icons/hicolor/scalable/apps/org.corvella.Corvella.svg", kFile, ""},
      {"share/kio/servicemenus/corvella-encrypt.desktop", kFile, ""},
      {"share/kio/servicemenus/corvella-decrypt.desktop", kFile, ""},
      {"share/nemo/actions/corvella-encrypt.nemo_action", kFile, ""},
      {"share/nemo/actions/corvella-decrypt.nemo_action", kFile, ""},
      {"share/kio/servicemenus/corvella-sign.desktop", kFile, ""},
      {"share/kio/servicemenus/corvella-verify.desktop", kFile, ""},
      {"share/nemo/actions/corvella-sign.nemo_action", kFile, ""},
      {"share/nemo/actions/corvella-verify.nemo_action", kFile, ""},
      {"share/nautilus-python/extensions/corvella_quillon.py", kFile, ""},
  };
  // The expected link text is the path find_program gives in this run, so the install step must
  // have linked to the very same path; another copy of the tool elsewhere fails the row.
  for (const char *tool : {"gpg", "bsdtar", "nkf"})
    rows.push_back({std::string("lib/corvella/bin/") + tool, kLink, find_program(tool)});
  for (int size : kIconSizes) {
    std::string s = std::to_string(size);
    rows.push_back({"share/icons/hicolor/" + s + "x" + s + "/apps/org.corvella.Corvella.png", kFile, ""});
  }
  // The companion folder.
  rows.push_back({"lib/corvella/Tindrel/Tindrel", kProgram, ""});
  // kProgram asks for the execute bits here, which the entries under share/applications, listed as
  // kFile, need not have.
  rows.push_back({"lib/corvella/Tindrel/Tindrel.desktop", kProgram, ""});  // the package's launcher
  for (const char *file : {"Tindrel.html", "Tindrel.en.html", "Tindrel.ini", "Readme.txt"})
    rows.push_back({std::string("lib/corvella/Tindrel/") + file, kFile, ""});
  rows.push_back({"share/applications/org.corvella.Tindrel.desktop", kFile, ""});
  rows.push_back({"share/icons/hicolor/scalable/apps/org.corvella.Tindrel.svg", kFile, ""});
  for (int size : kIconSizes) {
    std::string s = std::to_string(size);
    rows.push_back({"share/icons/hicolor/" + s + "x" + s + "/apps/org.corvella.Tindrel.png", kFile, ""});
  }
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    std::string path = at(row.path);
    struct stat st;
    // lstat does not follow links: a link is seen as a link, and one lying where a regular file
    // belongs fails S_ISREG. The assertion ends the test at the first missing path, since st holds
    // nothing usable then.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << "missing";
    switch (row.kind) {
      case kProgram:
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask asks for at least these bits and ignores the others: 0775 & 0755 is 0755 and
        // passes, 0744 & 0755 is 0744 and fails.
        EXPECT_EQ(st.st_mode & 0755, 0755u);
        break;
      case kFile:
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Execute bits are masked out, so 0755 passes as a plain file too, while 0600 fails
        // because group and others cannot read it.
        EXPECT_EQ(st.st_mode & 0644, 0644u);
        break;
      case kLink:
        ASSERT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(link_text(path), row.link);
        // access follows the link, so this fails for a dangling link whose text was right, and for
        // a target that cannot be executed.
        EXPECT_EQ(::access(path.c_str(), X_OK), 0) << "the link leads nowhere";
        break;
    }
  }
  // Each PNG is its size, and each of the 2x folder (NxN@2) twice that.
  for (int size : kIconSizes) {
    std::string s = std::to_string(size);
    for (const char *app : {"org.corvella.Corvella", "org.corvella.Tindrel"}) {
      SCOPED_TRACE(std::string(app) + " " + s);
      // png_size gives {0, 0} for a file that is no PNG, which equals no size in the list, so a
      // damaged file fails here as well.
      EXPECT_EQ(png_size(at("share/icons/hicolor/" + s + "x" + s + "/apps/" + app + ".png")),
                std::make_pair(size, size));
      // The @2 folders are not among the rows above, so this is their only check: 16x16@2 must
      // hold an image of 32 by 32, 256x256@2 one of 512 by 512.
      EXPECT_EQ(png_size(at("share/icons/hicolor/" + s + "x" + s + "@2/apps/" + app + ".png")),
                std::make_pair(2 * size, 2 * size));
    }
  }
}

TEST_F(InstallTest, ProgramsFindTheirLibraryBesideThem) {
  // The option editor links no engine.
  for (const auto &[program, engine] : {std::pair{"lib/corvella/Corvella", true}, {"lib/corvella/Tindrel/Tindrel", true},
                                      {"lib/corvella/CorvellaOp", false}}) {
    RunResult r = run({"ldd", at(program)});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The installed folder is part of the text searched for, so a library resolved from the build
    // tree or the system does not count. Comparing with engine tests both ways: the two programs
    // marked true must load it from there, CorvellaOp must not.
    EXPECT_EQ(r.out.find("libzelkorw.so => " + at("lib/corvella/")) != std::string::npos, engine)
        << program << "\n" << r.out;
    // ldd may exit 0 with a library unresolved and only say so in its output, so the exit code
    // above is not enough.
    EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  }
}

TEST_F(InstallTest, SevenZipLauncherRunsSevenZip) {
  // The command "i" lists what 7-Zip supports and needs no archive, so it tests the launcher
  // alone.
  RunResult r = run({at("lib/corvella/bin/7za"), "i"});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_NE(r.out.find("7-Zip"), std::string::npos) << r.out;
}

TEST_F(InstallTest, DesktopEntriesValidateAndStartInstalledPrograms) {
  std::string validate = find_program("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
  struct Row {
    const char *id;
    std::string program;     // the first word of Exec
    std::string field_code;  // the rest of Exec
  };
  std::vector<Row> rows = {
      {"org.corvella.Corvella", at("lib/corvella/corvella-open"), "%f"},
      {"org.corvella.CorvellaOp", at("lib/corvella/CorvellaOp"), ""},
  };
  rows.push_back({"org.corvella.Tindrel", at("lib/corvella/Tindrel/Tindrel"), ""});
  for (const Row &row : rows) {
    SCOPED_TRACE(row.id);
    std::string path = at(std::string("share/applications/") + row.id + ".desktop");
    RunResult r = run({validate, path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Hints (a second category, say) are advice; errors and warnings fail.
    for (const std::string &line : lines(r.out + r.err)) {
      // Both streams are searched, so it does not matter to which one the validator writes its
      // messages.
      EXPECT_EQ(line.find("error:"), std::string::npos) << line;
      EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
    }
    KeyFile entry = read_key_file(path);
    std::vector<std::string> exec = split_desktop_exec(entry["Exec"]);
    // A key missing from the file reads as an empty string through operator[]; this assertion
    // guards the exec[0] below.
    ASSERT_FALSE(exec.empty());
    EXPECT_EQ(exec[0], row.program);
    EXPECT_EQ(::access(exec[0].c_str(), X_OK), 0) << exec[0];
    std::string rest;
    // Joins the arguments after the program with single spaces: {program, "%f"} gives "%f", and a
    // program alone gives "", as the rows expect.
    for (size_t i = 1; i < exec.size(); ++i) rest += (rest.empty() ? "" : " ") + exec[i];
    EXPECT_EQ(rest, row.field_code);
    // An entry without TryExec gives an empty path here, which access refuses, so the key is
    // required.
    EXPECT_EQ(::access(entry["TryExec"].c_str(), X_OK), 0) << entry["TryExec"];
    EXPECT_EQ(entry["Type"], "Application");
    // row.id is a C string; making one side a std::string compares the text and not the pointers.
    // CorvellaOp shares the main program's icon.
    EXPECT_EQ(entry["Icon"], row.id == std::string("org.corvella.Tindrel") ? "org.corvella.Tindrel"
                                                                          : "org.corvella.Corvella");
  }
  KeyFile corvella = read_key_file(at("share/applications/org.corvella.Corvella.desktop"));
  EXPECT_EQ(corvella["MimeType"], "application/pgp-encrypted;");
}

// The desktop entry's command hands one file to the main program's
// decrypt verb, and nothing when started from the menu.
TEST_F(InstallTest, OpenerPassesOneFileToTheDecryptVerb) {
  TempDir folder("zk-opener-");
  // The script is copied out of the installed tree so that a different Corvella can lie beside it.
  // Only its text is copied, hence the chmod that follows.
  std::string opener = folder.write("corvella-open", read_file(at("lib/corvella/corvella-open")));
  ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  // A stand-in main program that writes down its arguments.
  folder.write("Corvella", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done\n");
  ASSERT_EQ(::chmod(folder.file("Corvella").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    std::string seen;
  } cases[] = {
      {{}, ""},
      {{"/home/u/a b.gpg"}, "<-d></home/u/a b.gpg>"},
      {{"-e"}, "<-d><-e>"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {opener};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, c.seen);
  }
}

TEST_F(InstallTest, MetainfoValidates) {
  std::string appstream = find_program("appstreamcli");
  if (appstream.empty()) GTEST_SKIP() << "appstreamcli is not installed (scripts/setup.sh installs appstream)";
  // --no-net keeps the validator from checking web addresses, so the result does not depend on a
  // connection.
  RunResult r = run({appstream, "validate", "--no-net", at("share/metainfo/org.corvella.Corvella.metainfo.xml")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string text = read_file(at("share/metainfo/org.corvella.Corvella.metainfo.xml"));
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">org.corvella.Corvella.desktop</launchable>"),
            std::string::npos);
}

// The software centre shows the name, the summary and every paragraph and
// list item of the description in English by default and in Japanese on
// a Japanese desktop: each English element is followed by its Japanese
// twin (xml:lang="ja"), and nothing else carries a language.
TEST_F(InstallTest, MetainfoSpeaksBothLanguages) {
  // Elements are taken two by two, and a failed assert makes python3 exit non-zero, which the test
  // sees as its exit code. zip drops an unpaired last element silently, so the even count is
  // asserted separately. Runs of white space are folded to one blank, so line breaks in the XML do
  // not matter.
  const char *script = R"PY(
import sys, xml.etree.ElementTree as ET
lang = "{http://www.w3.org/XML/1998/namespace}lang"
root = ET.parse(sys.argv[1]).getroot()
def pairs(parent, tag):
    items = parent.findall(tag)
    for english, japanese in zip(items[0::2], items[1::2]):
        assert english.get(lang) is None and japanese.get(lang) == "ja", (tag, english.text, japanese.text)
        print(tag, " ".join(english.text.split()), "|", " ".join(japanese.text.split()), sep="\t")
    assert len(items) % 2 == 0, tag
pairs(root, "name")
pairs(root, "summary")
description = root.find("description")
pairs(description, "p")
pairs(description.find("ul"), "li")
)PY";
  RunResult r = run({"python3", "-c", script, at("share/metainfo/org.corvella.Corvella.metainfo.xml")});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  std::vector<std::string> rows = lines(r.out);
  // Rows come in the order of the pairs calls: name, summary, paragraphs, list items. A paragraph
  // or item added to the metainfo changes this count and may shift the fixed indexes below.
  ASSERT_EQ(rows.size(), 10u) << r.out;
  EXPECT_EQ(rows[0], "name\tCorvella\t|\tCorvella");
  EXPECT_EQ(rows[1],
            "summary\tEncrypt and decrypt files, folders and text with OpenPGP\t|\t"
            "OpenPGP でファイル、フォルダ、テキストを暗号化・復号");
  EXPECT_EQ(rows[3], "p\tFeatures:\t|\t主な機能:");
  EXPECT_EQ(rows[9],
            "li\tTindrel, an encrypt-only companion program to give to a correspondent\t|\t"
            "相手に渡す暗号化専用プログラム Tindrel");
}

// Installed through a staging folder, every file names the final prefix
// and none the staging folder.
TEST(InstallStaging, FilesNameTheFinalPrefixNeverTheStagingFolder) {
  TempDir stage("zk-stage-");
  const std::string final_prefix = "/opt/corvella-final";
  RunResult r = install_into(final_prefix, stage.path());
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  // The first path is the fixed string to look for, the second the folder to search. grep exits 1
  // when nothing matches, the wanted outcome here, so the list of files is compared and not the
  // exit code.
  RunResult grep = run({"grep", "-rlF", stage.path(), stage.path()});
  EXPECT_EQ(grep.out, "") << "files naming the staging folder";
  // DESTDIR staging puts the whole final prefix below the stage, so the files lie in
  // <stage>/opt/corvella-final while their contents speak of /opt/corvella-final.
  std::string root = stage.path() + final_prefix;
  KeyFile entry = read_key_file(root + "/share/applications/org.corvella.Corvella.desktop");
  EXPECT_EQ(split_desktop_exec(entry["Exec"]),
            (std::vector<std::string>{final_prefix + "/lib/corvella/corvella-open", "%f"}));
  KeyFile menu = read_key_file(root + "/share/kio/servicemenus/corvella-decrypt.desktop");
  bool found = false;
  // Keys outside "[Desktop Entry]" are stored as "group/key", so the search looks for Exec
  // anywhere in the key and needs no group name.
  for (const auto &[key, value] : menu)
    if (key.find("Exec") != std::string::npos && value.find(final_prefix + "/lib/corvella/QuillonMenu") != std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

// A per-user installation (--prefix ~/.local) runs: its program folder is
// the user's own, so the program keeps its GnuPG home there.
TEST(InstallPerUser, ProgramStartsFromTheUsersPrefix) {
  TempDir home("zk-peruser-");
  std::string prefix = home.file(".local");
  RunResult r = install_into(prefix);
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  std::string log = home.file("started.log");
  // timeout ends the program with SIGTERM after six seconds if it is still running, so its exit
  // code tells nothing and the log is judged instead. The offscreen platform lets Qt start without
  // a display.
  RunResult started = run({"timeout", "-s", "TERM", "6", prefix + "/bin/corvella"},
                          {.env = {"HOME=" + home.path(), "QT_QPA_PLATFORM=offscreen", "ZK_CORVELLA_TEST_LOG=" + log,
                                   "XDG_DATA_HOME", "XDG_CONFIG_HOME"},
                           .timeout_ms = 30000});
  EXPECT_TRUE(file_exists(log)) << started.describe();
  if (file_exists(log)) {
    const std::string said = read_file(log);
    // Takes the first line with its line end. Without a line end find gives npos, npos + 1 wraps
    // to 0 and the result is empty, so a bare "ready" fails.
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), "ready\n") << said;  // the window's exposure may follow
  }
  // An installed program folder is never written, also when its user may:
  // the GnuPG home lies in the per-user folder.
  struct stat st;
  EXPECT_NE(::stat((prefix + "/lib/corvella/conf").c_str(), &st), 0);
  EXPECT_EQ(::stat(home.file(".local/share/Corvella/conf").c_str(), &st), 0);
  // The agent is a process of its own that can outlive the program; it is ended while home, and
  // with it the GnuPG folder that identifies it, is still in scope.
  end_agent(home.file(".local/share/Corvella/conf"));
}

}  // namespace
}  // namespace zk::test
