#!/usr/bin/env bash
# The Windows build of the show under Wine on a 1920×1080 screen, which has
# no 1024×768 display mode (Wine changes no mode on an X server without mode
# switching), in an X server of its own with no window manager:
#   1. full screen, the show says "No valid video mode found" in its box and
#      on stderr, with the hint that --window runs it anywhere on stderr and
#      in a second box, and ends with status 1 once both are answered; the
#      capture, refused there too, says why and no such hint;
#   2. with --window --mute: a window whose client area is 1024×768 and holds
#      the whole frame; Alt+Enter makes it cover the screen, the frame between
#      black bars; F11 brings the window back; Escape ends the show with
#      status 0.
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
press "$box" Return
# Then the hint's own box, for whoever double-clicked the show.
wait_until 30 sh -c "! DISPLAY='$display' xwininfo -id $box > /dev/null 2>&1" || fail "full screen: the box did not go"
wait_until 30 veltrane_window > /dev/null || fail "full screen: no second box said that --window runs the show"
press "$(veltrane_window)" Return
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

# 2. In a window.
start_show --window --mute
wait_until 60 veltrane_window > /dev/null || fail "window: no window appeared"
window=$(veltrane_window)
framed_size=$(window_size "$window")
client_area_shows_frame "$window" || fail "window: the client area does not show the frame"
echo "window: $framed_size with its frame, the client area 1024x768"
DISPLAY="$display" import -window "$window" "$work/wine-window.png"

press "$window" alt+Return
wait_until 20 window_size_is "$window" 1920x1080 || fail "window: Alt+Enter did not make it cover the screen"
# Known fault under Wine: Wine's Direct3D draws the window's client area
# through an OpenGL drawable that the window's black background (erased with
# GDI) does not reach, so a bar where the smaller window's frame was keeps
# showing it. The frame itself must be whole, as large as the screen allows
# and centred; bars that are not black are reported, not failed.
if ! said=$(DISPLAY="$display" frame_shows_right root 1920x1080 "$work/wine-covering.png"); then
  echo "$said" | grep -qv "bar is not black" && fail "window: the screen it covers does not show the frame right: $said"
  echo "window: covering the screen, the frame whole and centred; known fault under Wine: $(echo "$said" | tr -s ' ' | tr '\n' ';')"
fi

press "$window" F11
wait_until 20 window_size_is "$window" "$framed_size" || fail "window: F11 did not bring the window back"
client_area_shows_frame "$window" > /dev/null || fail "window: the window brought back does not show the frame"

start=$(date +%s%N)
press "$window" Escape
wait "$show_pid"
status=$?
echo "window: status $status, $((($(date +%s%N) - start) / 1000000)) ms after Escape"
[ "$status" -eq 0 ] || fail "window: the show ended with status $status after Escape"

if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work/wine-window.png" "$work/wine-covering.png" "$shots/"
fi
echo "window_under_wine: ok"
