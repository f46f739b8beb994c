#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Windows build of the show under Wine on a 1920×1080 screen, which has
# no 1024×768 display mode (Wine changes no mode on an X server without mode
# switching), in an X server of its own with no window manager:
#   1. full screen, the show says "No valid video mode found" in its box and
#      on stderr, with the hint that --window runs it anywhere on stderr and
#      in a second box, and ends with status 1 once both are answered; the
#      capture, refused there too, says why and no such hint;
#   2. with --window --mute: a window whose client area is 1024×768 and holds
#      the whole frame; Alt+Enter makes it cover the screen, the frame between
#      black bars, scaled from 1024×768 (Wine draws with Mesa's llvmpipe,
#      a software rasteriser, here); F11 brings the window back; Escape ends
#      the show with status 0;
#   3. with --sharp as well: covering the screen, the frame between black
#      bars is drawn at its 1440×1080, the rays' edges steps of single
#      pixels.
# Every Wine run is under a hard timeout, and every wait is for a condition.
# usage: window_under_wine.sh VELTRANE_EXE CAPTURE_EXE WORK_DIR [SHOTS_DIR]
set -uo pipefail
[ $# -eq 3 ] || [ $# -eq 4 ] || {
  echo "usage: $0 VELTRANE_EXE CAPTURE_EXE WORK_DIR [SHOTS_DIR]" >&2
  exit 2
}
exe=$(realpath "$1")
capture_exe=$(realpath "$2")
work=$(mkdir -p "$3" && realpath "$3")
shots=${4:-}
here=$(dirname "$(realpath "$0")")
# shellcheck source=tests/wine_session.sh
. "$here/wine_session.sh"
# shellcheck source=tests/desktop_session.sh
. "$here/desktop_session.sh"

fail() {
  echo "FAIL: $*"
  [ -s "$work/show.log" ] && sed 's/^/  show: /' "$work/show.log"
  exit 1
}

# Runs the show with the arguments given, its output in $work/show.log; sets
# show_pid.
start_show() {
  (cd "$work" && DISPLAY="$display" exec timeout -s KILL 150 "$wine" "$exe" "$@") > "$work/show.log" 2>&1 &
  show_pid=$!
}

# The id of the window named Veltrane, once there is one.
veltrane_window() {
  DISPLAY="$display" xdotool search --name "^Veltrane\$" 2> /dev/null | head -n 1 | grep .
}

