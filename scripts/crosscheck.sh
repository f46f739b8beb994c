#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Renders chosen frames of the show through the implementations of Direct3D 8
# it runs on, ours over OpenGL (the Linux capture) and Wine's (the Windows
# capture under Wine), and with --browser ours over WebGL 2 as well (the
# capture page in headless Chromium, or Firefox), and compares each with the Linux
# capture's: one table row per frame on stdout, with columns for each, and
# difference images of the worst frames in OUT/diff/SYSTEM.
#
# usage: scripts/crosscheck.sh [--quick] [--size WxH] [--against-linux] [--browser[=NAME]]... [--no-wine] [--wav]
#                              [--out DIR]
#   --quick          a few frames, for ./test.sh, instead of the full set
#   --size WxH       every capture draws its frames at that size (the captures'
#                    --size), instead of the show's own 1024x768
#   --against-linux  render the Windows set with the Linux capture too: a dry
#                    run of everything but Wine
#   --browser[=NAME] also render the set in a browser (scripts/browser-capture.sh):
#                    chromium (the default) or firefox; given twice, in both
#   --no-wine        no Windows set: with --browser, the browsers' alone
#   --wav            every capture also writes the music, which must be the
#                    Linux capture's byte for byte
#   --out DIR        frames, logs and difference images (default
#                    build/crosscheck, or build/crosscheck-quick, with -WxH
#                    after it for another size)
# Needs build/check (veltrane-capture, veltrane-compare); for the Windows set,
# unless --against-linux, build/windows/veltrane-capture.exe; for the
# browser's, build/web/veltrane-capture.html (scripts/build-web.sh).
# Exit status: 0 when every frame keeps within the thresholds (and every WAV
# is equal), 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

# How far a frame of Wine's, or of the browser's, may be from ours, at any
# size. What differs at 1024x768, measured on every frame of the full set: at
# most 0.29 in a channel's mean and 0.78 % of the pixels by more than 8.
# Nearly all of it is point-sampled picture tiles, whose pixel centres fall
# exactly on the edges between texels: we take the texel
# the exact coordinates give (one texel per pixel), Wine on Mesa takes the
# neighbour in places, chiefly in the tiles right of x 512 and below y 512.
# The rest is single pixels on ray and shutter edges, as many each way, and
# rounding of filtering and blending by 1-3. One texel off everywhere, as a
# wrong pixel or texel centre would give, makes 4-13 % (tried). The browser's
# frames, on the full set: at most 0.35 in a channel's mean and 0.17 % of the
# pixels, on the edges of shutters, rays and sprites; and 8×8 blocks of the
# picture off by 1-2, which libjpeg-turbo's SIMD code decodes natively and its
# plain C code in WebAssembly (JSIMD_FORCENONE=1 makes the Linux capture's
# the same). At 2048x1536 Wine's frames are drawn through our wrapper, which
# nudges positions as our OpenGL layer does: at most 265 pixels of a frame
# differ at all, and 2 by more than 8.
max_mean=0.5  # mean absolute difference of a channel, 0 to 255
max_share=1.2 # percent of pixels off by more than 8 in a channel

linux_capture=build/check/veltrane-capture
compare=build/check/veltrane-compare
windows_capture=build/windows/veltrane-capture.exe
browser_page=build/web/veltrane-capture.html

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
size=""
against_linux=""
browsers=()
wine=1
wav=""
out=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --size) [ $# -ge 2 ] || fail "--size needs WxH"; size=$2; shift ;;
    --against-linux) against_linux=1 ;;
    --browser) browsers+=(chromium) ;;
    --browser=chromium | --browser=firefox) browsers+=("${1#--browser=}") ;;
    --no-wine) wine="" ;;
    --wav) wav=1 ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift ;;
    *) echo "usage: $0 [--quick] [--size WxH] [--against-linux] [--browser[=chromium|firefox]]... [--no-wine] [--wav] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$quick" ]; then
  fps=$quick_fps run=("${quick_run[@]}") frames=("${quick_frames[@]}") out=${out:-build/crosscheck-quick${size:+-$size}}
else
  fps=$full_fps run=("${full_run[@]}") frames=("${full_frames[@]}") out=${out:-build/crosscheck${size:+-$size}}
fi
[[ -z "$size" || "$size" =~ ^[0-9]+x[0-9]+$ ]] || fail "--size takes WxH, not $size"
[ -z "$size" ] || run+=(--size "$size")
if [ ! -x "$linux_capture" ] || [ ! -x "$compare" ]; then
  fail "build $linux_capture and $compare first (./test.sh builds them)"
