#!/usr/bin/env bash
# Renders the pictures from their SVG sources into the PNGs that the build
# compiles in or installs: the main program's two zone pictures at 128,
# 256 and 512 pixels (1x, 2x and 4x) and its icon (appui/resources/png/), and the
# companion program's icon (desktop/icons/png/), each icon at 16, 24, 32,
# 48, 64, 128 and 256 pixels, and both icons at 96 and 512 pixels for the
# desktop's 2x folders alone (desktop/icons/png/: 48x48@2 and 256x256@2;
# the other 2x sizes are the 1x sizes above).  Run it after changing an
# SVG and commit the PNGs; the build itself needs no SVG renderer.
# Needs rsvg-convert (package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v rsvg-convert >/dev/null || { for size in 96 512; do
  rsvg-convert -w "$size" -h "$size" -o "desktop/icons/png/corvella-$size.png" appui/resources/icon.svg
  rsvg-convert -w "$size" -h "$size" -o "desktop/icons/png/tindrel-$size.png" desktop/icons/tindrel.svg
done
echo "render-pictures.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
sizes=(16 24 32 48 64 128 256)
mkdir -p appui/resources/png desktop/icons/png
for picture in encrypt decrypt; do
  rsvg-convert -w 128 -h 128 -o "appui/resources/png/$picture.png" "appui/resources/$picture.svg"
  rsvg-convert -w 256 -h 256 -o "appui/resources/png/$picture@2x.png" "appui/resources/$picture.svg"
  rsvg-convert -w 512 -h 512 -o "appui/resources/png/$picture@4x.png" "appui/resources/$picture.svg"
done
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" -o "appui/resources/png/icon-$size.png" appui/resources/icon.svg
  rsvg-convert -w "$size" -h "$size" -o "desktop/icons/png/tindrel-$size.png" desktop/icons/tindrel.svg
done
for size in 96 512; do
  rsvg-convert -w "$size" -h "$size" -o "desktop/icons/png/corvella-$size.png" appui/resources/icon.svg
  rsvg-convert -w "$size" -h "$size" -o "desktop/icons/png/tindrel-$size.png" desktop/icons/tindrel.svg
done
echo "render-pictures.sh: $(ls appui/resources/png | wc -l) pictures in appui/resources/png," \
  "$(ls desktop/icons/png | wc -l) in desktop/icons/png"
