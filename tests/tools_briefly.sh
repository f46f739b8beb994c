#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs each tool the README documents that no other phase of ./test.sh runs,
# in its briefest form, to see that it still works: the two fuzz targets for
# a few seconds each from their seeds, every benchmark with its smallest
# arguments (one round, one second of show), the stress run with no rounds,
# the cross-check's dry run without Wine, and the images made from the show's
# frames. A benchmark's figures are not checked, only that it prints them.
# Every tool runs, each under a time limit; a failure names the tool, how it
# ended and its last line, and the script ends with status 1.
#   tests/tools_briefly.sh WORK_DIR
# Needs build/check (./test.sh's), build/web (scripts/build-web.sh) and Xvfb.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WORK_DIR" >&2; exit 2; }
rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
capture=build/check/veltrane-capture
bench=build/check/bench

failed=()
# briefly NAME SECONDS PATTERN COMMAND...: runs COMMAND with its output in
# WORK_DIR/NAME.log; it passes when it ends with status 0 within SECONDS and
# its output has a line matching PATTERN (an extended regular expression).
# timeout signals the command's whole process group: whatever it started ends
# with it.
briefly() {
  local name=$1 limit=$2 pattern=$3 log=$work/$1.log start=$SECONDS status how last
  shift 3
  set +e
  timeout -k 10 "$limit" "$@" < /dev/null > "$log" 2>&1
  status=$?
  set -e
  if [ "$status" = 0 ] && grep -Eq "$pattern" "$log"; then
    echo "ok    $name, $((SECONDS - start)) s: $(grep -E "$pattern" "$log" | tail -n 1)"
    return
  fi
  case $status in
    0) how="no line matching '$pattern'" ;;
    124 | 137) how="not ended after $limit s" ;;
    *) how="status $status" ;;
  esac
  last=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 || true)
  echo "FAIL  $name ($how): ${last:-no output} (log: $log)"
  failed+=("$name")
}

# libFuzzer's own last words, and no finding kept.
for target in jpeg module; do
  briefly "fuzz-$target" 1800 'INFO: exiting: 0 ' \
    scripts/fuzz.sh --work "$work/fuzz-$target" "$target" 5
  findings=$(find "$work/fuzz-$target" -maxdepth 1 -regex '.*/\(crash\|timeout\|oom\|leak\)-.*' -printf '%f ')
  [ -z "$findings" ] || { echo "FAIL  fuzz-$target: findings $findings"; failed+=("fuzz-$target"); }
done
briefly speed_bench 600 'ratio' bench/speed_bench.sh --seconds 1 build/check 1 frame start png wav video sharp
briefly video_bench 600 'x real time' bench/video_bench.sh 1 1 "now|$capture|"
briefly capture_bench 600 'PNG output costs' bench/capture_bench.sh "$capture" 1 1
briefly web_page_bench 600 'frames per second: page' bench/web_page_bench.sh 1 chromium
briefly read_back_bench 600 'ms per frame' "$bench/veltrane_read_back_bench" 1 1
briefly frame_bench 600 'all effects' "$bench/veltrane_frame_bench"
briefly texture_set_bench 600 'texture set init' "$bench/veltrane_texture_set_bench"
briefly player_bench 600 'volume change to output' env SDL_AUDIODRIVER=dummy "$bench/veltrane_player_bench" 1
briefly portable_math_bench 600 'pow\(2, pitch\)' "$bench/veltrane_portable_math_bench"
briefly stress-tests 600 '^none$' scripts/stress-tests.sh 0
briefly crosscheck 600 'curtain-at-rest' scripts/crosscheck.sh --quick --against-linux --out "$work/crosscheck"
briefly show-images 600 'veltrane-256.png' scripts/show-images.sh --out "$work/images" "$capture"
# The images are the show's frames, which do not change unnoticed: the
# committed ones must be what the script makes now.
if [[ " ${failed[*]} " != *" show-images "* ]]; then
  for image in docs/frame-*.png packaging/icons/veltrane-*.png packaging/icons/veltrane.ico; do
    cmp -s "$image" "$work/images/$image" || { echo "FAIL  show-images: $image is not what the script makes"; failed+=(show-images); }
  done
fi

[ ${#failed[@]} -eq 0 ] || { echo "failed: ${failed[*]}"; exit 1; }
echo "every tool ran"
