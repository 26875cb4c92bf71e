// The private-profile file: the settings file beside a program, with
// sections "[name]" and lines "key=value".
//
//   int debug = zk::app::read_int(ini, "Corvella", "debug", 0);
//   std::optional<std::string> gpg = zk::app::read_string(ini, "Corvella", "gpgexe", fallback);
//   zk::app::write_string(ini, "Corvella", "debug", "-1");
//
// Section and key names compare without regard to ASCII case.  A missing
// file, section or key, a file that cannot be read, and an empty value all
// give the default.  Values lose the blanks around them and one pair of
// enclosing quotes.  Lines end in LF, CR LF or a lone CR (reading and
// writing split alike); a UTF-8 byte-order mark is skipped; lines starting
// with ";" are comments.  A settings file is read in one pass and only
// when it is a regular file of at most 1 MiB: a FIFO, a device or a larger
// file is refused without blocking (a line in the settings log) and gives
// the defaults.
#ifndef ZK_APPCOMMON_PROFILE_H
#define ZK_APPCOMMON_PROFILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zk::app {

// The size of the system's path and value buffers, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Names the file that gets a line for each settings file refused (the
// debug log); "" (the default) writes none.
void set_settings_log(const std::string &path);

// The value of key parsed as an integer (leading blanks, an optional sign,
// "0x", "0o" or "0b" for hex, octal or binary, digits up to the first that
// does not belong; no digits give 0; wraps around in 32 bits), or def when
// the key is missing or empty.
int read_int(const std::string &file, std::string_view section, std::string_view key, int def);

// The value of key, or def when it is missing or empty.  nullopt when the
// value (or def) would not fit a buffer of kMaxPath bytes with its
// terminator: a longer value is refused, never cut.
std::optional<std::string> read_string(const std::string &file, std::string_view section,
                                       std::string_view key, std::string_view def);

// Sets key to value in section.  Only that key's line changes (the text up
// to its "=" stays, the value after it is replaced); every other byte of
// the file stays as it was.  A missing key is added after the last key of
// its section, a missing section at the end, a missing file is created.
// The new content goes to a temporary file in the same folder that then
// replaces the file, with the file's mode (and owner where allowed) kept.
// A symbolic link is followed to the file it names.  false on any
// failure (also for a name or value with a line break, a key starting
// with "[" or ";", a name with blanks at its ends), with errno set
// where a system call failed; the file is then unchanged.
bool write_string(const std::string &file, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace zk::app

#endif
