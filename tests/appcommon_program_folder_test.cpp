// The program folder, the instance name, APPDATA and APPBIN, the installed
// mode's locations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "appcommon/profile.h"
#include "appcommon/program_folder.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

using zk::test::TempDir;

// Sets or removes environment variables for one test and puts them back.
class EnvGuard {
 public:
  // The old value is recorded before the change, since the destructor can only put back what
  // keep() read beforehand.
  void set(const char *name, const std::string &value) {
    keep(name);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char *name) {
    keep(name);
    ::unsetenv(name);
  }
  // Undoes the changes from last to first. If one test sets APPDATA twice, the list holds the
  // original value first and the test's own first value second, so walking backwards makes the
  // original the last one written.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  // Copies the value into a string because the pointer from getenv may stop being valid once the
  // variable is changed. A null result is stored as nullopt, which keeps a variable that was not
  // set apart from one set to an empty text.
  void keep(const char *name) {
    const char *v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  // One entry per change, in the order made, with repeated names allowed; nullopt means the
  // variable did not exist and is to be removed again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Returns the permission bits with setuid, setgid and sticky, without the file type. The zeroed
// struct makes the result 0 when stat fails, and the failure itself is recorded by the
// expectation.
mode_t mode_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Splits at line feeds without inventing a last empty line: "a\nb\n" gives a and b, while the
// empty line inside "a\n\nb" is kept.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then becomes size + 1 and
    // the loop ends.
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

TEST(ProgramFolder, IsTheRealFolderOfTheExecutableEvenThroughALink) {
  // With a null buffer realpath allocates the result, so it is copied into a string and freed
  // here.
  char *real = ::realpath(ZK_APP_CHILD_PATH, nullptr);
  ASSERT_NE(real, nullptr);
  std::string exe(real);
  std::free(real);
  std::string folder = exe.substr(0, exe.rfind('/') + 1);

  TempDir dir("zk-folder-");
  // The link sits in another folder than the executable, so a program that trusted the path it was
  // started with would print the temporary folder and fail the comparison below.
  ASSERT_EQ(::symlink(ZK_APP_CHILD_PATH, dir.file("Corvella").c_str()), 0);
  for (const std::string &started : {std::string(ZK_APP_CHILD_PATH), dir.file("Corvella")}) {
    auto r = zk::test::run({started, "folder"});
    ASSERT_TRUE(r.ok()) << r.describe();
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], folder) << started;
    EXPECT_EQ(lines[1], exe) << started;
  }
}

TEST(ProgramFolder, FolderOfCutsAfterTheLastSlash) {
  EXPECT_EQ(zk::app::folder_of("/opt/corvella/Corvella"), "/opt/corvella/");
  EXPECT_EQ(zk::app::folder_of("/Corvella"), "/");
  EXPECT_EQ(zk::app::folder_of("Corvella"), "");
}

TEST(InstanceName, IsThePathItselfAndRefusesAPathOfMaxPathBytes) {
  // One slash and 258 letters make 259 bytes, the longest path the test expects to be accepted;
  // the "b" appended below brings it to 260, which must be refused.
  std::string path259 = "/" + std::string(258, 'a');
  EXPECT_EQ(zk::app::instance_name("/opt/c/Corvella"), "/opt/c/Corvella");
  EXPECT_EQ(zk::app::instance_name(path259), path259);
  EXPECT_EQ(zk::app::instance_name(path259 + "b"), std::nullopt);
  EXPECT_EQ(zk::app::instance_name(""), std::nullopt);
}

TEST(Environment, KeepsASetAppdataAndSetsAppbinWithoutTheTrailingSlash) {
  EnvGuard env;
  env.set("APPDATA", "/somewhere/else");
  // Removed first, so that the value checked below can only come from prepare_environment.
  env.unset("APPBIN");
  ASSERT_TRUE(zk::app::prepare_environment("/opt/corvella/"));
  EXPECT_STREQ(std::getenv("APPDATA"), "/somewhere/else");
  EXPECT_STREQ(std::getenv("APPBIN"), "/opt/corvella");
}

