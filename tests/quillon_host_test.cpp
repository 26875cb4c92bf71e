// The host command end to end: QuillonMenu loads the library from its own
// folder and starts the stand-in main program there; the Thunar action
// file it registers into.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helper/quillon_folder.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using namespace zk::test;

// Run options with environment changes, or with a working folder.
RunOptions with_env(std::vector<std::string> env) {
  RunOptions o;
  o.env = std::move(env);
  return o;
}
RunOptions in_folder(std::string folder) {
  RunOptions o;
  o.workdir = std::move(folder);
  return o;
}

// The program is started by its full path in the folder under test, so that path is argv[0] in
// each record. rest is a copy, which leaves the caller's list as it was.
std::vector<std::string> expect_argv(const QuillonFolder &f, std::vector<std::string> rest) {
  rest.insert(rest.begin(), f.path() + "/Corvella");
  return rest;
}

TEST(QuillonHost, PrintsTheMenuOfTheSelection) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  std::string file = d.write("a.txt", "a");
  std::filesystem::create_directory(d.file("sub"));
  struct Row {
    const char *what;
    std::vector<std::string> paths;
    const char *menu;
  };
  // One line per offered verb: the word that --verb takes, a tab, the text shown. A folder or a
  // second item leaves encrypt alone. No locale is chosen here, so the Japanese texts depend on
  // the environment the host is run with.
  const Row rows[] = {
      {"one file", {file}, "encrypt\t圧縮・暗号化\ndecrypt\t復号・展開\nsign\t署名\nverify\t署名の検証\n"},
      {"one folder", {d.file("sub")}, "encrypt\t圧縮・暗号化\n"},
      {"two items", {file, d.file("sub")}, "encrypt\t圧縮・暗号化\n"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> argv = {f.host()};
    argv.insert(argv.end(), row.paths.begin(), row.paths.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.exit_code, 0) << row.what << r.describe();
    EXPECT_EQ(r.out, row.menu) << row.what;
  }
  // The three runs share one program folder, so a single check after the loop covers them all. The
  // short wait gives a program started by mistake time to leave its record.
  EXPECT_FALSE(f.take_record(std::chrono::milliseconds(100))) << "printing the menu starts nothing";
}

TEST(QuillonHost, EncryptAndDecryptStartTheProgram) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  // The blank in "b c.txt" shows whether a name stays one argument on its way through the command
  // line.
  std::string a = d.write("a.txt", "a"), b = d.write("b c.txt", "b");

  RunResult r = run({f.host(), "--verb", "encrypt", "--", a, b});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  auto rec = f.take_record();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->argv, expect_argv(f, {"-e", d.path(), "a.txt", "b c.txt"}));

  // Without "--" this time: an absolute path begins with a slash and cannot be taken for an
  // option. Decrypt hands on the whole path, where encrypt above gave the folder and then the
  // names.
  r = run({f.host(), "--verb", "decrypt", a});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  rec = f.take_record();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->argv, expect_argv(f, {"-d", a}));
}

TEST(QuillonHost, RelativePathsResolveAgainstItsWorkingFolder) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  std::filesystem::create_directory(d.file("in"));
  // Only a.txt is created. The items "b" and "-lead" do not exist, and the run below still has to
  // succeed, while a missing item on its own is refused in RefusalsEndWithAMessageAndAnExitCode.
  write_file(d.file("in/a.txt"), "a");
  // "./../in//b" goes up from "in", back into it and over a doubled slash, which leaves "b" in the
  // same base folder as a.txt. "-lead" is a path only because it stands after "--".
  RunResult r = run({f.host(), "--verb", "encrypt", "--", "a.txt", "./../in//b", "-lead"},
                    in_folder(d.file("in")));
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  auto rec = f.take_record();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->argv, expect_argv(f, {"-e", d.file("in"), "a.txt", "b", "-lead"}));
  EXPECT_EQ(rec->cwd, d.file("in")) << "the program starts in the host's working folder";
}

