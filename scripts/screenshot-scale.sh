#!/usr/bin/env bash
# Shows the windows at a scale factor on a virtual X display and saves
# them as PNGs at the screen's device pixels: corvella.png (the main
# window), about.png (the about box), message-box.png (a warning box),
# open-dialog.png (the encrypt command's file dialog) and tindrel.png
# (the companion's window).  At scale 2 each picture is
# twice the window's size in pixels, and every picture and icon in it is
# drawn at that size.
#
#   scripts/screenshot-scale.sh [SCALE] [FOLDER] [BUILD_DIR]
#
# SCALE defaults to 2 (QT_SCALE_FACTOR), FOLDER to scale-screenshots in
# the build folder, BUILD_DIR to build.  The build folder is configured
# and scale_test built when needed.  Needs xvfb-run (package xvfb) and
# fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=${1:-2}
dir=${3:-build}
out=${2:-$dir/scale-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac
case $scale in ''|*[!0-9.]*) echo "screenshot-scale.sh: the scale is a number (2, 1.5)" >&2; exit 2 ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target scale_test Corvella Tindrel zk_child -- --quiet

names="corvella about message-box open-dialog tindrel"
mkdir -p "$out"
for name in $names; do rm -f "$out/$name.png"; done
env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 ZK_SCALE_SCREENSHOT_DIR=$out QT_SCALE_FACTOR=$scale \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
  "$dir/tests/scale_test" --gtest_filter=ScaleScreenshot.Screenshot
for name in $names; do
  [ -s "$out/$name.png" ] || { echo "screenshot-scale.sh: $out/$name.png was not saved" >&2; exit 1; }
done
echo "screenshot-scale.sh: $out (scale $scale)"
