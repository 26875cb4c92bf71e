#!/usr/bin/env bash
# Shows dialogs worked by the keyboard on a virtual X display, in Japanese
# and in English, and saves them as PNGs: keyboard-input-cancel-*.png (the
# input box with the focus tabbed onto Cancel, which holds the default
# frame while it has the focus), keyboard-keyinfo-*.png,
# keyboard-ownkey-*.png and keyboard-save-*.png (the key information, the
# own key and the save dialog with Alt held: the English labels show their
# mnemonics).
#
#   scripts/screenshot-keyboard.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to keyboard-screenshots in the build folder, BUILD_DIR to
# build.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/keyboard-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target keyboard_test zk_child -- --quiet

mkdir -p "$out"
rm -f "$out"/keyboard-*.png
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb LC_MESSAGES=ja_JP.UTF-8 LANGUAGE=en \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/keyboard_test" --gtest_filter=KeyboardScreens.Screenshot
for language in ja en; do
  for name in input-cancel keyinfo ownkey save; do
    [ -s "$out/keyboard-$name-$language.png" ] || {
      echo "screenshot-keyboard.sh: keyboard-$name-$language.png was not saved" >&2
      exit 1
    }
  done
done
echo "screenshot-keyboard.sh: $out"
