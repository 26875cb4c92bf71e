#!/usr/bin/env bash
# Starts Corvella natively under Wayland (a headless weston of its own,
# pixman renderer, Qt's Wayland platform) and saves what the compositor
# shows, captured by weston-screenshooter: wayland-output.png (the whole
# output with the shell's panel) and wayland-window.png (the main window
# cut out of it, with the frame Qt draws under Wayland); the same under
# the English interface in en/.
#
#   scripts/screenshot-wayland.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to wayland-screenshots in the build folder, BUILD_DIR to
# build.  The build folder is configured and corvella_wayland_test built
# when needed.  Needs weston and qt6-wayland (scripts/setup.sh installs
# both) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/wayland-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target corvella_wayland_test Corvella zk_child -- --quiet

for language in ja_JP.UTF-8:$out en_US.UTF-8:$out/en; do
  lang=${language%%:*}
  to=${language#*:}
  mkdir -p "$to"
  rm -f "$to/wayland-output.png" "$to/wayland-window.png"
  env -u LC_ALL -u LC_MESSAGES -u DISPLAY LANG="$lang" LANGUAGE=en ZK_WAYLAND_SHOTS="$to" \
    "$dir/tests/corvella_wayland_test" --gtest_filter=WaylandProgram.TheMainWindowIsMappedAndShown
  for name in wayland-output wayland-window; do
    [ -s "$to/$name.png" ] || { echo "screenshot-wayland.sh: $to/$name.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-wayland.sh: $out"
