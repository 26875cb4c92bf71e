#!/usr/bin/env bash
# Shows Tindrel's window on a virtual X display and saves it as PNGs:
# tindrel.png (the window with its encrypt zone and the Japanese menu
# bar), tindrel-menu.png (the same with the file menu open),
# tindrel-save.png (the save dialog with the companion's four formats) and
# tindrel-recipients.png (the recipient selection over two keys).
#
#   scripts/screenshot-tindrel.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to tindrel-screenshots in the build folder, BUILD_DIR to
# build.  The build folder is configured and tindrel_test built when
# needed.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/tindrel-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target tindrel_test Tindrel zk_child -- --quiet

names="tindrel tindrel-menu tindrel-save tindrel-recipients"
mkdir -p "$out"
for name in $names; do rm -f "$out/$name.png"; done
ZK_TINDREL_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
  "$dir/tests/tindrel_test" --gtest_filter=CompanionTest.Screenshot
for name in $names; do
  [ -s "$out/$name.png" ] || { echo "screenshot-tindrel.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-tindrel.sh: $out"
