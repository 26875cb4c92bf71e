#!/usr/bin/env bash
# Shows Tindrel's window on a virtual X display and saves it as PNGs:
# tindrel.png (the window with its encrypt zone and the Japanese menu
# bar), tindrel-menu.png (the same with the file menu open),
# tindrel-save.png (the save dialog with the companion's four formats) and
# tindrel-recipients.png (the recipient selection over two keys), and
# every window of the program with each of its menus open
# (tindrel-main-window.png, tindrel-main-window-menu-N.png,
# tindrel-about-box.png, tindrel-help-window.png); the same under the
# English interface in en/.
#
#   scripts/screenshot-tindrel.sh [FOLDER] [BUILD_DIR] [LANGUAGE]
#
# FOLDER defaults to tindrel-screenshots in the build folder, BUILD_DIR to
# build, LANGUAGE (ja, en or both) to both.  The build folder is configured
# and the tests built when needed.  Needs xvfb-run (package xvfb) and
# fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/tindrel-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
language=${3:-both}
case $language in
  ja) languages="ja_JP.UTF-8:$out" ;;
  en) languages="en_US.UTF-8:$out/en" ;;
  both) languages="ja_JP.UTF-8:$out en_US.UTF-8:$out/en" ;;
  *) echo "screenshot-tindrel.sh: LANGUAGE is ja, en or both" >&2; exit 2 ;;
esac
cmake --build "$dir" --target tindrel_test programs_language_test Tindrel zk_child -- --quiet

names="tindrel tindrel-menu tindrel-save tindrel-recipients tindrel-main-window tindrel-main-window-menu-1
  tindrel-main-window-menu-2 tindrel-about-box tindrel-help-window"
for language in $languages; do
  lang=${language%%:*}
  to=${language#*:}
  mkdir -p "$to"
  for name in $names; do rm -f "$to/$name.png"; done
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_TINDREL_SCREENSHOT_DIR=$to QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
    "$dir/tests/tindrel_test" --gtest_filter=CompanionTest.Screenshot
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_PROGRAMS_SCREENSHOT_DIR=$to ZK_PROGRAMS_SCREENSHOT_ONLY=Tindrel \
    ZK_PROGRAMS_SCREENSHOT_LANGUAGE="${lang%%_*}" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$dir/tests/programs_language_test" --gtest_filter=ProgramWindows.Screenshot
  for name in $names; do
    [ -s "$to/$name.png" ] || { echo "screenshot-tindrel.sh: $to/$name.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-tindrel.sh: $out"
