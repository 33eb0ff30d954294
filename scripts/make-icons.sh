#!/bin/sh
# Renders every raster icon in desktop/icons/ from com.tavrinai.sorvel.svg.
# The results are committed, so a build never needs rsvg-convert; run this
# again after changing the SVG and commit what it writes. Needs rsvg-convert
# (librsvg2-bin) and python3. The same SVG and the same librsvg give the same
# bytes: cairo's PNG writer adds no time stamp.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
icons="$root/desktop/icons"
svg="$icons/com.tavrinai.sorvel.svg"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # size output
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --format png \
    --output "$2" "$svg"
}

# The hicolor theme sizes, installed by cmake/packaging.cmake. 256 pixels is
# the "@2x" of 128, so that one file serves both names.
for size in 16 24 32 48 64 128 512; do
  render "$size" "$icons/${size}x${size}.png"
done
render 256 "$icons/128x128@2x.png"

# The Windows icon carries its own set, smallest first.
for size in 16 24 32 48 64 256; do
  render "$size" "$work/$size.png"
done
python3 "$root/scripts/write_ico.py" "$icons/icon.ico" \
  "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png"
