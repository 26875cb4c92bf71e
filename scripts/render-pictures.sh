#!/usr/bin/env bash
# Renders the main program's pictures from their SVG sources into the PNGs
# that the build compiles in (Corvella/resources/png/): the two zone
# pictures at 128 and 256 pixels (1x and 2x) and the program icon at 16,
# 32, 48, 64, 128 and 256 pixels.  Run it after changing an SVG and commit
# the PNGs; the build itself needs no SVG renderer.
# Needs rsvg-convert (package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../Corvella/resources"

command -v rsvg-convert >/dev/null || { echo "render-pictures.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
mkdir -p png
for picture in encrypt decrypt; do
  rsvg-convert -w 128 -h 128 -o "png/$picture.png" "$picture.svg"
  rsvg-convert -w 256 -h 256 -o "png/$picture@2x.png" "$picture.svg"
done
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "png/icon-$size.png" icon.svg
done
echo "render-pictures.sh: $(ls png | wc -l) pictures in Corvella/resources/png"
