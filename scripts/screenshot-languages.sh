#!/usr/bin/env bash
# Shows every window of the window catalogue (tests/support/
# window_catalogue.h) under Japanese and under English on a virtual X
# display and saves each as <name>-ja.png and <name>-en.png, the name the
# catalogue's with "-" for "/" (corvella-main, tindrel-about, ...); the
# engine's are checked to be there: engine-progress, engine-inputBox,
# engine-inputBoxConfirm, engine-ownPassphrase, engine-encryptionType,
# engine-archiveType, engine-charset, engine-keySelect, engine-keyManager,
# engine-ownKey, engine-keyInfo, engine-saveDialog, engine-openDialog,
# engine-fyeoText, engine-fyeoViewer, engine-folderChooser and
# programs-messageBox; and an engine message box with details through the
# programs' box, engine-messageBox.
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
cmake --build "$dir" --target windows_language_test zk_child Corvella Tindrel -- --quiet

mkdir -p "$out"
names="engine-progress engine-inputBox engine-inputBoxConfirm engine-ownPassphrase engine-encryptionType
  engine-archiveType engine-charset engine-keySelect engine-keyManager engine-ownKey engine-keyInfo
  engine-saveDialog engine-openDialog engine-fyeoText engine-fyeoViewer engine-folderChooser
  programs-messageBox engine-messageBox"
for name in $names; do rm -f "$out/$name-ja.png" "$out/$name-en.png"; done
ZK_DIALOGS_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb LC_MESSAGES=ja_JP.UTF-8 LANGUAGE=en \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/windows_language_test" --gtest_filter='Languages/LanguageWindows.*:EngineBoxes.*'
for name in $names; do
  for language in ja en; do
    [ -s "$out/$name-$language.png" ] || { echo "screenshot-languages.sh: $name-$language.png was not saved" >&2; exit 1; }
  done
done
echo "screenshot-languages.sh: $out"
