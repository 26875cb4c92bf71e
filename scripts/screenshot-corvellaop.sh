#!/usr/bin/env bash
# Shows the option editor's dialog 101 (with the debug log switched on) on
# a virtual X display and saves it as dialog101.png; the same under the
# English interface in en/.
#
#   scripts/screenshot-corvellaop.sh [FOLDER] [BUILD_DIR] [LANGUAGE]
#
# FOLDER defaults to corvellaop-screenshots in the build folder, BUILD_DIR
# to build, LANGUAGE (ja, en or both) to both.  The build folder is
# configured and corvellaop_test built when needed.  Needs xvfb-run
# (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/corvellaop-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
language=${3:-both}
case $language in
  ja) languages="ja_JP.UTF-8:$out" ;;
  en) languages="en_US.UTF-8:$out/en" ;;
  both) languages="ja_JP.UTF-8:$out en_US.UTF-8:$out/en" ;;
  *) echo "screenshot-corvellaop.sh: LANGUAGE is ja, en or both" >&2; exit 2 ;;
esac
cmake --build "$dir" --target corvellaop_test -- --quiet

for language in $languages; do
  lang=${language%%:*}
  to=${language#*:}
  mkdir -p "$to"
  rm -f "$to/dialog101.png"
  env -u LC_ALL -u LC_MESSAGES LANG="$lang" ZK_OP_SCREENSHOT_DIR=$to QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$dir/tests/corvellaop_test" --gtest_filter=Editor.Screenshot
  [ -s "$to/dialog101.png" ] || { echo "screenshot-corvellaop.sh: $to/dialog101.png was not saved" >&2; exit 1; }
done
echo "screenshot-corvellaop.sh: $out"
