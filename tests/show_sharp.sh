#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The live show drawn at the size its frame is shown at, on a 1920×1080 X
# server (Mesa's llvmpipe draws here, so --sharp asks for it):
#   - in a window resized to 1400×900, and covering the screen after
#     Alt+Enter (frame 1440×1080 at (240,0)), the rays' edges are steps of
#     single pixels: where only the rays are drawn, every pixel is exactly
#     yellow or exactly white (with no window manager: show_in_window.sh
#     tries the window's sizes under openbox too);
#   - with --original the same frame is the 1024×768 one scaled up, whose
#     edges are blends of the two (which shows the check can fail).
# Every wait is for a condition under a deadline; a failure says what it saw.
# usage: show_sharp.sh VELTRANE [SHOTS_DIR]   (SHOTS_DIR keeps the screenshots)
set -uo pipefail
# shellcheck source=tests/desktop_session.sh
. "$(dirname "$(realpath "$0")")/desktop_session.sh"

fail() {
  echo "FAIL: $*"
  [ -s "$work/stderr" ] && sed 's/^/  show: /' "$work/stderr"
  exit 1
}

# expect_sharp WINDOW SIZE SHOT WHAT: the rays' edges are single-pixel steps.
expect_sharp() {
  local counts other
  counts=$(look_at_ray_edges "$1" "$2" "$3") || fail "$manager: $4: $counts"
  other=${counts##* }
  ((other == 0)) || fail "$manager: $4: $other pixels of the rays' strip are blends (yellow white black other: $counts)"
  echo "$manager: $4: the rays' edges are single-pixel steps (yellow white black other: $counts)"
}

session() {
  manager=$1
  trap end_desktop EXIT
  start_desktop "$manager" "$work" 1920x1080 || fail "$manager: no desktop"
  SDL_AUDIODRIVER=nowhere timeout -s KILL 200 "$show" --window --mute --sharp 2> "$work/stderr" &
  local pid=$! window
  started_in_desktop "$pid"
  wait_until 30 xdotool search --name "^Veltrane\$" > /dev/null 2>&1 || fail "$manager: no window appeared"
  window=$(xdotool search --name "^Veltrane\$" | head -n 1)

  # As large as stays on the screen where the window first appeared.
  xdotool windowsize "$window" 1400 900
  wait_until 20 window_size_is "$window" 1400x900 || fail "$manager: the window was not resized"
  expect_sharp "$window" 1400x900 "$work/$manager-window-1400x900.png" "in a 1400x900 window"

  xdotool windowfocus --sync "$window" key alt+Return
  wait_until 20 window_size_is "$window" 1920x1080 || fail "$manager: Alt+Enter did not make the window cover the screen"
  frame_shows_right root 1920x1080 "$work/$manager-covering.png" || fail "$manager: the screen does not show the frame right"
  expect_sharp root 1920x1080 "$work/$manager-covering.png" "covering the 1920x1080 screen"

  xdotool windowfocus --sync "$window" key Escape
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "$manager: the show ended with status $status after Escape"
}

# The show's own frame scaled to the screen, full screen.
original() {
  manager=none
  trap end_desktop EXIT
  start_desktop none "$work" 1920x1080 || fail "no desktop"
  SDL_AUDIODRIVER=nowhere timeout -s KILL 200 "$show" --mute --original 2> "$work/stderr" &
  local pid=$! counts other
  started_in_desktop "$pid"
  wait_until 30 xdotool search --name "^Veltrane\$" > /dev/null 2>&1 || fail "original: no window appeared"
  counts=$(look_at_ray_edges root 1920x1080 "$work/original-covering.png") || fail "original: $counts"
  other=${counts##* }
  ((other > 0)) || fail "original: the scaled frame's ray edges show only $other blended pixels (yellow white black other: $counts)"
  echo "original: the frame scaled from 1024x768 has $other blended pixels in the rays' strip (yellow white black other: $counts)"
  kill -TERM "$pid"
  wait "$pid"
}

show=$(realpath "$1")
shots=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for step in "session none" original; do
  # shellcheck disable=SC2086  # the step is a function and its argument
  (eval $step) || failures=$((failures + 1))
done
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/*.png "$shots"/
fi
((failures == 0)) || exit 1
echo "show_sharp: ok"
