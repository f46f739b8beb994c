#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show in a real X server with no window manager: it opens its window,
# ends about ten seconds after Escape with status 0, and ends at once (no
# frame drawn after it) when its window is closed. Without OpenGL (none in the X server, or GLX in the
# server but no driver for the show to use it with) it says so in a box and,
# once the box is closed, ends with status 1 (and, in a sanitizer build, no
# leak report).
# usage: show_under_xvfb.sh SHOW X_CLOSE_WINDOW X_COUNT_FRAMES
set -uo pipefail
show="$1"
close_window="$2"
count_frames="$3"
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
work="$(mktemp -d)"
trap 'end_xvfb; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Starts the show on a display of its own and waits until it draws; sets pid
# and window. This machine has no sound card: SDL's dummy audio device stands
# in, so the show starts its music instead of waiting on the no-sound box.
start_show() {
  start_xvfb "$work" || fail "no X server"
  DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout -s KILL 300 "$show" 2> "$work/show.log" &
  pid=$!
  if ! wait_for_window Veltrane 120 "$pid" > /dev/null || ! DISPLAY="$display" "$count_frames" --until 30 120; then
    cat "$work/show.log"
    fail "the show did not draw"
  fi
  window=$(window_named Veltrane)
}

# Escape: the fade runs its ten seconds of the show's clock, then the window
# goes. That is timed to the window going, not to the end of the process, so
# the release of everything (and a sanitizer build's leak check) is left out.
start_show
start=$(date +%s%N)
DISPLAY="$display" xdotool windowfocus --sync "$window" key Escape
window_gone() { ! window_on_screen "$window"; }
wait_until 60 window_gone
ms=$((($(date +%s%N) - start) / 1000000))
wait_for_end "$pid" 60 "after its closing fade"
status=$?
end_xvfb
echo "after Escape: status $status, the window went after $ms ms"
((status == 0)) || { cat "$work/show.log"; fail "the show did not end cleanly after Escape"; }
((ms >= 9500 && ms <= 15000)) || fail "the window went ${ms} ms after Escape, not about ten seconds"

# Closing the window ends the show at once: no frame after it, however long
# the show takes to release everything.
start_show
start=$(date +%s%N)
DISPLAY="$display" "$close_window" Veltrane
start_counting_changes "$count_frames"
wait_for_end "$pid" 60 "after its window was closed"
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
screen_went_on_changing && drew_on=yes || drew_on=no
end_xvfb
echo "after closing the window: status $status after $ms ms, drew on: $drew_on"
((status == 0)) || { cat "$work/show.log"; fail "the show did not end cleanly when closed"; }
[ "$drew_on" = no ] || fail "the show went on drawing after its window was closed"

# Without OpenGL: the driver path points at an empty folder, for the X server
# (which then offers no GLX) or for the show alone.
no_driver="$work/no-driver"
mkdir -p "$no_driver"
without_opengl() {
  local case=$1 server_drivers=$2 show_drivers=$3
  if [ -n "$server_drivers" ]; then LIBGL_DRIVERS_PATH=$server_drivers start_xvfb "$work"; else start_xvfb "$work"; fi ||
    fail "$case: no X server"
  # Emptied here, not by the redirection in the background: the last case's
  # message must not be read as this one's.
  : > "$work/show.log"
  env DISPLAY="$display" SDL_AUDIODRIVER=dummy ${show_drivers:+LIBGL_DRIVERS_PATH="$show_drivers"} \
    timeout -s KILL 300 "$show" 2>> "$work/show.log" &
  local pid=$!
  # The message goes to stderr before the box shows; the show's own window,
  # hidden by then, has the box's name.
  said_it() { grep -q "^Veltrane: DirectX 8 needed$" "$work/show.log"; }
  ended() { ! kill -0 "$pid" 2> /dev/null; }
  box_closed=0
  close_box() { DISPLAY="$display" "$close_window" Veltrane 2> /dev/null && box_closed=1; }
  wait_until 120 eval 'said_it || ended'
  said_it && wait_until 120 eval 'close_box || ended'
  if ((box_closed == 0)) && ! ended; then
    local shown
    shown=$(pgrep -P "$pid")
    echo "$case: no box to close; the show's windows and processes:"
    DISPLAY="$display" xwininfo -root -tree | grep -E '"(Veltrane|Dunmarrow)"'
    ps -o pid,ppid,stat,wchan:24,args -p "$shown" --ppid "$shown"
    kill "$pid"
  fi
  wait "$pid"
  local status=$?
  end_xvfb
  echo "$case: status $status, box closed: $box_closed"
  if ! said_it || ((box_closed == 0 || status != 1)); then
    cat "$work/show.log"
    fail "$case: the show did not say \"DirectX 8 needed\" in a box and end with status 1"
  fi
}
without_opengl "no GLX in the X server" "$no_driver" ""
without_opengl "GLX in the X server, no OpenGL driver for the show" "" "$no_driver"
echo "show_under_xvfb: ok"
