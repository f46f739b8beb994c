#!/usr/bin/env bash
# Remakes the strip of frames at the top of the README (docs/frame-*.png):
# the shutters opening, the rays and the picture, the text scroller, and the
# closing picture dropping in, rendered by veltrane-capture and made small.
# Usage: scripts/readme-frames.sh [path to veltrane-capture]
set -euo pipefail
cd "$(dirname "$0")/.."
capture="${1:-build/release/veltrane-capture}"
[ -x "$capture" ] || { echo "no $capture: build it first (./run.sh builds it)" >&2; exit 1; }
command -v convert >/dev/null || { echo "this script needs ImageMagick's convert (Debian package imagemagick)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Four frames a second: Escape at 24 s, the closing picture halfway down at
# 25 s. Each frame is rendered into a folder of its own, where it is the only
# file: its name is the capture's business.
shrink() {
  local frame=$1 name=$2
  timeout 600 "$capture" --quiet --fps 4 --escape-at 24 --seconds 25 --from "$frame" --to "$frame" \
    --png "$work/$name" > /dev/null
  convert "$work/$name"/*.png -resize 320x240 -strip -define png:compression-level=9 "docs/frame-$name.png"
}
shrink 4 shutters     # 1 s
shrink 16 picture     # 4 s
shrink 56 scroller    # 14 s
shrink 99 closing     # 24.75 s
ls -l docs/frame-*.png
