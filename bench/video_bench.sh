#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# How fast veltrane-capture --video makes a video, and how close it stays to
# the show's own frames; run by hand, never a test. Each candidate is a
# capture tool with the options to try; they run in turn, RUNS rounds, so
# that the machine's load falls on all of them alike. For each: the median
# of the rounds as seconds of show per second of wall time (1.00 is real
# time), the CPU it took (the capture, with any program it ran) per second of show, the
# video's size, and the SSIM and PSNR of its frames against the lossless
# frames (ffmpeg's ssim and psnr filters, both sides in the video's yuv420p,
# the lossless frames converted by the video's colour matrix).
# The load is printed before and after: on a shared machine, compare figures
# only from runs under similar load.
#
# Usage: bench/video_bench.sh SECONDS RUNS 'LABEL|CAPTURE|OPTIONS' ...
#   bench/video_bench.sh 10 3 'now|build/release/veltrane-capture|' \
#     'medium|build/release/veltrane-capture|--preset medium --crf 23'
# Candidates of another --size than 1024x768 all give the same one.
set -euo pipefail
[ $# -ge 3 ] || { sed -n '3,18p' "$0" >&2; exit 2; }
seconds=$1
runs=$2
shift 2
[ -x /usr/bin/time ] || { echo "this benchmark needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
load

# The lossless frames, from the first candidate's capture tool (every
# version draws the same frames), at its --size (every candidate's).
IFS='|' read -r _ first_capture first_options <<< "$1"
size=()
if [[ "$first_options" =~ --size\ ([0-9]+)x([0-9]+) ]]; then
  size=(--size "${BASH_REMATCH[1]}x${BASH_REMATCH[2]}")
fi
timeout 3600 "$first_capture" --quiet --seconds "$seconds" "${size[@]}" --png "$work/frames" > /dev/null

declare -A walls=() cpus=()
for round in $(seq "$runs"); do
  for candidate in "$@"; do
    IFS='|' read -r label capture options <<< "$candidate"
    video="$work/$label.mp4"
    rm -f "$video"
    # shellcheck disable=SC2086  # the options are words
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" \
      timeout 3600 "$capture" --quiet --seconds "$seconds" --video "$video" $options > /dev/null
    read -r wall user system < "$work/time.txt"
    walls[$label]+="$wall "
    cpus[$label]+="$(echo "$user + $system" | bc) "
    echo "round $round, $label: $wall s wall, $user + $system s CPU"
  done
done
load

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for candidate in "$@"; do
  IFS='|' read -r label _ _ <<< "$candidate"
  video="$work/$label.mp4"
  # The lossless frames go into YUV by the matrix the video says it used
  # (BT.709 for frames of 720 lines and more), or ffmpeg's BT.601.
  to_yuv="format=yuv420p"
  [ "$(ffprobe -v error -select_streams v -show_entries stream=color_space -of csv=p=0 "$video")" = bt709 ] &&
    to_yuv="scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"
  quality() {
    ffmpeg -hide_banner -nostats -i "$video" -framerate 60 -i "$work/frames/frame_%06d.png" \
      -lavfi "[0:v]format=yuv420p[a];[1:v]${to_yuv}[b];[a][b]$1" -f null - 2>&1 |
      sed -n "$2"
  }
  ssim=$(quality ssim 's/.*SSIM .*All:\([0-9.]*\).*/\1/p')
  psnr=$(quality psnr 's/.*PSNR .*average:\([0-9.inf]*\).*/\1/p')
  wall=$(median <<< "${walls[$label]}")
  cpu=$(median <<< "${cpus[$label]}")
  awk -v l="$label" -v s="$seconds" -v w="$wall" -v c="$cpu" -v b="$(stat -c %s "$video")" -v q="$ssim" -v p="$psnr" \
    'BEGIN { printf "%-12s %.2f x real time, %.2f CPU s per s of show, %.1f MB a minute, SSIM %s, PSNR %s dB\n",
             l, s / w, c / s, b / s * 60 / 1e6, q, p }'
done