// "dir/link/../t.gpg" names the file the kernel opens: t.gpg beside the
// link's target, never the t.gpg beside the link.
TEST(QuillonHost, DotDotAfterALinkIsThePathTheKernelOpens) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  // The order matters: create_directory makes one level only, so "real" has to be there before
  // "real/deep".
  for (const char *sub : {"real", "real/deep", "dir"}) std::filesystem::create_directory(d.file(sub));
  // Both candidates exist, so a wrongly folded path would still name a real file; only the
  // recorded path tells the two apart.
  write_file(d.file("real/t.gpg"), "the kernel's file");
  write_file(d.file("dir/t.gpg"), "the file a textual fold names");
  // A relative link target counts from the folder that holds the link: "../real/deep" seen from
  // "dir" is "real/deep". Its parent is "real", so "dir/link/.." means "real" and not "dir".
  std::filesystem::create_directory_symlink("../real/deep", d.file("dir/link"));
  struct Row {
    const char *what;
    std::vector<std::string> args;
    std::string workdir;
    std::vector<std::string> expected;
  };
  // The last row has no link in its argument. It starts in "dir/link", which is really
  // "real/deep", so "../t.gpg" has to come out as "real/t.gpg".
  const std::vector<Row> rows = {
      {"absolute, decrypt", {"--verb", "decrypt", "--", d.file("dir/link/../t.gpg")}, "",
       {"-d", d.file("real/t.gpg")}},
      {"absolute, encrypt", {"--verb", "encrypt", "--", d.file("dir/link/../t.gpg")}, "",
       {"-e", d.file("real"), "t.gpg"}},
      {"relative to the working folder", {"--verb", "decrypt", "--", "link/../t.gpg"}, d.file("dir"),
       {"-d", d.file("real/t.gpg")}},
      {"a link inside the working folder's own path", {"--verb", "decrypt", "--", "../t.gpg"},
       d.file("dir/link"), {"-d", d.file("real/t.gpg")}},
  };
  for (const Row &row : rows) {
    std::vector<std::string> argv = {f.host()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    RunResult r = run(argv, in_folder(row.workdir));
    ASSERT_EQ(r.exit_code, 0) << row.what << r.describe();
    auto rec = f.take_record();
    ASSERT_TRUE(rec) << row.what;
    EXPECT_EQ(rec->argv, expect_argv(f, row.expected)) << row.what;
  }
}

TEST(QuillonHost, EveryNameArrivesExactly) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  // Some names are not valid UTF-8 and one encodes a noncharacter, so a lossy conversion anywhere
  // between host and program would change them. The blank after \x80 also ends the escape: a hex
  // escape takes in every hex digit that follows, and the "b" of "bytes" is one.
  const std::vector<std::string> names = {
      "with blank.txt", "quote\"inside", "ends in a backslash\\", "back\\\"slash quote",
      "-leading-dash",  "--verb",        "\xff\xfe\x80 bytes",    "日本語 ファイル.txt",
      "caf\xe9 latin-1", "\xef\xbf\xbe noncharacter U+FFFE",
  };
  for (const std::string &name : names) {
    std::string path = d.write(name, "x");
    // The host is given an absolute path, but encrypt cuts it into folder and name, so "--verb"
    // and "-leading-dash" reach the program as bare arguments. The decrypt run below covers the
    // same name at the end of a whole path.
    RunResult r = run({f.host(), "--verb", "encrypt", "--", path});
    ASSERT_EQ(r.exit_code, 0) << name << r.describe();
    auto rec = f.take_record();
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->argv, expect_argv(f, {"-e", d.path(), name})) << name;

    r = run({f.host(), "--verb", "decrypt", "--", path});
    ASSERT_EQ(r.exit_code, 0) << name << r.describe();
    rec = f.take_record();
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->argv, expect_argv(f, {"-d", path})) << name;
  }
}