TEST(Environment, AnUnsetAppdataBecomesTheConfigFolderCreatedPrivate) {
  TempDir dir("zk-env-");
  {
    // Each case has a guard in its own block, so its variables are put back before the next case
    // starts.
    EnvGuard env;
    env.unset("APPDATA");
    // Neither cfg nor deep exists yet, so the call has to create the parent as well as the folder
    // itself.
    env.set("XDG_CONFIG_HOME", dir.file("cfg/deep"));
    ASSERT_TRUE(zk::app::prepare_environment("/opt/corvella/"));
    EXPECT_EQ(std::string(std::getenv("APPDATA")), dir.file("cfg/deep"));
    EXPECT_EQ(mode_of(dir.file("cfg/deep")), 0700u);
  }
  {
    EnvGuard env;
    env.unset("APPDATA");
    env.unset("XDG_CONFIG_HOME");
    env.set("HOME", dir.file("home"));
    // Only the home folder is made here; .config is left to the call, so the mode checked below is
    // the one the call gave it.
    ASSERT_EQ(::mkdir(dir.file("home").c_str(), 0755), 0);
    ASSERT_TRUE(zk::app::prepare_environment("/opt/corvella/"));
    EXPECT_EQ(std::string(std::getenv("APPDATA")), dir.file("home/.config"));
    EXPECT_EQ(mode_of(dir.file("home/.config")), 0700u);
  }
  {
    // A relative XDG_CONFIG_HOME is no base folder: the home folder's is used.
    EnvGuard env;
    env.unset("APPDATA");
    env.set("XDG_CONFIG_HOME", "relative/cfg");
    env.set("HOME", dir.file("home"));
    ASSERT_TRUE(zk::app::prepare_environment("/opt/corvella/"));
    // By now .config exists from the case before, so this also covers a config folder that is
    // already there.
    EXPECT_EQ(std::string(std::getenv("APPDATA")), dir.file("home/.config"));
  }
}

TEST(Environment, RefusesAnAppdataOfMaxPathBytesAndAConfigPathThatIsAFile) {
  TempDir dir("zk-env-");
  {
    EnvGuard env;
    // One slash and 259 letters make 260 bytes, one more than the longest path accepted for the
    // instance name above.
    env.set("APPDATA", "/" + std::string(259, 'a'));
    EXPECT_FALSE(zk::app::prepare_environment("/opt/corvella/"));
  }
  {
    EnvGuard env;
    env.unset("APPDATA");
    // A plain file stands where the config folder should be, so no folder can be created or used
    // at that path.
    env.set("XDG_CONFIG_HOME", dir.write("file", "x"));
    EXPECT_FALSE(zk::app::prepare_environment("/opt/corvella/"));
  }
}

TEST(Locations, AWritableProgramFolderIsUsedForEverything) {
  TempDir dir("zk-loc-");
  // Folder texts carry their trailing slash in these functions, so file names can be appended
  // directly; the temporary path gets one added here.
  auto at = zk::app::locate(dir.path() + "/");
  ASSERT_TRUE(at);
  EXPECT_FALSE(at->installed());
  EXPECT_EQ(at->program, dir.path() + "/");
  EXPECT_EQ(at->writable, dir.path() + "/");
  // Written after locate returned, so the reads below must look at the file when asked rather than
  // at something gathered by locate.
  dir.write("Corvella.ini", "[Corvella]\ndebug=3\ngpgexe=/g\n");
  EXPECT_EQ(at->read_int("Corvella.ini", "Corvella", "debug", 0), 3);
  EXPECT_EQ(at->read_string("Corvella.ini", "Corvella", "gpgexe", "d"), "/g");
}

// A path setting: missing or empty gives the default, %NAME% is expanded,
// and a value too long for a path is refused, never cut.
TEST(Locations, PathSettingsTakeTheDefaultExpandAndRefuseTooLong) {
  TempDir dir("zk-loc-");
  EnvGuard env;
  env.set("ZK_LOC_TEST", "/expanded");
  auto at = zk::app::locate(dir.path() + "/");
  ASSERT_TRUE(at);
  // The long value has 301 bytes, a slash and 300 letters, well past the 260 at which paths are
  // refused.
  dir.write("Corvella.ini", "[Corvella]\nempty=\nvar=%ZK_LOC_TEST%/gpg\nplain=/p\nlong=/" + std::string(300, 'x') +
                                "\n");
  struct Row {
    const char *key;
    bool ok;
    const char *expected;
  };
  for (Row row : {Row{"missing", true, "DEF"}, Row{"empty", true, "DEF"}, Row{"var", true, "/expanded/gpg"},
                  Row{"plain", true, "/p"}, Row{"long", false, "before"}}) {
    // Reset for each row: the refused "long" row must leave this text untouched, while the others
    // must replace it.
    std::string out = "before";
    EXPECT_EQ(at->read_path("Corvella.ini", "Corvella", row.key, "DEF", out), row.ok) << row.key;
    EXPECT_EQ(out, row.expected) << row.key;
  }
}

