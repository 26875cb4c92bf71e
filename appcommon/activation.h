// The activation token of a start: the compositor's permission for a
// window to come forward, which a second start passes to the running
// instance with its hand-over.
#ifndef ZK_APPCOMMON_ACTIVATION_H
#define ZK_APPCOMMON_ACTIVATION_H

#include <string>

namespace zk::app {

// The token this start was given: $XDG_ACTIVATION_TOKEN when it is a
// valid token (valid_activation_token); without one, under Wayland
// ($WAYLAND_DISPLAY set), one the compositor gives the program of app_id
// (its desktop entry's name, or null) through xdg-activation-v1 when it
// offers that and its answer is a valid token; "" otherwise.  Asking the
// compositor waits at most a second.  Needs no Qt object.
std::string start_activation_token(const char *app_id = nullptr);

}  // namespace zk::app

#endif  // ZK_APPCOMMON_ACTIVATION_H
