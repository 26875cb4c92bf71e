#!/usr/bin/env bash
# Shows the progress window "Processing" with Japanese diagnostics and a
# bsdtar listing on a virtual X display and saves it as a PNG; then the
# window at about half way through a real decryption and a real
# encryption of a big file (progress-decrypting.png and
# progress-encrypting.png beside PNG, and their "-ja" forms of a Japanese
# run).
#
#   scripts/screenshot-progress.sh [PNG] [BUILD_DIR]
#
# PNG defaults to progress-window.png in the build folder, BUILD_DIR to
# build.  The build folder is configured and its progress_test built when
# needed.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/progress-window.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target progress_test zk_child zelkorw_decrypt_once_test -- --quiet

rm -f "$out"
ZK_PROGRESS_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/progress_test" --gtest_filter=ProgressTest.Screenshot
[ -s "$out" ] || { echo "screenshot-progress.sh: no picture was saved" >&2; exit 1; }
echo "screenshot-progress.sh: $out"

# A file big enough that the time left shows before half way; in English,
# then in Japanese (the "-ja" pictures).
shots=$(dirname "$out")
for lang in en ja; do
  suffix=; locale=C.UTF-8
  [ "$lang" = ja ] && { suffix=-ja; locale=ja_JP.UTF-8; }
  rm -f "$shots/progress-decrypting$suffix.png" "$shots/progress-encrypting$suffix.png"
  LC_ALL=$locale ZK_PROGRESS_SCREENSHOT_DIR=$shots ZK_PROGRESS_SCREENSHOT_SUFFIX=$suffix \
    ZK_DECRYPT_WINDOW_MB=${ZK_DECRYPT_WINDOW_MB:-768} QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$dir/tests/zelkorw_decrypt_once_test" --gtest_filter=DecryptOnceWindowTest.Screenshot
  for png in "progress-decrypting$suffix.png" "progress-encrypting$suffix.png"; do
    [ -s "$shots/$png" ] || { echo "screenshot-progress.sh: no $png was saved" >&2; exit 1; }
    echo "screenshot-progress.sh: $shots/$png"
  done
done