fi
[ -n "$wine" ] || [ ${#browsers[@]} -gt 0 ] || fail "--no-wine leaves nothing to compare without --browser"
[ -z "$wine" ] || [ -n "$against_linux" ] || [ -f "$windows_capture" ] ||
  fail "no $windows_capture: scripts/build-windows.sh makes it"
[ ${#browsers[@]} -eq 0 ] || [ -f "$browser_page" ] || fail "no $browser_page: scripts/build-web.sh makes it"

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

# Writes only the frames from the first chosen to the last.
numbers=$(printf '%s\n' "${frames[@]#*=}" | sort -n)
range=(--from "$(head -n 1 <<< "$numbers")" --to "$(tail -n 1 <<< "$numbers")")

# What every capture writes: the chosen frames into the folder given, and
# with --wav the music beside it.
outputs() {
  echo --png "$1"
  [ -z "$wav" ] || echo --wav "$1.wav"
}

# Runs a capture of the run's frames into $1; its summary goes to stdout.
run_linux_capture() {
  # shellcheck disable=SC2046  # outputs gives words without spaces
  timeout -s KILL 600 "$linux_capture" --fps "$fps" "${run[@]}" "${range[@]}" $(outputs "$1") --quiet \
    > "$out/$2.log" 2>&1 || { cat "$out/$2.log"; fail "$2: the capture failed"; }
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
  # shellcheck disable=SC2046  # outputs gives words without spaces
  (cd "$work" && DISPLAY="$display" HOME="$work/null-sound" \
    exec timeout -s KILL 900 "$wine" "$exe" --fps "$fps" "${run[@]}" "${range[@]}" $(outputs "$1") --quiet) \
    > "$out/$2.log" 2>&1 || { cat "$out/$2.log"; fail "$2: the capture failed under Wine"; }
  end_wine_session
  # The prefix is made afresh for every run: no need to keep its 700 MB.
  rm -rf "$WINEPREFIX"
  echo "$2: $(tail -n 1 "$out/$2.log" | tr -d '\r')"
}

# The capture page in a browser (which has time limits of its own).
run_browser_capture() {
  # shellcheck disable=SC2046  # outputs gives words without spaces
  timeout -s KILL 1200 scripts/browser-capture.sh --browser "$2" --fps "$fps" "${run[@]}" "${range[@]}" $(outputs "$1") \
    --quiet > "$out/$2.log" 2>&1 || { cat "$out/$2.log"; fail "$2: the capture failed in the browser"; }
  echo "$2: $(tail -n 1 "$out/$2.log")"
}

run_linux_capture "$out/linux" linux
systems=()
if [ -n "$wine" ]; then
  systems+=(windows)
  if [ -n "$against_linux" ]; then
    run_linux_capture "$out/windows" linux-again
  else
    run_windows_capture "$out/windows" windows
  fi
fi
for browser in ${browsers[@]+"${browsers[@]}"}; do
  systems+=("$browser")
  run_browser_capture "$out/$browser" "$browser"
done

thresholds=()
[ -n "$max_mean" ] && thresholds+=(--max-mean "$max_mean")
[ -n "$max_share" ] && thresholds+=(--max-share "$max_share")
status=0
for system in "${systems[@]}"; do
  "$compare" --fps "$fps" --diff-dir "$out/diff/$system" --worst 4 "${thresholds[@]}" \
    "$out/linux" "$out/$system" "${frames[@]}" > "$out/$system.txt" || status=1
done

# One table: each frame's row with every system's columns, then what each
# comparison said besides its rows.
tables=()
for system in "${systems[@]}"; do tables+=("$out/$system.txt"); done
awk -v systems="${systems[*]}" '
  BEGIN { count = split(systems, names, " ") }
  FNR == 1 { ++file; next }
  /^difference image:|^FAIL:/ { notes = notes names[file] ": " $0 "\n"; next }
  {
    if (file == 1) { order[++rows] = $1; frame[$1] = $2; time[$1] = $3 }
    cells[$1] = cells[$1] sprintf("  %7s %7s %7s %7s", $4, $5, $6, $7)
  }
  END {
    printf "%-24s %6s %8s", "", "", ""
    for (i = 1; i <= count; ++i) printf "  %-31s", names[i]
    printf "\n%-24s %6s %8s", "label", "frame", "time s"
    for (i = 1; i <= count; ++i) printf "  %7s %7s %7s %7s", "mean R", "mean G", "mean B", ">8 %"
    printf "\n"
    for (r = 1; r <= rows; ++r) printf "%-24s %6s %8s%s\n", order[r], frame[order[r]], time[order[r]], cells[order[r]]
    printf "%s", notes
  }' "${tables[@]}" | tee "$out/table.txt"

if [ -n "$wav" ]; then
  for system in "${systems[@]}"; do
    if cmp -s "$out/linux.wav" "$out/$system.wav"; then
      echo "music: the $system capture's WAV is the Linux capture's, byte for byte ($(stat -c %s "$out/linux.wav") bytes)"
    else
      echo "FAIL: music: the $system capture's WAV differs from the Linux capture's"
      status=1
    fi
  done
fi
exit "$status"