TEST(QuillonHost, RefusalsEndWithAMessageAndAnExitCode) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  std::string a = d.write("a.txt", "a");
  std::filesystem::create_directory(d.file("sub"));
  struct Row {
    const char *what;
    std::vector<std::string> args;
    int exit_code;
    const char *message;
  };
  // Exit code 2 stands for a command line the host cannot use: no path, an unknown verb or option.
  // Code 1 stands for a well-formed request that is turned down. Naming the same file twice counts
  // as two items. The overlong path does not exist either, yet the message must be about its
  // length and not 0x80070057 (E_INVALIDARG), as for the missing item.
  const Row rows[] = {
      {"decrypt of a folder is not offered", {"--verb", "decrypt", d.file("sub")}, 1, "offers no decrypt"},
      {"decrypt of two files is not offered", {"--verb", "decrypt", a, a}, 1, "offers no decrypt"},
      {"a missing item", {"--verb", "encrypt", d.file("gone")}, 1, "0x80070057"},
      {"no path", {"--verb", "encrypt"}, 2, "no path"},
      {"an unknown verb", {"--verb", "shred", a}, 2, "encrypt, decrypt, sign or verify"},
      {"sign of a folder is not offered", {"--verb", "sign", d.file("sub")}, 1, "offers no sign"},
      {"verify of two files is not offered", {"--verb", "verify", a, a}, 1, "offers no verify"},
      {"an unknown option", {"--fast", a}, 2, "unknown option"},
      {"a path too long for the menu", {"--verb", "encrypt", "/" + std::string(300, 'p')}, 1, "too long"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> argv = {f.host()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.what << r.describe();
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.what << ": " << r.err;
  }
  // No refusal in the table may have started the program.
  EXPECT_FALSE(f.take_record(std::chrono::milliseconds(100)));
}

// The verbs' texts follow the locale: English under any locale that is not
// Japanese, the Japanese texts byte for byte under a Japanese one.
TEST(QuillonHost, TheMenuSpeaksTheLocalesLanguage) {
  QuillonFolder f;
  TempDir d("zk-quillon-sel-");
  std::string file = d.write("a.txt", "a");
  struct Row {
    std::vector<std::string> env;
    const char *menu;
  };
  const char *english = "encrypt\tEncrypt\ndecrypt\tDecrypt and Extract\nsign\tSign\nverify\tVerify Signature\n";
  const char *japanese = "encrypt\t圧縮・暗号化\ndecrypt\t復号・展開\nsign\t署名\nverify\t署名の検証\n";
  // A bare name takes the variable out of the host's environment, so the locale of whoever runs
  // the tests cannot decide a row. The rows also fix the precedence: LC_ALL=en_US beats
  // LC_MESSAGES=ja_JP, LC_ALL=ja_JP beats LANG=en_US, and LANG counts once the other two are gone.
  // With none of them set the menu is English.
  const Row rows[] = {
      {{"LC_ALL", "LC_MESSAGES", "LANG=en_US.UTF-8"}, english},
      {{"LC_ALL=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}, english},
      {{"LC_ALL", "LC_MESSAGES", "LANG=C.UTF-8"}, english},
      {{"LC_ALL", "LC_MESSAGES", "LANG"}, english},
      {{"LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, japanese},
      {{"LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, japanese},
  };
  for (const Row &row : rows) {
    RunResult r = run({f.host(), file}, with_env(row.env));
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Rows carry no label, so the last environment entry names the failing one; env must therefore
    // not be empty.
    EXPECT_EQ(r.out, row.menu) << row.env.back();
  }
}

TEST(QuillonHost, MissingProgramIsReported) {
  // The false leaves the main program out of the folder, so the library loads and the failure
  // comes from starting the program. 0x80070002 is the HRESULT for "file not found".
  QuillonFolder f("program", false);
  TempDir d("zk-quillon-sel-");
  RunResult r = run({f.host(), "--verb", "encrypt", d.write("a", "a")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("0x80070002"), std::string::npos) << r.err;
}

TEST(QuillonHost, MissingLibraryIsReported) {
  QuillonFolder f;
  // The host itself stays in place and still runs, so it can name the library it failed to load.
  std::filesystem::remove(f.library());
  TempDir d("zk-quillon-sel-");
  RunResult r = run({f.host(), "--verb", "encrypt", d.write("a", "a")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("libQuillon.so"), std::string::npos) << r.err;
}

// ---- Thunar ---------------------------------------------------------------------

// Parses the action file with python3's XML parser and prints, per action,
// its unique id, its names ("English|ja:Japanese") and its command split
// as a shell splits it, %F and %f standing for two paths.
const char *kReadActions = R"PY(
import re, shlex, sys, xml.etree.ElementTree as ET
codes = {"F": "'/p 1' '/p 2'", "f": "'/p 1'", "%": "%"}
lang = "{http://www.w3.org/XML/1998/namespace}lang"
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "actions", root.tag
for a in root.findall("action"):
    uid = a.findtext("unique-id")
    cmd = re.sub("%(.)", lambda m: codes[m.group(1)], a.findtext("command"))
    dirs = "dirs" if a.find("directories") is not None else "files"
    names = [(n.get("{http://www.w3.org/XML/1998/namespace}lang", "-"), n.text) for n in a.findall("name")]
    name = "|".join(text if lang == "-" else lang + ":" + text for lang, text in names)
    print(uid, name, a.findtext("submenu"), dirs, "|".join(shlex.split(cmd)), sep="\t")
)PY";

// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
// in a function that returns a string. After a failure the caller still gets whatever was printed,
// and its own comparison fails too. The script exits with an error on a root other than "actions"
// and on a % code other than %F, %f and %%.
std::string read_actions(const std::string &file) {
  RunResult r = run({"python3", "-c", kReadActions, file});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  return r.out;
}

// Encrypt is the one action for folders and the one that takes the whole selection (%F, hence two
// paths); the others take a single file (%f). host goes in unquoted because the reader has already
// undone the quoting. The order of the four lines is part of the comparison.
std::string our_actions(const std::string &host) {
  return "corvella-quillon-encrypt\tEncrypt|ja:圧縮・暗号化\tCorvella\tdirs\t" + host + "|--verb|encrypt|--|/p 1|/p 2\n" +
         "corvella-quillon-decrypt\tDecrypt and Extract|ja:復号・展開\tCorvella\tfiles\t" + host +
         "|--verb|decrypt|--|/p 1\n" + "corvella-quillon-sign\tSign|ja:署名\tCorvella\tfiles\t" + host +
         "|--verb|sign|--|/p 1\n" + "corvella-quillon-verify\tVerify Signature|ja:署名の検証\tCorvella\tfiles\t" +
         host + "|--verb|verify|--|/p 1\n";
}

TEST(QuillonThunar, RegisterWritesAFreshActionFile) {
  // One name that mixes both kinds of quotes, a shell variable and a Thunar field code.
  QuillonFolder f("it's a \"folder\" $HOME %F");
  // The folder is empty, so registering has to create "Thunar" in it as well as the file.
  TempDir config("zk-quillon-conf-");
  RunResult r = run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()}));
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  std::string file = config.file("Thunar/uca.xml");
  EXPECT_EQ(read_actions(file), our_actions(f.host()));
}

// The decrypt action was offered for every file, a plain .txt among them.
TEST(QuillonThunar, DecryptIsOfferedForTheDecryptFlowsTypesAlone) {
  QuillonFolder f("plain");
  TempDir config("zk-quillon-conf-");
  ASSERT_EQ(run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()})).exit_code, 0);
  // read_actions does not print the patterns, so they are read by a script of their own.
  RunResult r = run({"python3", "-c",
                     "import sys, xml.etree.ElementTree as ET\n"
                     "for a in ET.parse(sys.argv[1]).getroot().findall('action'):\n"
                     "    print(a.findtext('unique-id'), a.findtext('patterns'))\n",
                     config.file("Thunar/uca.xml")});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(r.out,
            "corvella-quillon-encrypt *\n"
            "corvella-quillon-decrypt *.gpg;*.zip;*.7z;*.lzh;*.cab;*.tgz;*.tar.gz;*.tbz2;*.tar.bz2;*.tar;*.gz;*.bz2\n"
            "corvella-quillon-sign *\n"
            "corvella-quillon-verify *\n");
}

// The action file names the host of any program folder: blanks, quotes,
// $, backticks, backslashes, tabs and % in the folder's name all come
// back from the action file's reader as the one path.
TEST(QuillonThunar, AnyProgramFolderIsQuotedSoThatTheReaderGivesItBack) {
  // Each name passes through three layers: XML text, Thunar's % codes and shell words. The reader
  // undoes them in that order. For "100% %F %%" the command has to hold "100%% %%F %%%%", since
  // each %% is read back as one %; a single %F left in it would turn into two paths.
  for (const char *name : {"with blanks", "it's", "back\\slash", "\"double\"", "$HOME and ${HOME}", "`id` and $(id)",
                           "100% %F %%", "trailing\\", "tab\there", "all 'of' \"them\" $x `y` \\z %f"}) {
    QuillonFolder f(name);
    TempDir config("zk-quillon-conf-");
    RunResult r = run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()}));
    ASSERT_EQ(r.exit_code, 0) << name << r.describe();
    EXPECT_EQ(read_actions(config.file("Thunar/uca.xml")), our_actions(f.host())) << name;
  }
}

