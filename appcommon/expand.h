// Expansion of "%NAME%" in settings values, as ExpandEnvironmentStrings
// does it.
#ifndef ZK_APPCOMMON_EXPAND_H
#define ZK_APPCOMMON_EXPAND_H

#include <optional>
#include <string>
#include <string_view>

namespace zk::app {

// text with every "%NAME%" of a variable in the environment replaced by
// its value.  The name is looked up as written, then without regard to
// ASCII case (the names of the settings files come from a case-blind
// system).  A "%NAME%" that names no variable stays as written, and the
// scan goes on after its closing "%"; "%%" names nothing and stays "%%";
// a "%" without a closing one stays.  nullopt when the result would not
// fit a buffer of kMaxPath (260) bytes with its terminator: it is refused,
// never cut.
std::optional<std::string> expand(std::string_view text);

}  // namespace zk::app

#endif
