#!/usr/bin/env bash
# Shows every window of the engine under Japanese and under English on a
# virtual X display and saves them as PNGs named <window>-ja.png and
# <window>-en.png: the input boxes (dialog112, dialog114), the file type
# (dialog133), the kind of encryption (dialog134), the key manager
# (dialog103), the key selection (dialog111), the own key (dialog122), the
# key information (dialog102), the character set (dialog135), the For Your
# Eyes Only text window (fyeo_text) and viewer (dialog124), the save
# dialog (savefile), the public key file's open dialog (pubkeyfile), the
# folder chooser of an archive's decryption (folderchooser) and the
# progress window (progress), over the fixture keys; and an engine message
# box with details through the programs' box (messagebox).
#
#   scripts/screenshot-languages.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to language-screenshots in the build folder, BUILD_DIR to
# build.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/language-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target zelkorw_windows_test zk_child -- --quiet

mkdir -p "$out"
names="dialog112 dialog114 dialog133 dialog134 dialog103 dialog111 dialog122 dialog102 dialog135 fyeo_text dialog124 savefile pubkeyfile folderchooser progress messagebox"
for name in $names; do rm -f "$out/$name-ja.png" "$out/$name-en.png"; done
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb LC_MESSAGES=ja_JP.UTF-8 LANGUAGE=en \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/zelkorw_windows_test" --gtest_filter='Languages/EngineWindows.*:EngineBoxes.*'
for name in $names; do
  for language in ja en; do
    [ -s "$out/$name-$language.png" ] || { echo "screenshot-languages.sh: $name-$language.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-languages.sh: $out"
