#!/usr/bin/env bash
# Shows Corvella's tools menu and the windows of its signature commands on
# a virtual X display and saves them as PNGs: tools-menu.png (the tools
# menu open), open-encrypt-folder-button.png (File > 圧縮・暗号化's open
# dialog with its folder button), verify-good.png and verify-bad.png (the
# progress window of a good and of a bad detached signature dropped on the
# decrypt zone).
#
#   scripts/screenshot-tools.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to tools-screenshots in the build folder, BUILD_DIR to
# build.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/tools-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target corvella_tools_test Corvella zk_child -- --quiet

names="tools-menu open-encrypt-folder-button verify-good verify-bad"
mkdir -p "$out"
for name in $names; do rm -f "$out/$name.png"; done
ZK_TOOLS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/corvella_tools_test" --gtest_filter=ToolsTest.Screenshot
for name in $names; do
  [ -s "$out/$name.png" ] || { echo "screenshot-tools.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-tools.sh: $out"