TEST(QuillonThunar, RegisterTwiceKeepsOtherActionsAndAddsOursOnce) {
  QuillonFolder f;
  TempDir config("zk-quillon-conf-");
  std::filesystem::create_directory(config.file("Thunar"));
  std::string file = config.file("Thunar/uca.xml");
  write_file(file,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon>utilities-terminal</icon>\n"
             "\t<name>Open Terminal Here</name>\n\t<unique-id>1-1</unique-id>\n"
             "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
             "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n</actions>\n");
  // The second run finds the four actions of the first and must replace them, not add four more.
  for (int i = 0; i < 2; ++i) {
    RunResult r = run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()}));
    ASSERT_EQ(r.exit_code, 0) << r.describe();
  }
  // "None" is what Python prints for the submenu this action does not have.
  std::string other = "1-1\tOpen Terminal Here\tNone\tdirs\texo-open|--working-directory|/p 1|--launch|TerminalEmulator\n";
  EXPECT_EQ(read_actions(file), other + our_actions(f.host()));

  // From a moved program folder, ours are replaced, the other one stays.
  QuillonFolder moved("moved");
  RunResult r = run({moved.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()}));
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  // The earlier entries name the old folder's host, so the command text cannot identify them; the
  // unique ids are the same for both folders.
  EXPECT_EQ(read_actions(file), other + our_actions(moved.host()));
}

