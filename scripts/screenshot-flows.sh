#!/usr/bin/env bash
# Shows the flows' own windows with Japanese text on a virtual X display
# and saves them as PNGs: dialog135.png (the character set of a text
# decryption), fyeo_text.png (the For Your Eyes Only text window with a
# message typed) and dialog124.png (the For Your Eyes Only viewer).
#
#   scripts/screenshot-flows.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to flows-screenshots in the build folder, BUILD_DIR to
# build.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/flows-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target zelkorw_flow_screens_test zk_child -- --quiet

mkdir -p "$out"
rm -f "$out"/dialog135.png "$out"/fyeo_text.png "$out"/dialog124.png
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_flow_screens_test" --gtest_filter=FlowScreens.Screenshot
for name in dialog135 fyeo_text dialog124; do
  [ -s "$out/$name.png" ] || { echo "screenshot-flows.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-flows.sh: $out"
