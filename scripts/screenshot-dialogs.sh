#!/usr/bin/env bash
# Shows the engine's small dialogs with Japanese text on a virtual X
# display and saves them as PNGs: dialog112.png and dialog114.png (the
# input box without and with confirmation), dialog133.png (the file type),
# dialog134.png (the kind of encryption, over the fixture keys),
# savefile.png (the save dialog of the output formats, armoured row chosen)
# and the key dialogs dialog103.png (manager), dialog111.png (selection),
# dialog122.png (own key), dialog102.png (key information),
# keygen-passphrase.png (the passphrase of a new key), delete-confirm.png
# and delete-own.png (the manager's boxes before a deletion),
# revoke-confirm.png (the question before the own key is revoked),
# first-key.png (the first start without an own key), and with an expired
# and a revoked key key-use-manager-ja/-en.png, key-use-selection-ja/-en.png
# and own-key-ja/-en.png, and key-restore-manager-ja/-en.png (the manager
# without an own key), in Japanese and with the English texts.
#
#   scripts/screenshot-dialogs.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to dialogs-screenshots in the build folder, BUILD_DIR to
# build.  The build folder is configured and its zelkorw_dialogs_test,
# zelkorw_file_dialogs_test and zelkorw_key_dialogs_test built when needed.
# Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/dialogs-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target zelkorw_dialogs_test zelkorw_file_dialogs_test zelkorw_key_dialogs_test \
  corvella_commands_test zk_child -- --quiet

mkdir -p "$out"
rm -f "$out"/dialog11[124].png "$out"/dialog13[34].png "$out"/savefile.png "$out"/dialog10[23].png "$out"/dialog122.png \
  "$out"/keygen-passphrase.png "$out"/delete-confirm.png "$out"/delete-own.png "$out"/revoke-confirm.png "$out"/first-key.png "$out"/expiry-reminder.png
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_dialogs_test" --gtest_filter=EncTypeTest.Screenshot
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_file_dialogs_test" --gtest_filter=FileDialogsTest.Screenshot
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_key_dialogs_test" --gtest_filter=KeyDialogsTest.Screenshot*
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/corvella_commands_test" --gtest_filter='KeyBoxScreenshot.*:FirstStartTest.*:ExpiryReminderScreenshot.*'
for name in dialog112 dialog114 dialog133 dialog134 savefile dialog103 dialog111 dialog122 dialog102 \
    keygen-passphrase delete-confirm delete-own revoke-confirm first-key expiry-reminder; do
  [ -s "$out/$name.png" ] || { echo "screenshot-dialogs.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-dialogs.sh: $out"
