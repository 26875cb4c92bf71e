// The Debian package: made by CPack from this build, installed with apt,
// the installed corvella started by an ordinary user (nobody, with a home
// of its own) on a virtual display, encrypting a file with "-e" and
// decrypting it again with "-d", its dialogs driven from outside with
// xdotool; then the package is purged and must leave no file behind.
// Needs root and a machine that may install packages; skipped otherwise.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "install/install_support.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

extern char **environ;

namespace zk::test {
namespace {

using namespace std::chrono_literals;

const char kPass[] = "Secret-pass-1";

bool package_installed(const std::string &name) {
  RunResult r = run({"dpkg-query", "-W", "-f=${db:Status-Status}", name});
  return r.exit_code == 0 && r.out == "installed";
}

std::set<std::string> installed_packages() {
  RunResult r = run({"dpkg-query", "-W", "-f=${Package} ${db:Status-Status}\n"});
  std::set<std::string> out;
  for (const std::string &line : lines(r.out))
    if (line.size() > 10 && line.compare(line.size() - 10, 10, " installed") == 0)
      out.insert(line.substr(0, line.size() - 10));
  return out;
}

RunOptions apt_options() {
  RunOptions o;
  o.env = {"DEBIAN_FRONTEND=noninteractive"};
  o.timeout_ms = 600000;
  return o;
}

// A child running in the background, ended (SIGTERM, then SIGKILL) and
// reaped when the object goes.
class Background {
 public:
  explicit Background(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_for(5s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background &) = delete;
  Background &operator=(const Background &) = delete;
  pid_t pid() const { return pid_; }
  // True when the child has ended within timeout (it is reaped then).
  bool wait_for(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) {
        pid_ = 0;
        status_ = status;
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

 private:
  pid_t pid_ = 0;
  int status_ = 0;
};

// The installed package, purged again when the object goes, with the
// packages apt brought along for it.
class InstalledPackage {
 public:
  explicit InstalledPackage(const std::string &deb) {
    before_ = installed_packages();
    result_ = run({"apt-get", "install", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=600", deb},
                  apt_options());
  }
  ~InstalledPackage() {
    std::vector<std::string> argv = {"apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"};
    for (const std::string &p : installed_packages())
      if (!before_.count(p)) argv.push_back(p);
    if (argv.size() > 6) run(argv, apt_options());
  }
  InstalledPackage(const InstalledPackage &) = delete;
  InstalledPackage &operator=(const InstalledPackage &) = delete;
  const RunResult &result() const { return result_; }
  // The packages the install added, corvella among them.
  std::vector<std::string> added() const {
    std::vector<std::string> out;
    for (const std::string &p : installed_packages())
      if (!before_.count(p)) out.push_back(p);
    return out;
  }

 private:
  std::set<std::string> before_;
  RunResult result_;
};

// The X display, driven with xdotool.
class Display {
 public:
  explicit Display(std::string name) : name_(std::move(name)) {}
  const std::string &name() const { return name_; }
  RunResult xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    RunOptions o;
    o.env = {"DISPLAY=" + name_};
    o.timeout_ms = 20000;
    return run(args, o);
  }
  // The visible windows of process pid, with their titles.
  std::vector<std::pair<std::string, std::string>> windows_of(pid_t pid) const {
    std::vector<std::pair<std::string, std::string>> out;
    RunResult r = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", ""});
    for (const std::string &id : lines(r.out)) {
      RunResult title = xdotool({"getwindowname", id});
      std::string t = title.out;
      while (!t.empty() && t.back() == '\n') t.pop_back();
      out.emplace_back(id, t);
    }
    return out;
  }
  void focus_and_type(const std::string &window, const std::vector<std::string> &keys) const {
    xdotool({"windowfocus", "--sync", window});
    for (const std::string &k : keys) {
      if (k.rfind("key:", 0) == 0)
        xdotool({"key", "--clearmodifiers", k.substr(4)});
      else
        xdotool({"type", "--delay", "15", k});
    }
  }

 private:
  std::string name_;
};

// What to do with a dialog, by its title.
struct Answer {
  std::string title;
  std::vector<std::string> keys;  // text to type, or "key:<keysym>"
};

// Runs the installed program as the user with argv and answers its
// dialogs until it ends; the titles seen, in order.
std::vector<std::string> drive(const Display &display, const std::vector<std::string> &user_env,
                               const std::vector<std::string> &argv, const std::vector<Answer> &answers) {
  std::vector<std::string> command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-i"};
  command.insert(command.end(), user_env.begin(), user_env.end());
  command.insert(command.end(), argv.begin(), argv.end());
  Background program(command);
  EXPECT_GT(program.pid(), 0);
  std::vector<std::string> seen;
  std::set<std::string> answered;
  auto end = std::chrono::steady_clock::now() + 90s;
  while (!program.wait_for(300ms)) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the program did not end; windows seen: " << ::testing::PrintToString(seen);
      break;
    }
    for (const auto &[id, title] : display.windows_of(program.pid())) {
      if (title == "Corvella" || title.empty()) continue;
      if (title == "Processing") {
        // OK is the default button and enabled once the work is done.
        display.focus_and_type(id, {"key:Return"});
        if (seen.empty() || seen.back() != title) seen.push_back(title);
        continue;
      }
      if (answered.count(id)) continue;
      answered.insert(id);
      seen.push_back(title);
      auto a = std::find_if(answers.begin(), answers.end(), [&](const Answer &x) { return x.title == title; });
      if (a == answers.end()) {
        ADD_FAILURE() << "unexpected window \"" << title << "\"";
        display.focus_and_type(id, {"key:Escape"});
        continue;
      }
      display.focus_and_type(id, a->keys);
    }
  }
  return seen;
}

// Every path dpkg lists for the package that is not a folder.
std::vector<std::string> package_files(const std::string &name) {
  std::vector<std::string> out;
  for (const std::string &path : lines(run({"dpkg", "-L", name}).out)) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) out.push_back(path);
  }
  return out;
}