// A table of path settings: each row read as one path setting; a row
// without a default that does not fit is left empty and no failure, a
// row with a default that does not fit fails the table.
TEST(Locations, APathTableLeavesAnUnnamablePictureEmptyAndFailsOnAnUnnamableTool) {
  TempDir dir("zk-loc-");
  auto at = zk::app::locate(dir.path() + "/");
  ASSERT_TRUE(at);
  const std::string too_long = "/" + std::string(300, 'x');
  struct Row {
    const char *ini;
    bool ok;
    const char *tool;
    const char *picture;
  };
  for (Row row : {Row{"[T]\ntool=/t\npicture=/p\n", true, "/t", "/p"},
                  Row{"[T]\n", true, "DEF", ""},
                  Row{"[T]\ntool=/t\npicture=LONG\n", true, "/t", ""},
                  Row{"[T]\ntool=LONG\npicture=/p\n", false, "before", "/p"}}) {
    std::string ini = row.ini;
    // Swaps each LONG marker for the 301-byte path. The search restarts at the front and still
    // ends, because the inserted text contains no LONG.
    for (size_t at_long = ini.find("LONG"); at_long != std::string::npos; at_long = ini.find("LONG"))
      ini.replace(at_long, 4, too_long);
    dir.write("T.ini", ini);
    std::string picture = "before", tool = "before";
    // The picture is listed first with an empty default and the tool second with DEF. In the last
    // row the tool fails and keeps "before", yet the picture already holds /p, so a failed table
    // may be partly filled.
    EXPECT_EQ(at->read_paths("T.ini", "T", {{"picture", "", &picture}, {"tool", "DEF", &tool}}), row.ok) << row.ini;
    EXPECT_EQ(tool, row.tool) << row.ini;
    EXPECT_EQ(picture, row.picture) << row.ini;
  }
}

TEST(Locations, InstalledModeWritesUnderThePerUserFolderAndReadsItFirst) {
  TempDir dir("zk-loc-");
  EnvGuard env;
  env.set("XDG_DATA_HOME", dir.file("data"));
  std::string program = dir.path() + "/usr/lib/corvella/";
  ASSERT_EQ(::system(("mkdir -p '" + program + "'").c_str()), 0);
  // The second argument asks for the installed mode outright. The program folder is writable here,
  // and without the argument it would be used for everything, as the test above shows.
  auto at = zk::app::locate(program, true);
  ASSERT_TRUE(at);
  EXPECT_TRUE(at->installed());
  EXPECT_EQ(at->program, program);
  EXPECT_EQ(at->writable, dir.file("data/Corvella/"));
  EXPECT_EQ(mode_of(dir.file("data/Corvella")), 0700u);

  zk::test::write_file(program + "Corvella.ini", "[Corvella]\ndebug=0\nhomedir=/shipped\ngpgexe=/g\n");
  // Four cases come from the two files: debug is in both and the per-user -1 wins, homedir is
  // empty here and falls through to /shipped, gpgexe is only in the program's file, and tarexe is
  // in neither and gives the default.
  zk::test::write_file(at->writable + "Corvella.ini", "[Corvella]\ndebug=-1\nhomedir=\n");
  struct Row {
    const char *key;
    const char *expected;
  };
  for (Row row : {Row{"debug", "-1"}, Row{"homedir", "/shipped"}, Row{"gpgexe", "/g"}, Row{"tarexe", "DEF"}})
    EXPECT_EQ(at->read_string("Corvella.ini", "Corvella", row.key, "DEF"), row.expected) << row.key;
  EXPECT_EQ(at->read_int("Corvella.ini", "Corvella", "debug", 0), -1);
  EXPECT_EQ(at->read_int("Corvella.ini", "Corvella", "missing", 9), 9);

  // Without the per-user file the program folder's file gives every value.
  ASSERT_EQ(::unlink((at->writable + "Corvella.ini").c_str()), 0);
  // The default 7 differs from the file's 0, so a zero that was read cannot be mistaken for a
  // missing value.
  EXPECT_EQ(at->read_int("Corvella.ini", "Corvella", "debug", 7), 0);
  EXPECT_EQ(at->read_string("Corvella.ini", "Corvella", "homedir", "DEF"), "/shipped");
}

TEST(Locations, InstalledModeFallsBackToTheHomeFolderAndFailsWhenItCannotCreate) {
  TempDir dir("zk-loc-");
  {
    EnvGuard env;
    env.unset("XDG_DATA_HOME");
    env.set("HOME", dir.path());
    auto at = zk::app::locate("/usr/lib/corvella/", true);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->writable, dir.path() + "/.local/share/Corvella/");
  }
  {
    EnvGuard env;
    // The data home is a plain file, so the per-user folder cannot be created beneath it and
    // locate must give no result.
    env.set("XDG_DATA_HOME", dir.write("not-a-folder", "x"));
    EXPECT_FALSE(zk::app::locate("/usr/lib/corvella/", true));
  }
}

}  // namespace
