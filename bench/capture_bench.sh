#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# veltrane-capture's peak memory and cost of PNG output; run by hand, never a
# test. The machine's load is printed first: on a shared machine, compare
# figures only from runs under similar load.
# Usage: bench/capture_bench.sh [path to veltrane-capture] [seconds of show for the PNG comparison]
#                               [seconds of show for the peak memory, default 300]
set -euo pipefail
capture="${1:-build/release/veltrane-capture}"
seconds="${2:-20}"
memory_seconds="${3:-300}"
[ -x /usr/bin/time ] || { echo "this benchmark needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# Nothing read back: the run where the software renderer could queue frames.
/usr/bin/time -v -o "$work/time.txt" timeout 3600 "$capture" --quiet --no-output --fps 10 --seconds "$memory_seconds" > "$work/summary.txt"
echo "no output, --fps 10 --seconds $memory_seconds: $(cut -d' ' -f2- "$work/summary.txt"), peak memory" \
  "$(awk '/Maximum resident/ { printf "%.0f MB", $NF / 1024 }' "$work/time.txt")"

ms_per_frame() { "$capture" --quiet --seconds "$seconds" "$@" | sed -E 's/.*, ([0-9.]+) ms per frame/\1/'; }
plain=$(ms_per_frame --no-output)
png=$(ms_per_frame --png "$work/frames")
size=$(du -sk "$work/frames" | cut -f1)
frames=$(find "$work/frames" -name 'frame_*.png' | wc -l)
echo "--seconds $seconds, no output: $plain ms per frame"
echo "--seconds $seconds, PNGs: $png ms per frame ($(( size / frames )) KB a frame)"
awk -v a="$png" -v b="$plain" 'BEGIN { printf "PNG output costs %.2f times a frame without output\n", a / b }'