TEST(Package, InstalledProgramEncryptsAndDecryptsForAUserAndPurgesClean) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  for (const char *tool : {"apt-get", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "cpack", "Xvfb", "xdotool", "setpriv"})
    if (find_program(tool).empty())
      GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs what the package test needs)";
  if (!::getpwnam("nobody") || !::getgrnam("nogroup")) GTEST_SKIP() << "no user nobody / group nogroup";
  if (package_installed("corvella"))
    GTEST_SKIP() << "a corvella package is installed already; the test leaves it alone";

  // The package, made from this build.
  TempDir out("zk-package-");
  RunOptions cpack_options;
  cpack_options.timeout_ms = 600000;
  RunResult made = run({"cpack", "--config", std::string(ZK_BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B",
                        out.path()},
                       cpack_options);
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  RunResult found = run({"sh", "-c", "ls \"$0\"/corvella_*.deb", out.path()});
  std::vector<std::string> debs = lines(found.out);
  ASSERT_EQ(debs.size(), 1u) << found.describe();
  const std::string deb = debs[0];

  RunResult fields = run({"dpkg-deb", "-f", deb, "Package", "Depends", "Recommends", "Suggests"});
  ASSERT_EQ(fields.exit_code, 0) << fields.describe();
  for (const char *expected : {"Package: corvella", "gnupg", "libarchive-tools", "p7zip-full | 7zip", "nkf",
                               "libqt6widgets6", "Recommends: qt6-wayland, libqt6svg6",
                               "Suggests: gnupg1, python3-nautilus"})
    EXPECT_NE(fields.out.find(expected), std::string::npos) << expected << "\n" << fields.out;

  // The packaged desktop entry names the installed program, never the
  // staging folder.
  RunResult entry = run({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xO ./usr/share/applications/org.corvella.Corvella.desktop", deb});
  EXPECT_NE(entry.out.find("Exec=\"/usr/lib/corvella/corvella-open\" %f"), std::string::npos) << entry.out;

  std::vector<std::string> files;
  {
    InstalledPackage installed(deb);
    ASSERT_EQ(installed.result().exit_code, 0) << installed.result().out << installed.result().err;
    ASSERT_TRUE(package_installed("corvella"));
    EXPECT_EQ(installed.added(), std::vector<std::string>{"corvella"}) << "apt brought other packages along";
    files = package_files("corvella");
    EXPECT_NE(std::find(files.begin(), files.end(), "/usr/bin/corvella"), files.end());
    std::vector<std::string> program_folder = lines(run({"ls", "-A", "/usr/lib/corvella"}).out);

    // The user's folders: a home of its own, the input file in it.
    TempDir base("zk-pkguser-");
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string home = base.file("home"), data = base.file("data");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    std::string content = "Corvella package test\n";
    for (int i = 0; i < 200; ++i) content += "line " + std::to_string(i) + " \x01\xff\n";
    base.write("data/report.txt", content);
    RunResult own = run({"chown", "-R", "nobody:nogroup", home, data});
    ASSERT_EQ(own.exit_code, 0) << own.describe();

    // The display.
    XServer xvfb;
    ASSERT_TRUE(xvfb.started()) << "Xvfb did not start";
    Display display(xvfb.name());
    for (int i = 0; i < 100 && !display.xdotool({"getdisplaygeometry"}).ok(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(display.xdotool({"getdisplaygeometry"}).ok()) << "Xvfb did not start";

    const std::vector<std::string> user_env = {"HOME=" + home, "DISPLAY=" + display.name(), "PATH=/usr/bin:/bin",
                                               "LANG=C.UTF-8", "LC_MESSAGES=ja_JP.UTF-8", "LANGUAGE=en",
                                               "USER=nobody", "LOGNAME=nobody"};
    const std::string encrypted = data + "/report.gpg", decrypted = data + "/report-back.txt";
    // The save dialog proposes a name; ctrl+a replaces it with the path.
    std::vector<std::string> seen =
        drive(display, user_env, {"/usr/bin/corvella", "-e", data, "report.txt"},
              {{"名前を付けて保存", {"key:ctrl+a", encrypted, "key:Return"}},
               {"Passphrase", {kPass, "key:Tab", kPass, "key:Return"}}});
    EXPECT_EQ(seen, (std::vector<std::string>{"名前を付けて保存", "Passphrase", "Processing"}));
    ASSERT_TRUE(file_exists(encrypted));
    EXPECT_NE(read_file(encrypted), content);

    seen = drive(display, user_env, {"/usr/bin/corvella", "-d", encrypted},
                 {{"Passphrase", {kPass, "key:Return"}},
                  {"名前を付けて保存", {"key:ctrl+a", decrypted, "key:Return"}}});
    EXPECT_EQ(seen, (std::vector<std::string>{"Passphrase", "名前を付けて保存", "Processing"}));
    ASSERT_TRUE(file_exists(decrypted));
    EXPECT_EQ(read_file(decrypted), content);

    // Everything the program wrote lies in the user's per-user folder;
    // the program folder is as the package left it.
    const std::string gnupg_home = home + "/.local/share/Corvella/conf";
    struct stat st;
    EXPECT_EQ(::stat(gnupg_home.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getpwnam("nobody")->pw_uid);
    EXPECT_EQ(lines(run({"ls", "-A", "/usr/lib/corvella"}).out), program_folder);
    run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "gpgconf", "--homedir", gnupg_home, "--kill",
         "gpg-agent"});
  }
  // Purged: not a file of the package is left.
  EXPECT_FALSE(package_installed("corvella"));
  EXPECT_FALSE(files.empty());
  for (const std::string &path : files) {
    struct stat st;
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << path << " is left behind";
  }
  struct stat st;
  EXPECT_NE(::lstat("/usr/lib/corvella", &st), 0) << "/usr/lib/corvella is left behind";
}

}  // namespace
}  // namespace zk::test
