#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show's speed, each figure against its reference measured in the same
# run, the two interleaved, as the median of several rounds; run by hand,
# never a test. On a shared machine only the ratios mean much: the load
# average is printed before and after.
#   frame  veltrane-capture --fps 60 --seconds 20, no output, against a bare
#          OpenGL program drawing the same mix (bench/gl_floor_bench.cpp)
#   start  exec to the first frame finished, against a bare SDL2 + OpenGL 3.3
#          context that clears and swaps (bench/gl_context_bench.cpp); warm
#          with the user's shader cache, cold with an empty one each time
#   png    --png against no output, --fps 60 --seconds 10
#   wav    --wav alone (which draws no frame) against no output, --fps 60
#          --seconds 10
#   video  --video, --fps 60 --seconds 10, the whole run's wall time against
#          the 10 seconds of show
#   sharp  the frame drawn at --size 1440x1080, 2048x1536 and 2880x2160 (1.40625,
#          2 and 2.8125 times the show's pixels) and at 1024x768, each against
#          the bare OpenGL program drawing the same mix at that size
# Usage: bench/speed_bench.sh [--seconds S] [BUILD_DIR] [ROUNDS] [PARTS...]
#        (default build/release, 3 rounds, every part; --seconds S captures S
#        seconds of show in every part instead of 20 and 10)
set -euo pipefail
frame_seconds=20 output_seconds=10
if [ "${1:-}" = --seconds ]; then
  [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "--seconds takes a whole number of seconds" >&2; exit 2; }
  frame_seconds=$2 output_seconds=$2
  shift 2
fi
build="${1:-build/release}"
rounds="${2:-3}"
shift $(( $# > 2 ? 2 : $# ))
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(frame start png)
capture="$build/veltrane-capture"
for program in "$capture" "$build/bench/veltrane_gl_floor_bench" "$build/bench/veltrane_gl_context_bench" \
  "$build/bench/veltrane_start_bench"; do
  [ -x "$program" ] || { echo "no $program: build $build first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
# The number that follows the words given in a program's last line.
figure_after() { sed -nE "s/.*$1 ([0-9.]+).*/\\1/p" | tail -1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Prints the medians of two lists of figures and their ratio.
compare() {
  local name=$1 ours=$2 reference=$3 unit=$4
  local a b
  a=$(median < "$ours")
  b=$(median < "$reference")
  awk -v n="$name" -v a="$a" -v b="$b" -v u="$unit" -v r="$rounds" \
    'BEGIN { printf "%-34s %9.3f %s  reference %9.3f %s  ratio %.2f  (median of %d)\n", n, a, u, b, u, a / b, r }'
}
runs() { tr '\n' ' ' < "$1"; }

load
for part in "${parts[@]}"; do
  case "$part" in
  frame)
    for _ in $(seq "$rounds"); do
      "$capture" --quiet --no-output --fps 60 --seconds "$frame_seconds" | figure_after "show," >> "$work/frame.show"
      "$build/bench/veltrane_gl_floor_bench" $((frame_seconds * 60)) > "$work/line"
      figure_after "frames," < "$work/line" >> "$work/frame.floor"
      figure_after "took" < "$work/line" >> "$work/frame.floor-first"
      figure_after "frame 10" < "$work/line" >> "$work/frame.floor-tenth"
    done
    compare "frame (ms)" "$work/frame.show" "$work/frame.floor" ms
    compare "floor's first frame / tenth (ms)" "$work/frame.floor-first" "$work/frame.floor-tenth" ms
    echo "  show: $(runs "$work/frame.show")  floor: $(runs "$work/frame.floor")"
    ;;
  start)
    # One run first, so that the warm rounds find every shader in the cache.
    "$build/bench/veltrane_start_bench" "$EPOCHREALTIME" > /dev/null
    for _ in $(seq "$rounds"); do
      "$build/bench/veltrane_gl_context_bench" "$EPOCHREALTIME" | figure_after "finished" >> "$work/start.bare"
      "$build/bench/veltrane_start_bench" "$EPOCHREALTIME" > "$work/line"
      figure_after "finished" < "$work/line" >> "$work/start.warm"
      figure_after "took" < "$work/line" >> "$work/start.first"
      figure_after "frame 10" < "$work/line" >> "$work/start.tenth"
      rm -rf "$work/cache"
      MESA_SHADER_CACHE_DIR="$work/cache" "$build/bench/veltrane_start_bench" "$EPOCHREALTIME" > "$work/line"
      figure_after "finished" < "$work/line" >> "$work/start.cold"
      figure_after "took" < "$work/line" >> "$work/start.cold-first"
    done
    compare "start, warm cache (ms)" "$work/start.warm" "$work/start.bare" ms
    compare "start, cold cache (ms)" "$work/start.cold" "$work/start.bare" ms
    compare "first frame / tenth, warm (ms)" "$work/start.first" "$work/start.tenth" ms
    compare "first frame cold / warm (ms)" "$work/start.cold-first" "$work/start.first" ms
    echo "  warm: $(runs "$work/start.warm")  cold: $(runs "$work/start.cold")  bare: $(runs "$work/start.bare")"
    ;;
  png)
    for _ in $(seq "$rounds"); do
      "$capture" --quiet --no-output --fps 60 --seconds "$output_seconds" | figure_after "show," >> "$work/png.none"
      rm -rf "$work/frames"
      "$capture" --quiet --fps 60 --seconds "$output_seconds" --png "$work/frames" | figure_after "show," >> "$work/png.png"
    done
    compare "--png vs no output (ms a frame)" "$work/png.png" "$work/png.none" ms
    ;;
  wav)
    for _ in $(seq "$rounds"); do
      "$capture" --quiet --no-output --fps 60 --seconds "$output_seconds" | figure_after "show," >> "$work/wav.none"
      "$capture" --quiet -y --fps 60 --seconds "$output_seconds" --wav "$work/music.wav" | figure_after "show," >> "$work/wav.wav"
    done
    compare "--wav alone vs no output (ms a frame)" "$work/wav.wav" "$work/wav.none" ms
    ;;
  sharp)
    sizes=(1024x768 1440x1080 2048x1536 2880x2160)
    for _ in $(seq "$rounds"); do
      for size in "${sizes[@]}"; do
        "$capture" --quiet --no-output --fps 60 --seconds "$frame_seconds" --size "$size" | figure_after "show," >> "$work/sharp.$size"
        "$build/bench/veltrane_gl_floor_bench" $((frame_seconds * 60)) "$size" | figure_after "frames," >> "$work/sharp-floor.$size"
      done
    done
    for size in "${sizes[@]}"; do
      compare "frame at $size (ms)" "$work/sharp.$size" "$work/sharp-floor.$size" ms
      echo "  show: $(runs "$work/sharp.$size")  floor: $(runs "$work/sharp-floor.$size")"
    done
    compare "frame at 2880x2160 / 1024x768 (ms)" "$work/sharp.2880x2160" "$work/sharp.1024x768" ms
    ;;
  video)
    for _ in $(seq "$rounds"); do
      start=$EPOCHREALTIME
      "$capture" --quiet -y --fps 60 --seconds "$output_seconds" --video "$work/show.mp4" > /dev/null
      awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print (e - s) * 1000 }' >> "$work/video.wall"
      echo $((output_seconds * 1000)) >> "$work/video.show"
    done
    compare "--video wall / show time (ms)" "$work/video.wall" "$work/video.show" ms
    ;;
  *) echo "unknown part $part (frame, start, png, wav, video, sharp)" >&2; exit 2 ;;
  esac
done
load
