// The program folder, the instance name, the environment the engine's
// children inherit (APPDATA, APPBIN) and the installed mode's locations.
//
//   std::optional<std::string> folder = zk::app::program_folder();    // "/opt/corvella/"
//   std::optional<zk::app::Locations> at = zk::app::locate(*folder);
//   int debug = at->read_int("Corvella.ini", "Corvella", "debug", 0);
//   zk::app::write_string(at->writable + "Corvella.ini", ...);
#ifndef ZK_APPCOMMON_PROGRAM_FOLDER_H
#define ZK_APPCOMMON_PROGRAM_FOLDER_H

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zk::app {

// The running program's full path (/proc/self/exe with every link
// resolved); nullopt when it cannot be read.
std::optional<std::string> executable_path();

// The folder of path, up to and including its last "/"; "" without one.
std::string folder_of(std::string_view path);

// The folder of the running program, ending in "/"; nullopt when the
// program's path cannot be read.
std::optional<std::string> program_folder();

// The instance name of an executable's full path: the path itself (a "\"
// never stands in a path here, so there is nothing to replace).  nullopt
// when the path has kMaxPath (260) bytes or more.
std::optional<std::string> instance_name(std::string_view executable);

// Makes sure of the two variables every child inherits: APPDATA is kept
// when set (and refused when it has 260 bytes or more), else set to
// $XDG_CONFIG_HOME or ~/.config, which is created with mode 0700 when
// missing; APPBIN is set to folder without its trailing "/".  false when
// a variable cannot be made or set.
bool prepare_environment(const std::string &folder);

// The per-user folder of the installed mode, ending in "/":
// $XDG_DATA_HOME/Corvella, else ~/.local/share/Corvella.  Not created.
// nullopt when no home folder is known.
std::optional<std::string> user_data_folder();

// One row of a program's table of path settings: the key, its default and
// where its value goes.
struct PathKey {
  const char *name;
  std::string def;
  std::string *value;
};

// Where the programs read and write.  A program folder of its own (a
// build, an unpacked copy) is used for both; an installed program folder
// (one holding the install step's marker, kInstalledMarker) is read for
// defaults and everything written goes to the per-user folder, with the
// same relative layout.  Whether the folder can be written decides
// nothing: root running an installed program still writes per user.
struct Locations {
  std::string program;   // the program folder, ending in "/"
  std::string writable;  // where the programs write, ending in "/"
  bool installed() const { return program != writable; }
  // The value of key from writable + ini first, then from program + ini,
  // then def (read as zk::app::read_int and read_string read it).
  int read_int(std::string_view ini, std::string_view section, std::string_view key, int def) const;
  std::optional<std::string> read_string(std::string_view ini, std::string_view section, std::string_view key,
                                         std::string_view def) const;
  // The %NAME%-expanded value of key (read as read_string reads it) in
  // out, or def when the key is missing or empty; false when the value,
  // read or expanded, does not fit 260 bytes.
  bool read_path(std::string_view ini, std::string_view section, std::string_view key, const std::string &def,
                 std::string &out) const;
  // Every row of keys read as read_path reads it.  A row without a
  // default (a picture) whose value cannot be named is left empty, which
  // is no failure; false when another row's value does not fit.
  bool read_paths(std::string_view ini, std::string_view section, std::initializer_list<PathKey> keys) const;
};

// The file the install step writes into the program folder it installs
// (and into its companion folder): its presence is the installed mode.
inline constexpr char kInstalledMarker[] = ".corvella-installed";

// True when folder (ending in "/") holds the install step's marker, a
// regular file.
bool installed_folder(const std::string &folder);

// The locations of the program folder folder (ending in "/"): installed
// when it holds the marker.  In the installed mode the per-user folder is
// created (mode 0700) when missing; nullopt when it cannot be.
std::optional<Locations> locate(const std::string &folder);
// The same with the installed mode given.
std::optional<Locations> locate(const std::string &folder, bool installed);

}  // namespace zk::app

#endif
