/*
 * Decides whether Thunar's menu still needs the program's verbs and, if so, has a helper program
 * add them. The checks that only read come first, so the helper is started just when each has
 * passed. A false result does not tell a skipped run from a failed one.
 */
#include "Corvella/thunar_menu.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zelkorw.h"

namespace corvella {
namespace {

// A relative XDG_CONFIG_HOME is ignored, and HOME is used instead: "/home/u" gives
// "/home/u/.config". Empty when neither is absolute.
std::string config_home() {
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  const char *home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

bool is_folder(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool xfce_desktop() {
  const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // A substring search, as the variable can hold several names separated by colons.
  return desktop && std::strstr(desktop, "XFCE");
}

// Whether the action file already holds the program's decrypt action.
bool registered(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  // An action file that cannot be opened counts as not registered.
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str().find("<unique-id>corvella-quillon-decrypt</unique-id>") != std::string::npos;
}

}  // namespace

bool register_thunar_menu(const std::string &program_folder, int offer) {
  if (!offer) return false;
  const std::string config = config_home();
  if (config.empty()) return false;
  const std::string folder = config + "/Thunar";
  if (!is_folder(folder) && !xfce_desktop()) return false;
  if (registered(folder + "/uca.xml")) return false;
  const std::string host = program_folder + "QuillonMenu";
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return false;
  cmdez *cmd = nullptr;
  bool ok = cmdez_initialize(&cmd, host.c_str(), nullptr) == 0 && cmdez_add_operand(cmd, "--register-thunar", 0) == 0 &&
            cmdez_execute(cmd) == 0 && cmdez_finish(cmd) == 0 && cmdez_get_exitcode(cmd) == 0;
  // The chain above stops at its first failing step, and the handle is released either way.
  cmdez_release(&cmd);
  return ok;
}

}  // namespace corvella
