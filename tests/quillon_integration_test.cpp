// The file-manager integration files the build writes into the program
// folder's share/: each parsed as its file manager reads it, each starting
// the host command of this program folder with the selected paths as
// separate arguments.
#include <gtest/gtest.h>

#include "Corvella/formats.h"
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/strings.h"
#include "support/temp_dir.h"

namespace {

using namespace zk::test;

// Run options with environment changes, or with a working folder.
RunOptions with_env(std::vector<std::string> env) {
  // Only env is set, so each other option keeps the default that RunOptions gives it.
  RunOptions o;
  o.env = std::move(env);
  return o;
}

using Groups = std::map<std::string, std::map<std::string, std::string>>;

// The tree the build itself wrote. The quoting and install tests don't use it: they generate their
// own trees into temporary folders.
std::string share() { return std::string(ZK_DIST_DIR) + "/share"; }

// The host's path as the generated files must spell it. realpath resolves links and ".." parts,
// since the tests compare this path byte for byte with the first Exec argument. If the program
// folder can't be resolved the result is empty, which matches no real command, so the comparisons
// fail instead of passing by chance.
std::string real_host() {
  char buf[PATH_MAX];
  if (!realpath(ZK_DIST_DIR, buf)) return {};
  return std::string(buf) + "/QuillonMenu";
}

// A key file (desktop entry, Nemo action): groups of "key=value" lines;
// fails the test on a line that is neither, or on a key given twice.
Groups parse_key_file(const std::string &path) {
  // One pass over the lines, with the last header seen as the only state. The checks are EXPECTs,
  // so a bad line is reported with its path and reading goes on, and one run shows every malformed
  // line.
  Groups groups;
  std::string group;
  for (const std::string &line : split(read_file(path), '\n')) {
    // This must come before the header test: front() on an empty line is undefined.
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      EXPECT_EQ(line.back(), ']') << path << ": " << line;
      // Drops the two brackets: "[Nemo Action]" has 13 characters, so substr(1, 11) gives "Nemo
      // Action".
      group = line.substr(1, line.size() - 2);
      EXPECT_EQ(groups.count(group), 0u) << path << ": group twice: " << group;
      // The bare subscript creates the group even if no key follows. Without it a second header of
      // an empty group would go unnoticed, and the group would be missing from the count that the
      // Nemo test checks.
      groups[group];
      continue;
    }
    // The first "=" splits the line, so a value may hold more of them, and a localised key such as
    // "Name[ja]" stays whole.
    size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << path << ": " << line;
    EXPECT_FALSE(group.empty()) << path << ": key before any group";
    // The EXPECT above doesn't stop the function. Without this, npos + 1 would wrap to 0 and the
    // whole line would be stored as both key and value.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A repeated key is reported here, and then the later value replaces the earlier one in the
    // map.
    EXPECT_EQ(groups[group].count(key), 0u) << path << ": key twice: " << key;
    groups[group][key] = value;
  }
  return groups;
}

// The arguments of an Exec value by the desktop entry rules: the string
// escapes first, then blanks separate, double quotes group, and inside
// them a backslash escapes " ` $ and itself; "%%" is one "%".
std::vector<std::string> split_desktop_exec(const std::string &value) {
  // First pass: undo the string escapes of the key file. Quoting is judged only on the result, so
  // a literal backslash inside a quoted argument takes four in the file: this pass makes two of
  // them, the second pass one.
  std::string s;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] == '\\' && i + 1 < value.size()) {
      char c = value[++i];
      // A character without a special meaning stands for itself and loses its backslash. That is
      // also how a doubled backslash becomes a single one.
      s += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      s += value[i];
    }
  }
  std::vector<std::string> args;
  std::string cur;
  // in_arg is kept apart from cur because an argument can be empty: a pair of quotes with nothing
  // between them still counts as one argument, while blanks alone give none.
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      if (c == '\\' && i + 1 < s.size()) {
        // Takes the next character literally, so an escaped quote doesn't end the quoted part.
        cur += s[++i];
      } else if (c == '"') {
        // The closing quote ends the quoting but not the argument: "/a b"/c with quotes around the
        // first part gives the single argument /a b/c.
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == ' ') {
      // Only a blank that follows an argument ends one, so a run of blanks or a leading blank adds
      // no empty arguments.
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      // Both percent signs are consumed together. A lone field code such as %F falls through to
      // the last branch and stays in the result, where the tests expect it as an argument of its
      // own.
      cur += '%';
      ++i;
      in_arg = true;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  // The last argument has no blank after it to push it, so it is added here.
  if (in_arg) args.push_back(cur);
  return args;
}

