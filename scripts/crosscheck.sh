#!/usr/bin/env bash
# Renders chosen frames of the show through both implementations of
# Direct3D 8 it runs on, ours over OpenGL (the Linux capture) and Wine's (the
# Windows capture under Wine), and compares them: one table row per frame on
# stdout, difference images of the worst frames in OUT/diff.
#
# usage: scripts/crosscheck.sh [--quick] [--against-linux] [--out DIR]
#   --quick          a few frames, for ./test.sh, instead of the full set
#   --against-linux  render the second set with the Linux capture too: a dry
#                    run of everything but Wine
#   --out DIR        frames, logs and difference images (default
#                    build/crosscheck, or build/crosscheck-quick)
# Needs build/check (veltrane-capture, veltrane-compare) and, unless
# --against-linux, build/windows/veltrane-capture.exe.
# Exit status: 0 when every frame keeps within the thresholds, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

# How far a frame of Wine's may be from ours. What differs, measured on every
# frame of the full set: at most 0.29 in a channel's mean and 0.78 % of the
# pixels by more than 8. Nearly all of it is point-sampled picture tiles, whose
# pixel centres fall exactly on the edges between texels: we take the texel
# the exact coordinates give (one texel per pixel), Wine on Mesa takes the
# neighbour in places, chiefly in the tiles right of x 512 and below y 512.
# The rest is single pixels on ray and shutter edges, as many each way, and
# rounding of filtering and blending by 1-3. One texel off everywhere, as a
# wrong pixel or texel centre would give, makes 4-13 % (tried).
max_mean=0.5  # mean absolute difference of a channel, 0 to 255
max_share=1.2 # percent of pixels off by more than 8 in a channel

linux_capture=build/check/veltrane-capture
compare=build/check/veltrane-compare
windows_capture=build/windows/veltrane-capture.exe

# The frames compared, LABEL=FRAME. At --fps 10 frame k shows the state after
# k steps of 0.1 s: the full set covers every effect, with Escape at 21 s so
# that the rays' pulsing width (20-26 s) shows once before the closing
# picture drops in. The picture, its mask's edges and the particles are in
# every frame.
full_fps=10 full_run=(--escape-at 21)
full_frames=(
  shutters-opening=7 shutters-half-open=15 shutters-last=22
  rays-straight=30 scroller-enters=36 rays-straight-text=50
  wave-growing=70 wave-growing-late=90
  snaking=110 snaking-late=145
  edge-reversing=165 scroller-fades-out=176 second-edge-only=180
  pulsing-width=205 escape-pressed=210
  curtain-falling=211 curtain-landing=212 curtain-bouncing=215 curtain-bouncing-low=235
  curtain-at-rest=260 curtain-darkening=295 curtain-dark=305
)
# Four frames a second, Escape at 4 s, stopped with the closing picture at rest.
quick_fps=4 quick_run=(--escape-at 4 --seconds 9.5)
quick_frames=(shutters-opening=4 scroller-enters=15 curtain-bouncing=20 curtain-at-rest=36)

fail() {
  echo "FAIL: $*"
  exit 1
}

quick=""
against_linux=""
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --against-linux) against_linux=1 ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift ;;
    *) echo "usage: $0 [--quick] [--against-linux] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$quick" ]; then
  fps=$quick_fps run=("${quick_run[@]}") frames=("${quick_frames[@]}") out=${out:-build/crosscheck-quick}
else
  fps=$full_fps run=("${full_run[@]}") frames=("${full_frames[@]}") out=${out:-build/crosscheck}
fi
if [ ! -x "$linux_capture" ] || [ ! -x "$compare" ]; then
  fail "build $linux_capture and $compare first (./test.sh builds them)"
fi
[ -n "$against_linux" ] || [ -f "$windows_capture" ] || fail "no $windows_capture: scripts/build-windows.sh makes it"

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

# Writes only the frames from the first chosen to the last.
numbers=$(printf '%s\n' "${frames[@]#*=}" | sort -n)
range=(--from "$(head -n 1 <<< "$numbers")" --to "$(tail -n 1 <<< "$numbers")")

# Runs a capture of the run's frames into $1; its summary goes to stdout.
run_linux_capture() {
  timeout -s KILL 600 "$linux_capture" --fps "$fps" "${run[@]}" "${range[@]}" --png "$1" --quiet > "$out/$2.log" 2>&1 ||
    { cat "$out/$2.log"; fail "$2: the capture failed"; }
  echo "$2: $(tail -n 1 "$out/$2.log")"
}

# The Windows capture under Wine, in an X server and a Wine session of its own.
run_windows_capture() {
  local work=$out/wine exe
  exe=$(realpath "$windows_capture")
  scripts/install-packages.sh wine64 libgl1 xvfb
  . tests/wine_session.sh
  start_wine_session "$work"
  make_null_sound_home "$work/null-sound"
  # Wine's Direct3D draws into a window, so the capture needs the display.
  (cd "$work" && DISPLAY="$display" HOME="$work/null-sound" \
    exec timeout -s KILL 900 "$wine" "$exe" --fps "$fps" "${run[@]}" "${range[@]}" --png "$1" --quiet) \
    > "$out/$2.log" 2>&1 || { cat "$out/$2.log"; fail "$2: the capture failed under Wine"; }
  end_wine_session
  # The prefix is made afresh for every run: no need to keep its 700 MB.
  rm -rf "$WINEPREFIX"
  echo "$2: $(tail -n 1 "$out/$2.log" | tr -d '\r')"
}

run_linux_capture "$out/linux" linux
if [ -n "$against_linux" ]; then
  run_linux_capture "$out/windows" linux-again
else
  run_windows_capture "$out/windows" windows
fi

thresholds=()
[ -n "$max_mean" ] && thresholds+=(--max-mean "$max_mean")
[ -n "$max_share" ] && thresholds+=(--max-share "$max_share")
"$compare" --fps "$fps" --diff-dir "$out/diff" --worst 4 "${thresholds[@]}" \
  "$out/linux" "$out/windows" "${frames[@]}" | tee "$out/table.txt"
