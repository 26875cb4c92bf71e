// The program folder, the instance name, APPDATA and APPBIN, the installed
// mode's locations.
#include "appcommon/program_folder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "appcommon/expand.h"
#include "appcommon/profile.h"

namespace zk::app {
namespace {

// A relative or empty HOME is passed over, and the password entry of the effective user is asked
// instead; "" when that has no absolute path either.
std::string home_folder() {
  if (const char *home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  // pw_dir points into buf, so the returned string has to be a copy made before buf goes.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir &&
      pw.pw_dir[0] == '/')
    return pw.pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else
// the home folder + fallback; "" when neither is known.
std::string xdg_folder(const char *variable, const char *fallback) {
  if (const char *value = std::getenv(variable); value && value[0] == '/') return value;
  std::string home = home_folder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates path and its missing parents, each new one with mode 0700.
bool make_folders(const std::string &path) {
  // Works from the leaf up: with only /home/u present, "/home/u/.local/share/Corvella/" recurses
  // until stat finds /home/u, then makes .local, share and Corvella as the calls return.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Only a missing path is worth creating; on other errors, such as a denied search, errno is left
  // for the caller.
  if (errno != ENOENT) return false;
  std::string trimmed = without_slash(path);
  std::size_t slash = trimmed.rfind('/');
  // slash > 0 ends the recursion below the root, and a relative name without "/" has no parent to
  // make.
  if (slash != std::string::npos && slash > 0 && !make_folders(trimmed.substr(0, slash))) return false;
  // EEXIST counts as success because another process may make the folder between the stat and this
  // call.
  return ::mkdir(trimmed.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<std::string> executable_path() {
  char *real = ::realpath("/proc/self/exe", nullptr);
  if (!real) return std::nullopt;
  std::string path(real);
  std::free(real);
  return path;
}

std::string folder_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<std::string> program_folder() {
  std::optional<std::string> exe = executable_path();
  if (!exe) return std::nullopt;
  return folder_of(*exe);
}

std::optional<std::string> instance_name(std::string_view executable) {
  // The limit counts the terminator, so 259 bytes is the longest path accepted.
  if (executable.empty() || executable.size() >= kMaxPath) return std::nullopt;
  return std::string(executable);
}

bool prepare_environment(const std::string &folder) {
  const char *appdata = std::getenv("APPDATA");
  // An APPDATA that is set, even to "", is left alone and its folder is not created.
  if (appdata) {
    if (std::string_view(appdata).size() >= kMaxPath) return false;
  } else {
    std::string config = without_slash(xdg_folder("XDG_CONFIG_HOME", ".config"));
    if (config.empty() || config.size() >= kMaxPath || !make_folders(config)) return false;
    if (::setenv("APPDATA", config.c_str(), 1) != 0) return false;
  }
  // A folder of "/" stays "/", while an empty one gives false, by which time APPDATA may already
  // be set.
  std::string bin = without_slash(folder);
  return !bin.empty() && ::setenv("APPBIN", bin.c_str(), 1) == 0;
}

std::optional<std::string> user_data_folder() {
  std::string data = xdg_folder("XDG_DATA_HOME", ".local/share");
  if (data.empty()) return std::nullopt;
  return without_slash(data) + "/Corvella/";
}

int Locations::read_int(std::string_view ini, std::string_view section, std::string_view key, int def) const {
  // The program folder's value becomes the default of the per-user read: with def 0, 1 in the
  // program's file and no per-user key, the result is 1.
  int fallback = zk::app::read_int(program + std::string(ini), section, key, def);
  if (!installed()) return fallback;
  return zk::app::read_int(writable + std::string(ini), section, key, fallback);
}

std::optional<std::string> Locations::read_string(std::string_view ini, std::string_view section,
                                                  std::string_view key, std::string_view def) const {
  if (installed()) {
    // An empty value counts as missing, so "" means the per-user file has none.
    std::optional<std::string> own = zk::app::read_string(writable + std::string(ini), section, key, "");
    // nullopt is returned too: a per-user value that is too long is refused, not replaced by the
    // program folder's.
    if (!own || !own->empty()) return own;
  }
  return zk::app::read_string(program + std::string(ini), section, key, def);
}

bool Locations::read_path(std::string_view ini, std::string_view section, std::string_view key,
                          const std::string &def, std::string &out) const {
  // Reading with "" keeps def out of the lookup, so def is neither expanded nor held to the length
  // limit. out is written only on success.
  std::optional<std::string> value = read_string(ini, section, key, "");
  if (!value) return false;
  if (value->empty()) {
    out = def;
    return true;
  }
  std::optional<std::string> expanded = expand(*value);
  if (!expanded) return false;
  out = *expanded;
  return true;
}

bool Locations::read_paths(std::string_view ini, std::string_view section, std::initializer_list<PathKey> keys) const {
  for (const PathKey &k : keys) {
    if (read_path(ini, section, k.name, k.def, *k.value)) continue;
    if (!k.def.empty()) return false;
    k.value->clear();
  }
  return true;
}

bool installed_folder(const std::string &folder) {
  std::string marker = folder;
  if (marker.empty() || marker.back() != '/') marker += '/';
  marker += kInstalledMarker;
  struct stat st {};
  return ::stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<Locations> locate(const std::string &folder) { return locate(folder, installed_folder(folder)); }

std::optional<Locations> locate(const std::string &folder, bool installed) {
  Locations at;
  at.program = folder;
  if (at.program.empty() || at.program.back() != '/') at.program += '/';
  if (!installed) {
    at.writable = at.program;
    return at;
  }
  std::optional<std::string> user = user_data_folder();
  if (!user || !make_folders(*user)) return std::nullopt;
  at.writable = *user;
  return at;
}

}  // namespace zk::app