window_size() {
  DISPLAY="$display" xwininfo -id "$1" 2> /dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

window_size_is() { [ "$(window_size "$1")" = "$2" ]; }

press() {
  DISPLAY="$display" xdotool windowfocus --sync "$1" key "$2" 2> /dev/null
}

# Without a window manager Wine draws the window's frame itself, into the X
# window: the client area is what is left inside the border and below the
# title bar. Shots of it until one shows the whole frame.
client_area_shows_frame() {
  local window=$1 size border top said deadline=$((SECONDS + 40))
  size=$(window_size "$window")
  border=$(((${size%x*} - 1024) / 2))
  top=$((${size#*x} - 768 - border))
  while true; do
    if DISPLAY="$display" timeout -s KILL 30 import -window "$window" "$work/window.png" 2> /dev/null &&
      convert "$work/window.png" -crop "1024x768+$border+$top" +repage "$work/client.png" &&
      said=$("$check_frame" --check "$work/client.png" 1024 768 "client area"); then
      echo "$said"
      return 0
    fi
    ((SECONDS < deadline)) || { echo "${said:-no screenshot}"; return 1; }
    sleep 0.5
  done
}

start_wine_session "$work" 1920x1080

# 1. Full screen, where there is no mode to take.
start_show
# The show's own window has gone by the time stderr says why: the next window
# of that name is the box.
wait_until 60 grep -qs -- "--window" "$work/show.log" ||
  fail "full screen: stderr does not say that --window runs the show anywhere"
grep -q "No valid video mode found" "$work/show.log" || fail "full screen: stderr does not say why"
wait_until 30 veltrane_window > /dev/null || fail "full screen: no box said why the show cannot start"
box=$(veltrane_window)
# A key reaches a box only once it is on the screen.
wait_until 30 window_on_screen "$box" || fail "full screen: the box never showed"
press "$box" Return
# Then the hint's own box, for whoever double-clicked the show.
wait_until 30 sh -c "! DISPLAY='$display' xwininfo -id $box > /dev/null 2>&1" || fail "full screen: the box did not go"
wait_until 30 veltrane_window > /dev/null || fail "full screen: no second box said that --window runs the show"
box=$(veltrane_window)
wait_until 30 window_on_screen "$box" || fail "full screen: the second box never showed"
press "$box" Return
wait "$show_pid"
status=$?
[ "$status" -eq 1 ] || fail "full screen: status $status, not 1"
echo "full screen: no mode to take, status 1, and the hint on stderr and in a box of its own"

# The capture there: refused for the same reason, without the show's hint
# (it has no --window). Its boxes are never shown.
(cd "$work" && DISPLAY="$display" exec timeout -s KILL 120 "$wine" "$capture_exe" --quiet --seconds 1 --wav music.wav) \
  > "$work/capture.log" 2>&1
status=$?
[ "$status" -eq 1 ] || { cat "$work/capture.log"; fail "capture: status $status, not 1"; }
grep -q "No valid video mode found" "$work/capture.log" || { cat "$work/capture.log"; fail "capture: it does not say why"; }
! grep -q -- "--window" "$work/capture.log" || { cat "$work/capture.log"; fail "capture: it gives the show's --window hint"; }
echo "capture: no mode to take, status 1, and no --window hint"
end_wine_session

# The show in a window, covering the screen after Alt+Enter: the frame whole,
# as large as the screen allows and centred, between black bars. Sets window
# and framed_size; the screenshot is $work/$1.
cover_screen_with_window() {
  wait_until 60 veltrane_window > /dev/null || fail "$1: no window appeared"
  window=$(veltrane_window)
  framed_size=$(window_size "$window")
  client_area_shows_frame "$window" > /dev/null || fail "$1: the client area does not show the frame"
  DISPLAY="$display" import -window "$window" "$work/$1-window.png"
  press "$window" alt+Return
  wait_until 20 window_size_is "$window" 1920x1080 || fail "$1: Alt+Enter did not make it cover the screen"
  said=$(DISPLAY="$display" frame_shows_right root 1920x1080 "$work/$1.png") ||
    fail "$1: the screen it covers does not show the frame right: $said"
  echo "$1: covering the screen, $said"
}

end_with_escape() {
  local start
  start=$(date +%s%N)
  press "$window" Escape
  wait "$show_pid"
  status=$?
  echo "$1: status $status, $((($(date +%s%N) - start) / 1000000)) ms after Escape"
  [ "$status" -eq 0 ] || fail "$1: the show ended with status $status after Escape"
}

# 2. In a window.
start_show --window --mute
cover_screen_with_window wine-covering
echo "window: $framed_size with its frame, the client area 1024x768"
counts=$(DISPLAY="$display" look_at_ray_edges root 1920x1080 "$work/wine-covering-rays.png") ||
  fail "window: $counts"
[ "${counts##* }" -gt 0 ] || fail "window: the frame scaled from 1024x768 has no blended ray edges ($counts)"
echo "window: the frame scaled from 1024x768 (yellow white black other in the rays' strip: $counts)"
press "$window" F11
wait_until 20 window_size_is "$window" "$framed_size" || fail "window: F11 did not bring the window back"
client_area_shows_frame "$window" > /dev/null || fail "window: the window brought back does not show the frame"
end_with_escape window
end_wine_session

# 3. Sharp, at the size the frame is shown at.
start_show --window --mute --sharp
cover_screen_with_window wine-sharp
counts=$(DISPLAY="$display" look_at_ray_edges root 1920x1080 "$work/wine-sharp-rays.png") || fail "sharp: $counts"
[ "${counts##* }" -eq 0 ] || fail "sharp: ${counts##* } pixels of the rays' strip are blends ($counts)"
echo "sharp: the rays' edges are single-pixel steps (yellow white black other: $counts)"
end_with_escape sharp

if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work/wine-covering-window.png" "$work/wine-covering.png" "$work/wine-sharp.png" "$work/wine-sharp-rays.png" \
    "$shots/"
fi
echo "window_under_wine: ok"
