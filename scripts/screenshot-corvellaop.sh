#!/usr/bin/env bash
# Shows the option editor's dialog 101 (with the debug log switched on) on
# a virtual X display and saves it as dialog101.png.
#
#   scripts/screenshot-corvellaop.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to corvellaop-screenshots in the build folder, BUILD_DIR
# to build.  The build folder is configured and corvellaop_test built when
# needed.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/corvellaop-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target corvellaop_test -- --quiet

mkdir -p "$out"
rm -f "$out/dialog101.png"
ZK_OP_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/corvellaop_test" --gtest_filter=Editor.Screenshot
[ -s "$out/dialog101.png" ] || { echo "screenshot-corvellaop.sh: dialog101.png was not saved" >&2; exit 1; }
echo "screenshot-corvellaop.sh: $out"
