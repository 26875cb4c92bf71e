#!/usr/bin/env bash
# Shows the engine's passphrase prompts, error boxes and signature
# questions with Japanese text on a virtual X display, through the
# programs' real message boxes, and saves them as PNGs (tell-*.png): the
# own key's prompt and its second attempt, a file's prompt, the box of a
# file for another key (also with its details shown), the box of a bad
# signature, the question of each signature state and the progress window
# of an encryption to an expired key.
#
#   scripts/screenshot-tell.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to tell-screenshots in the build folder, BUILD_DIR to
# build.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/tell-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target zelkorw_signature_states_test zk_child -- --quiet

names="tell-prompt-own-key tell-prompt-attempt-2 tell-prompt-this-file tell-error-other-key tell-error-details
  tell-question-unsigned tell-question-good tell-question-copied-uid tell-question-line-break
  tell-question-unknown-key tell-question-revoked tell-error-bad-signature tell-window-expired-recipient"
mkdir -p "$out"
for name in $names; do rm -f "$out/$name.png"; done
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 ZK_TELL_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_signature_states_test" --gtest_filter=SignatureStatesTest.Screenshot
for name in $names; do
  [ -s "$out/$name.png" ] || { echo "screenshot-tell.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-tell.sh: $out"