// A shell-style split (python3's shlex), one argument per line.
std::vector<std::string> split_shell(const std::string &value) {
  // The value travels as a process argument and not through a shell, so shlex sees exactly the
  // bytes of the key file. Unbalanced quotes make shlex raise, which ends python3 with a non-zero
  // code and fails the check below. An argument holding a line end would come back as two, as the
  // output has one argument per line.
  RunResult r = run({"python3", "-c", "import shlex,sys\nfor a in shlex.split(sys.argv[1]): print(a)", value});
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  std::vector<std::string> parts = split(r.out, '\n');
  // print ends the last argument with a line end too, which leaves one empty piece after it. Only
  // that one is removed.
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// access answers for the user running the test, and a path that doesn't exist gives false as well.
bool executable(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

// The decrypt item was offered for any file, a plain .txt among them: it
// is offered for the names the decrypt flow takes, in every file manager.
// The main program's input-type table, as extensions and media types.
const char *kDecryptExtensions = "gpg;zip;7z;lzh;cab;tgz;tar.gz;tbz2;tar.bz2;tar;gz;bz2;";
// Compared as one string with the decrypt menu's MimeType, so order and the closing ";" count, not
// just the set of types.
const char *kDecryptMime =
    "application/pgp-encrypted;application/zip;application/x-7z-compressed;application/x-lha;"
    "application/x-lzh-compressed;application/vnd.ms-cab-compressed;application/x-compressed-tar;"
    "application/x-bzip-compressed-tar;application/x-bzip2-compressed-tar;application/x-tar;application/gzip;"
    "application/x-bzip;application/x-bzip2;";

// Ties three places together: the program's own table, the constant above, and through NemoActions
// the generated action file. A table row added, removed or moved fails here until the constant
// follows, and the changed constant then fails NemoActions until the action file follows.
TEST(QuillonIntegration, DecryptTypesAreTheDecryptFlowsInputTypes) {
  std::string from_table;
  // The table has no length; the row with the id ARC_NONE ends it. Each extension gets a ";"
  // behind it, the last one too, just as in the constant.
  for (const archive_type_entry *row = corvella::extension_list(); row->id != ARC_NONE; ++row)
    from_table += std::string(row->extension) + ";";
  EXPECT_EQ(from_table, kDecryptExtensions);
  // The desktop's media types of those names; never a text type.
  const std::string mime = kDecryptMime;
  // The ";" is part of the search because a bare type could be found inside a longer one, as
  // application/x-bzip is inside application/x-bzip2.
  for (const char *type : {"application/pgp-encrypted", "application/zip", "application/x-7z-compressed",
                           "application/x-compressed-tar", "application/x-tar", "application/gzip"})
    EXPECT_NE(mime.find(std::string(type) + ";"), std::string::npos) << type;
  EXPECT_EQ(mime.find("text/"), std::string::npos);
}

// Checks the four service menus against one table: first the entry that decides when KIO offers
// the item, then the action it shows and starts.
TEST(QuillonIntegration, DolphinServiceMenus) {
  struct Row {
    const char *file;
    const char *action;
    const char *name, *name_ja;
    const char *mime;
    const char *verb;
    // True when the verb takes a single item. The three URL-count keys must then all be "1";
    // otherwise no maximum may be given.
    bool one_url;
  };
  // To KIO "all/all" means files and folders and "all/allfiles" means files only. So encrypt is
  // offered for folders as well, sign and verify only for files, and decrypt only for the listed
  // media types.
  const Row rows[] = {
      {"corvella-encrypt.desktop", "corvellaEncrypt", "Encrypt", "圧縮・暗号化", "all/all;", "encrypt", false},
      {"corvella-decrypt.desktop", "corvellaDecrypt", "Decrypt and Extract", "復号・展開", kDecryptMime, "decrypt",
       true},
      {"corvella-sign.desktop", "corvellaSign", "Sign", "署名", "all/allfiles;", "sign", true},
      {"corvella-verify.desktop", "corvellaVerify", "Verify Signature", "署名の検証", "all/allfiles;", "verify", true},
  };
  for (const Row &row : rows) {
    std::string path = share() + "/kio/servicemenus/" + row.file;
    // A missing file ends the whole test, since an empty parse would only add a long list of
    // follow-up failures.
    ASSERT_TRUE(file_exists(path)) << path;
    EXPECT_TRUE(executable(path)) << "KIO shows a user's own service menu only when it is executable";
    Groups g = parse_key_file(path);
    // Reading with [] inserts an empty value for a missing key, so a key that isn't there fails
    // its comparison as "" and needs no check of its own. It also means g can't be const.
    auto &entry = g["Desktop Entry"];
    EXPECT_EQ(entry["Type"], "Service") << row.file;
    EXPECT_EQ(entry["MimeType"], row.mime) << row.file;
    EXPECT_EQ(entry["X-KDE-Protocols"], "file") << row.file << ": local items only";
    EXPECT_EQ(entry["X-KDE-Submenu"], "Corvella") << row.file;
    // Actions is a list in which each name ends with ";". The name must also match the "Desktop
    // Action" group read below, or the menu would have nothing to show.
    EXPECT_EQ(entry["Actions"], std::string(row.action) + ";") << row.file;
    if (row.one_url) {
      EXPECT_EQ(entry["X-KDE-MinNumberOfUrls"], "1");
      EXPECT_EQ(entry["X-KDE-MaxNumberOfUrls"], "1");
      EXPECT_EQ(entry["X-KDE-RequiredNumberOfUrls"], "1");
    } else {
      // Absence has to be asked with count: reading the key with [] would create it first.
      EXPECT_EQ(entry.count("X-KDE-MaxNumberOfUrls"), 0u);
    }
    // This may insert a new group into g, but references into a std::map stay valid, so entry can
    // still be used afterwards.
    auto &action = g[std::string("Desktop Action ") + row.action];
    EXPECT_EQ(action["Name"], row.name) << row.file;
    EXPECT_EQ(action["Name[ja]"], row.name_ja) << row.file;
    EXPECT_EQ(entry["Name"], "Corvella") << row.file;
    EXPECT_EQ(entry["Name[ja]"], "Corvella") << row.file;
    // %F has to stand alone and unquoted as the last argument, because the file manager replaces
    // it with one argument per selected path.
    EXPECT_EQ(split_desktop_exec(action["Exec"]),
              (std::vector<std::string>{real_host(), "--verb", row.verb, "--", "%F"}))
        << action["Exec"];
  }
  // Once is enough, as every row was just compared with this same path.
  EXPECT_TRUE(executable(real_host()));
}

// desktop-file-validate knows desktop entries of applications; a KIO
// service menu is KDE's own type, so the complaints that follow from that
// type alone (its keys, the "all/..." pseudo types) are expected.  Any
// other complaint fails.
TEST(QuillonIntegration, DolphinServiceMenusPassDesktopFileValidate) {
  std::string validate = find_program("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  for (const char *file :
       {"corvella-encrypt.desktop", "corvella-decrypt.desktop", "corvella-sign.desktop", "corvella-verify.desktop"}) {
    std::string path = share() + "/kio/servicemenus/" + file;
    // The exit code is left out on purpose, since the expected complaints can make it non-zero.
    // The messages on both output streams decide instead.
    RunResult r = run({validate, path});
    for (const std::string &line : split(r.out + r.err, '\n')) {
      if (line.empty()) continue;
      // These match the validator's own wording, so a validator that phrases the same complaint
      // differently fails the test, and this list then needs the new text.
      bool expected =
          line.find("but the type is \"Service\" while this key is only valid for type \"Application\"") !=
              std::string::npos ||
          line.find("\"all\" is an unregistered media type") != std::string::npos;
      EXPECT_TRUE(expected) << line;
    }
  }
}

// The same four verbs as Nemo reads them: one group per file, the selection and extension
// conditions in keys of their own, and an Exec value split by shell rules.
TEST(QuillonIntegration, NemoActions) {
  struct Row {
    const char *file;
    const char *name, *name_ja;
    // Nemo's selection condition: "s" is exactly one item, "notnone" one or more. It does the work
    // of the URL counts in the service menus.
    const char *selection;
    // "any;" puts no limit on the items, "nodirs;" leaves folders out, and decrypt lists the
    // extensions taken from the program's table.
    const char *extensions;
    const char *verb;
  };
  const Row rows[] = {
      {"corvella-encrypt.nemo_action", "Encrypt", "圧縮・暗号化", "notnone", "any;", "encrypt"},
      {"corvella-decrypt.nemo_action", "Decrypt and Extract", "復号・展開", "s", kDecryptExtensions, "decrypt"},
      {"corvella-sign.nemo_action", "Sign", "署名", "s", "nodirs;", "sign"},
      {"corvella-verify.nemo_action", "Verify Signature", "署名の検証", "s", "nodirs;", "verify"},
  };
  for (const Row &row : rows) {
    std::string path = share() + "/nemo/actions/" + row.file;
    ASSERT_TRUE(file_exists(path)) << path;
    Groups g = parse_key_file(path);
    // Asked before the [] below, which would add the group if it were missing and hide that. A
    // single group with another name still fails, as every key then reads as empty.
    ASSERT_EQ(g.size(), 1u);
    auto &action = g["Nemo Action"];
    EXPECT_EQ(action["Active"], "true");
    EXPECT_EQ(action["Name"], row.name);
    EXPECT_EQ(action["Name[ja]"], row.name_ja);
    EXPECT_EQ(action["Comment"], "Corvella");
    EXPECT_EQ(action["Comment[ja]"], "Corvella");
    EXPECT_EQ(action["Selection"], row.selection) << row.file;
    EXPECT_EQ(action["Extensions"], row.extensions) << row.file;
    // Shell rules here, not split_desktop_exec: the two formats quote differently, and reading one
    // with the other's rules could accept a command the file manager would split elsewhere.
    EXPECT_EQ(split_shell(action["Exec"]), (std::vector<std::string>{real_host(), "--verb", row.verb, "--", "%F"}))
        << action["Exec"];
  }
}

TEST(QuillonIntegration, NautilusExtensionCompiles) {
  std::string path = share() + "/nautilus-python/extensions/corvella_quillon.py";
  ASSERT_TRUE(file_exists(path));
  // Compiled bytecode goes to this folder. Otherwise py_compile would leave a __pycache__ beside
  // the extension, inside the share tree under test.
  TempDir cache("zk-quillon-py-");
  RunResult r = run({"python3", "-m", "py_compile", path}, with_env({"PYTHONPYCACHEPREFIX=" + cache.path()}));
  EXPECT_EQ(r.exit_code, 0) << r.describe();
  std::string text = read_file(path);
  // A plain text search for the two usual ways to pass a command line through a shell, which would
  // read blanks and "$" in file names again. Even a remark in the extension containing these words
  // fails the test.
  EXPECT_EQ(text.find("shell=True"), std::string::npos);
  EXPECT_EQ(text.find("os.system"), std::string::npos);
}

// The extension run under python3 with small stand-ins for the gi modules
// (GLib stays the real one where python3-gi is installed) and for
// subprocess.Popen: the menu it builds for a selection, and the argument
// list an activated verb starts.
const char *kDriveExtension = R"PY(
import os, sys, types, importlib.util, subprocess
try:
    from gi.repository import GLib as RealGLib
except ImportError:
    RealGLib = None
class Stub:
    def __init__(self, **kw): self.kw, self.sub, self.items, self.handlers = kw, None, [], []
    def set_submenu(self, m): self.sub = m
    def append_item(self, i): self.items.append(i)
    def connect(self, sig, fn, *a): self.handlers.append((fn, a))
class Provider: pass
naut = types.SimpleNamespace(MenuItem=Stub, Menu=Stub, MenuProvider=Provider)
gi = types.ModuleType("gi"); gi.require_version = lambda *a: None
repo = types.ModuleType("gi.repository"); repo.GObject = types.SimpleNamespace(GObject=type("GObject", (), {})); repo.Nautilus = naut
if RealGLib is not None: repo.GLib = RealGLib
sys.modules.update({"gi": gi, "gi.repository": repo})
started = []
class FakePopen:
    def __init__(self, argv, **kw): started.append(argv)
    def wait(self): return 0
subprocess.Popen = FakePopen
found = importlib.util.spec_from_file_location("ext", sys.argv[1]); ext = importlib.util.module_from_spec(found)
found.loader.exec_module(ext)
class File:
    def __init__(self, path, folder=False, scheme="file"): self.path, self.folder, self.scheme = path, folder, scheme
    def get_uri_scheme(self): return self.scheme
    def get_location(self): return types.SimpleNamespace(get_path=lambda: self.path)
    def is_directory(self): return self.folder
cases = {"file": [File("/d/a b.txt")], "archive": [File("/d/A b.TAR.GZ")], "folder": [File("/d/sub", True)],
         "two": [File("/d/a"), File("/d/-b")], "remote": [File("/d/a", scheme="sftp")]}
print("host", ext.HOST)
for name, files in cases.items():
    items = ext.CorvellaMenuProvider().get_file_items(files)
    for top in items:
        for item in top.sub.items:
            for fn, a in item.handlers: fn(item, *a)
            print(name, top.kw["label"], item.kw["label"], "|".join(started.pop()))
    if not items: print(name, "none")
)PY";

// The menu in the user's language, chosen as the desktop entries choose
// Name[ja]: the language list first, then the locale.
TEST(QuillonIntegration, NautilusExtensionOffersTheVerbsAndStartsTheHost) {
  // Runs the driver script once per language and compares its whole output. That fixes the order
  // of the items and also what is left out: no decrypt for a .txt, only encrypt for a folder or
  // for two files, nothing for a remote item.
  std::string path = share() + "/nautilus-python/extensions/corvella_quillon.py";
  struct Language {
    std::vector<std::string> env;
    const char *encrypt, *decrypt, *sign, *verify;
  };
  // The rows pit the variables against each other: LC_ALL in Japanese wins over an English LANG,
  // LANGUAGE=en wins over a Japanese LANG, and the C locale gives English.
  const Language languages[] = {
      {{"LANGUAGE=ja", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, "圧縮・暗号化", "復号・展開", "署名", "署名の検証"},
      {{"LANGUAGE", "LC_ALL=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, "圧縮・暗号化", "復号・展開", "署名", "署名の検証"},
      {{"LANGUAGE=en", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, "Encrypt", "Decrypt and Extract", "Sign",
       "Verify Signature"},
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG=C.UTF-8"}, "Encrypt", "Decrypt and Extract", "Sign",
       "Verify Signature"},
  };
  for (const Language &l : languages) {
    // A fresh folder for each run, so no bytecode carries over from one language to the next and
    // none lands in the share tree.
    TempDir cache("zk-quillon-py-");
    std::vector<std::string> env = l.env;
    env.push_back("PYTHONPYCACHEPREFIX=" + cache.path());
    RunResult r = run({"python3", "-c", kDriveExtension, path}, with_env(env));
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // std::string copies, because the expected text below starts its sums with string literals,
    // and two char pointers can't be added.
    const std::string h = real_host(), e = l.encrypt, d = l.decrypt, s = l.sign, v = l.verify;
    // "|" joins the argument list given to Popen, so "/d/a b.txt" between two bars is one argument
    // despite its blank. "A b.TAR.GZ" shows that the extension is matched without regard to case,
    // and "/d/a|/d/-b" that two files stay two arguments.
    EXPECT_EQ(r.out, "host " + h + "\n" +
                         "file Corvella " + e + " " + h + "|--verb|encrypt|--|/d/a b.txt\n" +
                         "file Corvella " + s + " " + h + "|--verb|sign|--|/d/a b.txt\n" +
                         "file Corvella " + v + " " + h + "|--verb|verify|--|/d/a b.txt\n" +
                         "archive Corvella " + e + " " + h + "|--verb|encrypt|--|/d/A b.TAR.GZ\n" +
                         "archive Corvella " + d + " " + h + "|--verb|decrypt|--|/d/A b.TAR.GZ\n" +
                         "archive Corvella " + s + " " + h + "|--verb|sign|--|/d/A b.TAR.GZ\n" +
                         "archive Corvella " + v + " " + h + "|--verb|verify|--|/d/A b.TAR.GZ\n" +
                         "folder Corvella " + e + " " + h + "|--verb|encrypt|--|/d/sub\n" +
                         "two Corvella " + e + " " + h + "|--verb|encrypt|--|/d/a|/d/-b\n" +
                         "remote none\n")
        << l.env[0];
  }
}

// ---- quoting: any program folder, read back by the readers themselves ----------

// A python3 that has GLib's bindings (python3-gi); "" when none has.
std::string gi_python() {
  // The python3 found on the PATH goes first, but it may be one without the system's GLib
  // bindings, so the usual system path is tried as well. If both are the same program the second
  // try merely repeats the first.
  for (const std::string &candidate : {find_program("python3"), std::string("/usr/bin/python3")}) {
    if (candidate.empty()) continue;
    // Really imports GLib, since a python3 that exists says nothing about its bindings.
    if (run({candidate, "-c", "from gi.repository import GLib"}).exit_code == 0) return candidate;
  }
  return {};
}

// Reads a key file with GLib's key-file reader and prints, per group and
// key named, the value's arguments as the file manager takes them: for
// Exec a shell-style split by GLib (Nemo first turns "%%" into "%"; a
// desktop entry's "%%" inside an argument is one "%", a lone field code
// stays), for any other key the plain string.  Arguments are separated by
// the byte 0x1F, entries by a line end, bytes escaped as \xNN beyond ASCII
// printables so the output stays one line each.
const char *kReadKeyFile = R"PY(
import sys
from gi.repository import GLib
path, nemo = sys.argv[1], sys.argv[2] == "nemo"
kf = GLib.KeyFile()
kf.load_from_file(path, GLib.KeyFileFlags.NONE)
def show(b):
    return "".join(chr(c) if 32 <= c < 127 and c != 92 else "\\x%02x" % c for c in b)
for wanted in sys.argv[3:]:
    group, key = wanted.split("|")
    value = kf.get_string(group, key)
    if key == "Exec":
        if nemo:
            ok, args = GLib.shell_parse_argv(value.replace("%%", "\ue000"))
            args = [a.replace("\ue000", "%") for a in args]
        else:
            ok, args = GLib.shell_parse_argv(value)
            args = [a if a in ("%f", "%F") else a.replace("%%", "%") for a in args]
    else:
        args = [value]
    print("\x1f".join(show(a.encode("utf-8", "surrogateescape")) for a in args))
)PY";

// The same escaping of an argument the script applies.
std::string shown(const std::string &s) {
  // Must agree with show() in kReadKeyFile character by character: the expected text is made here,
  // the actual text there.
  std::string out;
  // Room enough: "\xNN" is four characters and a terminator.
  char buf[8];
  // Unsigned, because a plain char may be signed: the byte 0xE3 would then be negative and print
  // as \xffffffe3 instead of \xe3.
  for (unsigned char c : s) {
    // The backslash is escaped as well, to \x5c. Otherwise a name holding the four characters \x09
    // would look the same as a name holding a tab.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string shown(const std::vector<std::string> &args) {
  std::string out;
  // 0x1F is a control character and so gets escaped inside an argument, which leaves the bare byte
  // free as an unambiguous separator.
  for (size_t i = 0; i < args.size(); ++i) out += (i ? "\x1f" : "") + shown(args[i]);
  // One line end per key, as print writes in the script, so the results of several keys can simply
  // be joined.
  return out + "\n";
}

// Program folders whose names hold everything a quoting layer can trip
// over; each row writes every integration file for that folder and reads
// each back with its file manager's reader.
TEST(QuillonIntegration, AnyProgramFolderIsQuotedSoThatTheReadersGiveItBack) {
  // Two generator scripts run for each folder name, one for the file-manager files and one for the
  // applications' entries. Every value is then read back and compared with the path that went in.
  const std::string python = gi_python();
  if (python.empty()) GTEST_SKIP() << "GLib's python3 bindings (python3-gi, installed by scripts/setup.sh) are missing";
  // These are C++ literals: "tab\there" holds a real tab, and "back\\slash" a single backslash.
  // The last name mixes quotes, "$", backquotes, a backslash and a field code, so that escapes
  // which work one at a time are also tried together.
  const char *names[] = {
      "with blanks",   "it's",          "back\\slash",  "\"double\"", "$HOME and ${HOME}",
      "`id` and $(id)", "100% %F %%",   "trailing\\",   "tab\there",  "all 'of' \"them\" $x `y` \\z %f",
  };
  for (const char *name : names) {
    TempDir root("zk-quote-");
    // The folder exists but holds no programs. Only the names written into the files are compared,
    // and nothing is started from it.
    const std::string folder = root.path() + "/" + name;
    ASSERT_TRUE(std::filesystem::create_directories(folder)) << name;
    const std::string out = root.file("share"), apps = root.file("apps");
    // The arguments go to cmake as a list with no shell between, so any damage to the name comes
    // from the generator. With -P the definitions must come first, since cmake reads the script
    // with only those given before it.
    RunResult q = run({"cmake", "-DQUILLON_PROGRAM_DIR=" + folder, "-DQUILLON_OUTPUT_DIR=" + out,
                       "-DQUILLON_TEMPLATE_DIR=" + std::string(ZK_SOURCE_DIR) + "/Quillon/integration", "-P",
                       std::string(ZK_SOURCE_DIR) + "/Quillon/integration/generate.cmake"});
    ASSERT_EQ(q.exit_code, 0) << name << ": " << q.describe();
    // cmake can warn about an odd escape and still exit with 0, so any word on the error stream
    // fails too.
    EXPECT_EQ(q.err, "") << name;
    RunResult d = run({"cmake", "-DZK_PROGRAM_DIR=" + folder, "-DZK_OUTPUT_DIR=" + apps,
                       "-DZK_TEMPLATE_DIR=" + std::string(ZK_SOURCE_DIR) + "/desktop", "-DPROJECT_VERSION=1.0", "-P",
                       std::string(ZK_SOURCE_DIR) + "/desktop/generate.cmake"});
    ASSERT_EQ(d.exit_code, 0) << name << ": " << d.describe();

    const std::string host = folder + "/QuillonMenu";
    struct File {
      std::string path;
      const char *reader;  // "nemo" or "desktop"
      // Each key is written as "group|key", the form kReadKeyFile splits again.
      std::vector<std::string> keys;
      // One argument list for each element of keys, in the same order.
      std::vector<std::vector<std::string>> expected;
    };
    // TryExec is a plain path and not a command line, so its expected value is the bare path
    // without quoting rules. The main entry starts corvella-open with one file (%f), yet its
    // TryExec names the program Corvella itself.
    const std::vector<File> files = {
        {out + "/nemo/actions/corvella-encrypt.nemo_action", "nemo", {"Nemo Action|Exec"},
         {{host, "--verb", "encrypt", "--", "%F"}}},
        {out + "/nemo/actions/corvella-decrypt.nemo_action", "nemo", {"Nemo Action|Exec"},
         {{host, "--verb", "decrypt", "--", "%F"}}},
        {out + "/kio/servicemenus/corvella-encrypt.desktop", "desktop", {"Desktop Action corvellaEncrypt|Exec"},
         {{host, "--verb", "encrypt", "--", "%F"}}},
        {out + "/kio/servicemenus/corvella-decrypt.desktop", "desktop", {"Desktop Action corvellaDecrypt|Exec"},
         {{host, "--verb", "decrypt", "--", "%F"}}},
        {apps + "/applications/org.corvella.Corvella.desktop", "desktop",
         {"Desktop Entry|Exec", "Desktop Entry|TryExec"},
         {{folder + "/corvella-open", "%f"}, {folder + "/Corvella"}}},
        {apps + "/applications/org.corvella.CorvellaOp.desktop", "desktop",
         {"Desktop Entry|Exec", "Desktop Entry|TryExec"}, {{folder + "/CorvellaOp"}, {folder + "/CorvellaOp"}}},
        {apps + "/applications/org.corvella.Tindrel.desktop", "desktop",
         {"Desktop Entry|Exec", "Desktop Entry|TryExec"},
         {{folder + "/Tindrel/Tindrel"}, {folder + "/Tindrel/Tindrel"}}},
    };
    for (const File &f : files) {
      // The order the script expects: the file, the kind of reader, then any number of keys.
      std::vector<std::string> argv = {python, "-c", kReadKeyFile, f.path, f.reader};
      argv.insert(argv.end(), f.keys.begin(), f.keys.end());
      RunResult r = run(argv);
      // A missing group or key makes GLib raise, so it shows up here as a failed script and not as
      // an empty value.
      ASSERT_EQ(r.exit_code, 0) << name << ": " << f.path << ": " << r.describe();
      std::string expected;
      for (const auto &args : f.expected) expected += shown(args);
      EXPECT_EQ(r.out, expected) << name << ": " << f.path;
    }
    // The applications' entries satisfy the desktop-entry checker too.
    if (std::string validate = find_program("desktop-file-validate"); !validate.empty()) {
      // The names are checked under every folder, because an escape that GLib accepts may still
      // break the stricter rules of the checker.
      for (const char *id : {"org.corvella.Corvella", "org.corvella.CorvellaOp", "org.corvella.Tindrel"}) {
        RunResult v = run({validate, apps + "/applications/" + id + ".desktop"});
        EXPECT_EQ(v.exit_code, 0) << name << ": " << id << ": " << v.out << v.err;
      }
    }
    // Nautilus: the extension compiles and names this very host.
    const std::string py = out + "/nautilus-python/extensions/corvella_quillon.py";
    // Runs the extension's top level with empty gi modules and takes HOST from the resulting
    // globals, so any python3 will do. fsencode writes the bytes of the path without a line end,
    // ready for an exact comparison.
    RunResult c = run({"python3", "-c", "import runpy,sys,types\n"
                       "gi=types.ModuleType('gi'); gi.require_version=lambda *a: None\n"
                       "class O: pass\n"
                       "class P: pass\n"
                       "repo=types.ModuleType('gi.repository'); repo.GObject=types.SimpleNamespace(GObject=O)\n"
                       "repo.Nautilus=types.SimpleNamespace(MenuProvider=P, MenuItem=P, Menu=P)\n"
                       "sys.modules.update({'gi': gi, 'gi.repository': repo})\n"
                       "import os\nsys.stdout.buffer.write(os.fsencode(runpy.run_path(sys.argv[1])['HOST']))",
                       py});
    EXPECT_EQ(c.exit_code, 0) << name << ": " << c.describe();
    EXPECT_EQ(c.out, host) << name;
  }
}

// ---- both languages: what each reader gives under each language ----------------

// Reads a key file with GLib's key-file reader in the caller's language
// and prints, per "group|key" named, the localised string the desktop
// shows, one per line.
const char *kReadLocaleStrings = R"PY(
import sys
from gi.repository import GLib
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
for wanted in sys.argv[2:]:
    group, key = wanted.split("|")
    print(kf.get_locale_string(group, key, None))
)PY";

// Every desktop entry, service menu and Nemo action names itself in
// English by default and in the programs' own Japanese under a Japanese
// language, chosen by the language list (LANGUAGE) or else the locale.
TEST(QuillonIntegration, EveryEntryNamesItselfInTheUsersLanguage) {
  // GLib picks the localised key itself here, so the test covers what a desktop would show, not
  // just that a Name[ja] line exists.
  const std::string python = gi_python();
  if (python.empty()) GTEST_SKIP() << "GLib's python3 bindings (python3-gi, installed by scripts/setup.sh) are missing";
  // The program folder is just this temporary folder: the texts under test don't contain it.
  TempDir root("zk-entries-lang-");
  const std::string apps = root.file("apps");
  RunResult d = run({"cmake", "-DZK_PROGRAM_DIR=" + root.path(), "-DZK_OUTPUT_DIR=" + apps,
                     "-DZK_TEMPLATE_DIR=" + std::string(ZK_SOURCE_DIR) + "/desktop", "-DPROJECT_VERSION=1.0", "-P",
                     std::string(ZK_SOURCE_DIR) + "/desktop/generate.cmake"});
  ASSERT_EQ(d.exit_code, 0) << d.describe();
  struct Text {
    // The key is again "group|key", as the script splits it.
    std::string file, key;
    const char *english, *japanese;
  };
  const std::string entries = apps + "/applications/", kio = share() + "/kio/servicemenus/",
                    nemo = share() + "/nemo/actions/";
  // Read straight from the source tree, unlike the others, which are generated into apps or come
  // from the build's share folder.
  const std::string companion = std::string(ZK_SOURCE_DIR) + "/Tindrel/companion/Tindrel.desktop";
  // Program names that are the same in both columns are listed too, so that a translated or empty
  // Japanese name would be noticed.
  const std::vector<Text> texts = {
      {entries + "org.corvella.Corvella.desktop", "Desktop Entry|Name", "Corvella", "Corvella"},
      {entries + "org.corvella.Corvella.desktop", "Desktop Entry|GenericName", "File Encryption", "ファイル暗号化"},
      {entries + "org.corvella.Corvella.desktop", "Desktop Entry|Comment",
       "Encrypt and decrypt files, folders and text with OpenPGP",
       "OpenPGP でファイル、フォルダ、テキストを暗号化・復号します"},
      {entries + "org.corvella.CorvellaOp.desktop", "Desktop Entry|Name", "Corvella Debug Log Settings",
       "Corvella オプションエディタ"},
      {entries + "org.corvella.CorvellaOp.desktop", "Desktop Entry|Comment",
       "Switch Corvella's debug logs on or off while Corvella is closed",
       "Corvella を閉じている間にデバッグログを切り替えます"},
      {entries + "org.corvella.Tindrel.desktop", "Desktop Entry|Name", "Tindrel", "Tindrel"},
      {entries + "org.corvella.Tindrel.desktop", "Desktop Entry|GenericName", "Encrypt Files for Corvella",
       "Corvella 宛てのファイル暗号化"},
      {entries + "org.corvella.Tindrel.desktop", "Desktop Entry|Comment",
       "Encrypt files for the owner of this companion program",
       "この送り手プログラムの持ち主宛てにファイルを暗号化します"},
      {companion, "Desktop Entry|Name", "Tindrel", "Tindrel"},
      {companion, "Desktop Entry|Comment", "Encrypt files for the person who gave you this package",
       "このパッケージをくれた相手のためにファイルを暗号化します"},
      {kio + "corvella-encrypt.desktop", "Desktop Entry|Name", "Corvella", "Corvella"},
      {kio + "corvella-encrypt.desktop", "Desktop Action corvellaEncrypt|Name", "Encrypt", "圧縮・暗号化"},
      {kio + "corvella-decrypt.desktop", "Desktop Action corvellaDecrypt|Name", "Decrypt and Extract", "復号・展開"},
      {kio + "corvella-sign.desktop", "Desktop Action corvellaSign|Name", "Sign", "署名"},
      {kio + "corvella-verify.desktop", "Desktop Action corvellaVerify|Name", "Verify Signature", "署名の検証"},
      {nemo + "corvella-encrypt.nemo_action", "Nemo Action|Name", "Encrypt", "圧縮・暗号化"},
      {nemo + "corvella-decrypt.nemo_action", "Nemo Action|Name", "Decrypt and Extract", "復号・展開"},
      {nemo + "corvella-sign.nemo_action", "Nemo Action|Name", "Sign", "署名"},
      {nemo + "corvella-verify.nemo_action", "Nemo Action|Name", "Verify Signature", "署名の検証"},
      {nemo + "corvella-verify.nemo_action", "Nemo Action|Comment", "Corvella", "Corvella"},
  };
  struct Language {
    std::vector<std::string> env;
    bool japanese;
  };
  // The second row leaves the choice to LANG alone, the fourth sets an English language list
  // against a Japanese locale, and the last has no language at all and must give the default text.
  const Language languages[] = {
      {{"LANGUAGE=ja", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, true},
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, true},
      {{"LANGUAGE=en", "LC_ALL", "LC_MESSAGES", "LANG=en_US.UTF-8"}, false},
      {{"LANGUAGE=en", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, false},
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG=C.UTF-8"}, false},
  };
  for (const Language &l : languages) {
    for (const Text &t : texts) {
      // A new process for every text and language, because the languages come from the environment
      // the process was started with.
      RunResult r = run({python, "-c", kReadLocaleStrings, t.file, t.key}, with_env(l.env));
      ASSERT_EQ(r.exit_code, 0) << t.file << ": " << r.describe();
      // The message prints env[3], so every row of this table needs at least four entries.
      EXPECT_EQ(r.out, std::string(l.japanese ? t.japanese : t.english) + "\n")
          << t.file << " " << t.key << " under " << l.env[0] << " " << l.env[3];
    }
  }
  // The companion's entry satisfies the desktop-entry checker as well.
  if (std::string validate = find_program("desktop-file-validate"); !validate.empty()) {
    RunResult v = run({validate, companion});
    EXPECT_EQ(v.exit_code, 0) << v.out << v.err;
    // The checker can warn and still exit with 0, so the messages are searched as well. Its hints
    // are let through.
    for (const std::string &line : split(v.out + v.err, '\n')) {
      EXPECT_EQ(line.find("error:"), std::string::npos) << line;
      EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
    }
  }
}

// The install step writes the same files with the installed program
// folder's path.
TEST(QuillonIntegration, InstallWritesTheFilesForTheInstalledFolder) {
  TempDir prefix("zk-quillon-inst-");
  // --prefix takes the place of the prefix the build was configured with, so the installed paths
  // are known here.
  RunResult r = run({"cmake", "--install", ZK_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(r.exit_code, 0) << r.describe();
  // Compared as spelled, without realpath, because the install step is given this same prefix.
  std::string host = prefix.path() + "/lib/corvella/QuillonMenu";
  EXPECT_TRUE(executable(host));
  EXPECT_TRUE(file_exists(prefix.path() + "/lib/corvella/libQuillon.so"));
  std::string desktop = prefix.file("share/kio/servicemenus/corvella-encrypt.desktop");
  ASSERT_TRUE(file_exists(desktop));
  Groups g = parse_key_file(desktop);
  // One verb per file manager is enough to show the installed path. Each is read by its own rules:
  // the service menu as a desktop entry, the Nemo action as a shell line.
  EXPECT_EQ(split_desktop_exec(g["Desktop Action corvellaEncrypt"]["Exec"]),
            (std::vector<std::string>{host, "--verb", "encrypt", "--", "%F"}));
  EXPECT_TRUE(file_exists(prefix.file("share/kio/servicemenus/corvella-decrypt.desktop")));
  Groups n = parse_key_file(prefix.file("share/nemo/actions/corvella-decrypt.nemo_action"));
  EXPECT_EQ(split_shell(n["Nemo Action"]["Exec"]), (std::vector<std::string>{host, "--verb", "decrypt", "--", "%F"}));
  std::string py = prefix.file("share/nautilus-python/extensions/corvella_quillon.py");
  // The bytecode stays under the prefix and is removed with it.
  RunResult c = run({"python3", "-m", "py_compile", py}, with_env({"PYTHONPYCACHEPREFIX=" + prefix.file("cache")}));
  EXPECT_EQ(c.exit_code, 0) << c.describe();
}

}  // namespace
