#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Remakes the images made from the show's own frames, rendered by
# veltrane-capture: the strip at the top of the README (docs/frame-*.png: the
# shutters opening, the rays and the picture, the text scroller, the closing
# picture dropping in) and the icon the packages install
# (packaging/icons/veltrane-SIZE.png: the rocket in the rays, corners rounded
# and transparent), which the Windows executables carry too
# (packaging/icons/veltrane.ico, the sizes Explorer shows).
# Usage: scripts/show-images.sh [--out DIR] [path to veltrane-capture]
#   --out DIR  writes the images into DIR/docs and DIR/packaging/icons
#              instead of the checkout's folders
set -euo pipefail
out=.
if [ "${1:-}" = --out ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--out DIR] [path to veltrane-capture]" >&2; exit 2; }
  out=$(mkdir -p "$2/docs" "$2/packaging/icons" && cd "$2" && pwd)
  shift 2
fi
cd "$(dirname "$0")/.."
capture="${1:-build/release/veltrane-capture}"
[ -x "$capture" ] || { echo "no $capture: build it first (./run.sh builds it)" >&2; exit 1; }
command -v convert >/dev/null || { echo "this script needs ImageMagick's convert (Debian package imagemagick)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Four frames a second: Escape at 24 s, the closing picture halfway down at
# 25 s. Each frame is rendered into a folder of its own, where it is the only
# file: its name is the capture's business.
frame() {
  timeout 600 "$capture" --quiet --fps 4 --escape-at 24 --seconds 25 --from "$1" --to "$1" --png "$work/$1" > /dev/null
  echo "$work/$1"/*.png
}
# -strip and the excluded chunks leave out the time stamps (an image written
# as it was read, the 256-pixel icon, keeps its time otherwise), so the same
# frames make the same files.
png_out=(-strip -define png:compression-level=9 -define "png:exclude-chunks=date,time")

shrink() { convert "$(frame "$1")" -resize 320x240 "${png_out[@]}" "$out/docs/frame-$2.png"; }
shrink 4 shutters     # 1 s
shrink 16 picture     # 4 s
shrink 56 scroller    # 14 s
shrink 99 closing     # 24.75 s

# At 3 s: the rocket over straight rays, the planet and a few sprites. The
# frame has no alpha channel of its own: without one the rounded corners'
# transparency would be lost, black on any background.
convert "$(frame 12)" -alpha set -crop 620x620+0+0 +repage -resize 256x256 \
  \( -size 256x256 xc:none -fill white -draw "roundrectangle 0,0,255,255,40,40" \) \
  -compose DstIn -composite "$work/icon.png"
for size in 48 128 256; do
  convert "$work/icon.png" -resize "${size}x${size}" "${png_out[@]}" "PNG32:$out/packaging/icons/veltrane-$size.png"
done
convert "$work/icon.png" -define icon:auto-resize=256,48,32,24,16 "$out/packaging/icons/veltrane.ico"
ls -l "$out"/docs/frame-*.png "$out"/packaging/icons/veltrane-*.png "$out"/packaging/icons/veltrane.ico
