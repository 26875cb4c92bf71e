#!/usr/bin/env bash
# Shows Corvella's main window on a virtual X display and saves it as
# PNGs: corvella.png (the window with both zones and the Japanese menu
# bar), corvella-menu.png (the same with the file menu open) and
# about.png (the about box).
#
#   scripts/screenshot-corvella.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to corvella-screenshots in the build folder, BUILD_DIR to
# build.  The build folder is configured and corvella_window_test built
# when needed.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/corvella-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target corvella_window_test Corvella zk_child -- --quiet

mkdir -p "$out"
rm -f "$out/corvella.png" "$out/corvella-menu.png" "$out/about.png"
ZK_CORVELLA_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
  "$dir/tests/corvella_window_test" --gtest_filter=WindowTest.Screenshot
for name in corvella corvella-menu about; do
  [ -s "$out/$name.png" ] || { echo "screenshot-corvella.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-corvella.sh: $out"
