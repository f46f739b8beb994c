#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# scripts/browser-capture.sh against a stand-in of the capture page
# (tests/web/capture_stand_in.html): the files arrive whole, under the names
# and frame numbers veltrane-capture uses, also one larger than any single
# reply of the browser's should carry; a frame or a WAV that never arrives, a
# failing capture and one that never ends are errors, and no browser outlives
# a run. Needs the browser and node (scripts/deps.sh web).
# Usage: tests/browser_capture.sh WORK_DIR [chromium|firefox, default chromium]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
export VELTRANE_BROWSER=${2:-chromium}
rm -rf "$work"
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
stand_in=$root/tests/web/capture_stand_in.html
failures=0

capture() {  # QUERY, then the options
  local query=$1
  shift
  VELTRANE_CAPTURE_PAGE="file://$stand_in$query" timeout 300 "$root/scripts/browser-capture.sh" "$@"
}

# Every file holds the bytes the stand-in derives from its name.
check_files() {
  node - "$@" <<'JS'
const fs = require("fs"), path = require("path");
function contentByte(name, i) {
  let hash = 0;
  for (const c of name) hash = (hash * 31 + c.charCodeAt(0)) & 255;
  return (hash + i * 7 + (i >> 9)) & 255;
}
for (const file of process.argv.slice(2)) {
  const bytes = fs.readFileSync(file);
  const name = path.basename(file) === path.basename(file, ".wav") ? path.basename(file) : "music.wav";
  const skip = name === "music.wav" ? 44 : 0;
  for (let i = skip; i < bytes.length; ++i)
    if (bytes[i] !== contentByte(name, i - skip)) { console.log(`${file}: byte ${i} differs`); process.exit(1); }
}
JS
}

expect_failure() {  # NAME, EXPECTED TEXT, QUERY, then the options
  local name=$1 expected=$2 output status=0
  shift 2
  output=$(capture "$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL: $name: the capture passed"
    failures=$((failures + 1))
  elif ! grep -qF -- "$expected" <<< "$output"; then
    echo "FAIL: $name: expected \"$expected\" in:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name ($(grep -F -- "$expected" <<< "$output" | head -n 1))"
  fi
}

# Frames 2 to 6 of ten and their music, in step with the frames.
capture "" --fps 10 --seconds 1 --png "$work/frames" --from 2 --to 6 --wav "$work/music.wav" --quiet > "$work/out.txt"
expected_frames=$(printf 'frame_%06d.png ' 2 3 4 5 6)
got_frames=$(cd "$work/frames" && printf '%s ' *)
if [ "$got_frames" != "$expected_frames" ]; then
  echo "FAIL: frames: got $got_frames"
  failures=$((failures + 1))
elif [ "$(stat -c %s "$work/music.wav")" -ne $((44 + 4 * 4410 * 5)) ] || ! check_files "$work"/frames/* "$work/music.wav"; then
  echo "FAIL: the files did not arrive whole"
  failures=$((failures + 1))
else
  echo "ok: frames 2 to 6 and the music arrived whole"
fi

# One frame of 7 MiB, many pieces.
capture "?big=7340032" --fps 10 --seconds 0.2 --png "$work/big" --quiet > /dev/null
if [ "$(stat -c %s "$work/big/frame_000000.png")" -eq 7340032 ] && check_files "$work/big/frame_000000.png"; then
  echo "ok: a 7 MiB frame arrived whole"
else
  echo "FAIL: the 7 MiB frame did not arrive whole"
  failures=$((failures + 1))
fi

expect_failure "a lost frame" "frame 3 (frame_000003.png) never came" "?lose=3" --fps 10 --seconds 1 --png "$work/lost"
expect_failure "a lost WAV" "the music (the WAV) never came" "?nowav" --fps 10 --seconds 1 --wav "$work/lost.wav"
expect_failure "a failing capture" "the show could not run to its end" "?status=3" --fps 10 --seconds 1 --quiet
expect_failure "no video in the browser" "--video is not available" "" --video "$work/show.mp4"
VELTRANE_BROWSER_TIMEOUT=5 expect_failure "a capture that never ends" "did not end within 5 s" "?hang" --seconds 0.1

# Each run's browser had its profile under $TMPDIR; none may be left.
sleep_until_gone() {
  local deadline=$((SECONDS + 10))
  while pgrep -f -- "$TMPDIR/" > /dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
if ! sleep_until_gone; then
  echo "FAIL: $VELTRANE_BROWSER processes of these runs are still there:"
  pgrep -a -f -- "$TMPDIR/"
  failures=$((failures + 1))
elif [ -n "$(ls -A "$TMPDIR")" ]; then
  echo "FAIL: left behind in $TMPDIR: $(ls -A "$TMPDIR")"
  failures=$((failures + 1))
else
  echo "ok: no $VELTRANE_BROWSER and no profile left"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "browser-capture: all passed"
