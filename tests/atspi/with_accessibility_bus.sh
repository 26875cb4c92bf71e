#!/usr/bin/env bash
# Runs a command as a screen reader's desktop has it: a display of its own
# (Xvfb), a private session bus, the accessibility bus and registry of
# at-spi2-core on it, and Qt told to expose its windows there.
#
#   tests/atspi/with_accessibility_bus.sh COMMAND [ARGUMENT...]
#
# The command's exit status; 77 (a skip) with the reason on standard error
# when a piece is missing or the bus cannot be started.  Everything started
# here is ended by its process id when the command ends.
set -u

skip() {
  echo "with_accessibility_bus: $*" >&2
  exit 77
}

launcher=/usr/libexec/at-spi-bus-launcher
for program in Xvfb dbus-daemon dbus-send; do
  command -v "$program" >/dev/null 2>&1 || skip "$program is not installed"
done
[ -x "$launcher" ] || skip "$launcher is not installed (at-spi2-core)"

work=$(mktemp -d "${TMPDIR:-/tmp}/zk-a11y-bus.XXXXXX") || skip "no temporary folder"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The display: Xvfb writes the number it chose.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The private session bus.
dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
[ -s "$work/bus" ] || skip "the session bus did not start: $(tail -n 3 "$work/dbus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus; Qt looks for its launcher's name on the session bus.
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}
for _ in $(seq 100); do has_owner && break; sleep 0.1; done
has_owner || skip "the accessibility bus did not start: $(tail -n 3 "$work/launcher.log")"

export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
unset AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
"$@"
status=$?
exit "$status"
