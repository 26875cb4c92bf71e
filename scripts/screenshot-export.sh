#!/usr/bin/env bash
# Shows the companion export of the main program on a virtual X display
# and saves it as PNGs: export-menu.png (the tools menu with the command),
# export-confirm.png (the question without an own key), export-save.png
# (the save dialog), export-done.png ("Tindrel Exported"),
# export-trace.png (the first failure traced) and export-failed.png
# ("Failed to export Tindrel").
#
#   scripts/screenshot-export.sh [FOLDER] [BUILD_DIR]
#
# FOLDER defaults to export-screenshots in the build folder, BUILD_DIR to
# build.  The build folder is configured and corvella_export_test built
# when needed.  Needs xvfb-run (package xvfb) and fonts-noto-cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${2:-build}
out=${1:-$dir/export-screenshots}
case $out in /*) ;; *) out=$PWD/$out ;; esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZK_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$dir" --target corvella_export_test Corvella Tindrel zk_child -- --quiet

names="export-menu export-confirm export-save export-done export-trace export-failed"
mkdir -p "$out"
for name in $names; do rm -f "$out/$name.png"; done
ZK_EXPORT_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  "$dir/tests/corvella_export_test" --gtest_filter=ExportTest.Screenshot
for name in $names; do
  [ -s "$out/$name.png" ] || { echo "screenshot-export.sh: $name.png was not saved" >&2; exit 1; }
done
echo "screenshot-export.sh: $out"
