#!/usr/bin/env bash
# Shows Corvella's main window on a virtual X display and saves it as
# PNGs: corvella.png (the window with both zones and the Japanese menu
# bar), corvella-menu.png (the same with the file menu open) and
# about.png (the about box), and every window of the program with each of
# its menus open (corvella-main-window.png, corvella-main-window-menu-N.png,
# corvella-about-box.png, corvella-first-key-dialog.png,
# corvella-help-window.png); the same under the English interface in en/.
#
#   scripts/screenshot-corvella.sh [FOLDER] [BUILD_DIR] [LANGUAGE]
#
# FOLDER defaults to corvella-screenshots in the build folder, BUILD_DIR to
# build, LANGUAGE (ja, en or both) to both.  The build folder is configured
# and the tests built when needed.  Needs xvfb-run (package xvfb) and
# fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/corvella-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
language=${3:-both}
case $language in
  ja) languages="ja_JP.UTF-8:$out" ;;
  en) languages="en_US.UTF-8:$out/en" ;;
  both) languages="ja_JP.UTF-8:$out en_US.UTF-8:$out/en" ;;
  *) echo "screenshot-corvella.sh: LANGUAGE is ja, en or both" >&2; exit 2 ;;
esac
cmake --build "$dir" --target corvella_window_test programs_language_test Corvella zk_child -- --quiet

for language in $languages; do
  lang=${language%%:*}
  to=${language#*:}
  mkdir -p "$to"
  rm -f "$to/corvella.png" "$to/corvella-menu.png" "$to/about.png"
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_CORVELLA_SCREENSHOT_DIR=$to QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
    "$dir/tests/corvella_window_test" --gtest_filter=WindowTest.Screenshot
  rm -f "$to"/corvella-*-window*.png "$to"/corvella-*-box.png "$to"/corvella-*-dialog.png
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_PROGRAMS_SCREENSHOT_DIR=$to ZK_PROGRAMS_SCREENSHOT_ONLY="Corvella " \
    ZK_PROGRAMS_SCREENSHOT_LANGUAGE="${lang%%_*}" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$dir/tests/programs_language_test" --gtest_filter=ProgramWindows.Screenshot
  for name in corvella corvella-menu about corvella-main-window corvella-main-window-menu-1 \
      corvella-main-window-menu-2 corvella-main-window-menu-3 corvella-about-box corvella-first-key-dialog \
      corvella-help-window; do
    [ -s "$to/$name.png" ] || { echo "screenshot-corvella.sh: $to/$name.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-corvella.sh: $out"
