#!/usr/bin/env bash
# Shows Corvella's main window on a virtual X display and saves it as
# PNGs: corvella.png (the window with both zones and the Japanese menu
# bar), corvella-menu.png (the same with the file menu open) and
# about.png (the about box); the same under the English interface in en/.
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

for language in ja_JP.UTF-8:$out en_US.UTF-8:$out/en; do
  lang=${language%%:*}
  to=${language#*:}
  mkdir -p "$to"
  rm -f "$to/corvella.png" "$to/corvella-menu.png" "$to/about.png"
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_CORVELLA_SCREENSHOT_DIR=$to QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
    "$dir/tests/corvella_window_test" --gtest_filter=WindowTest.Screenshot
  for name in corvella corvella-menu about; do
    [ -s "$to/$name.png" ] || { echo "screenshot-corvella.sh: $to/$name.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-corvella.sh: $out"