TEST(QuillonThunar, RegisterLeavesAFileThatIsNoActionFileAlone) {
  QuillonFolder f;
  TempDir config("zk-quillon-conf-");
  std::filesystem::create_directory(config.file("Thunar"));
  std::string file = config.file("Thunar/uca.xml");
  // Well-formed XML with another root element, so the refusal rests on the content and not on a
  // parse error.
  write_file(file, "<something-else/>\n");
  RunResult r = run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME=" + config.path()}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("left unchanged"), std::string::npos) << r.err;
  // Compared as raw text, since read_actions would itself fail on this root element.
  EXPECT_EQ(read_file(file), "<something-else/>\n");
}

TEST(QuillonThunar, RegisterUsesTheHomeConfigFolderWithoutXdgConfigHome) {
  QuillonFolder f;
  TempDir home("zk-quillon-home-");
  // XDG_CONFIG_HOME is taken out, which leaves ".config" below HOME. HOME points to a temporary
  // folder, so the user's own action file is not touched, and ".config" does not exist there
  // beforehand.
  RunResult r = run({f.host(), "--register-thunar"}, with_env({"XDG_CONFIG_HOME", "HOME=" + home.path()}));
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  EXPECT_EQ(read_actions(home.file(".config/Thunar/uca.xml")), our_actions(f.host()));
}

}  // namespace
