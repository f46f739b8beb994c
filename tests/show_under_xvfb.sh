#!/usr/bin/env bash
# The show in a real X server with no window manager: it opens its window,
# ends about ten seconds after Escape with status 0, and ends at once when
# its window is closed. Without OpenGL (none in the X server, or GLX in the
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

# Starts the show on a display of its own, waits until it draws, runs the
# action given and prints how the show ended and how many milliseconds after
# the action. This machine has no sound card: SDL's dummy audio device stands
# in, so the show starts its music instead of waiting on the no-sound box.
run_show_then() {
  start_xvfb "$work" || return 1
  DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout -s KILL 60 "$show" 2> "$work/show.log" &
  local pid=$! status start end
  if ! wait_for_window Veltrane 60 "$pid" > /dev/null || ! DISPLAY="$display" "$count_frames" --until 30 60; then
    kill "$pid" 2> /dev/null
    wait "$pid"
    echo "never drew (status $?)"
    end_xvfb
    return 1
  fi
  start=$(date +%s%N)
  DISPLAY="$display" "$@"
  wait "$pid"
  status=$?
  end=$(date +%s%N)
  end_xvfb
  echo "status=$status ms=$(((end - start) / 1000000))"
}

escape_run=$(run_show_then xdotool search --name "^Veltrane$" windowfocus --sync key Escape)
echo "after Escape: $escape_run"
[[ "$escape_run" =~ status=0\ ms=([0-9]+) ]] || { cat "$work/show.log"; fail "the show did not end cleanly after Escape"; }
ms=${BASH_REMATCH[1]}
((ms >= 9500 && ms <= 15000)) || fail "the show ended ${ms} ms after Escape, not about ten seconds"

close_run=$(run_show_then "$close_window" Veltrane)
echo "after closing the window: $close_run"
[[ "$close_run" =~ status=0\ ms=([0-9]+) ]] || { cat "$work/show.log"; fail "the show did not end cleanly when closed"; }
ms=${BASH_REMATCH[1]}
((ms <= 2000)) || fail "the show took ${ms} ms to end after its window was closed"

# Without OpenGL: the driver path points at an empty folder, for the X server
# (which then offers no GLX) or for the show alone.
no_driver="$work/no-driver"
mkdir -p "$no_driver"
without_opengl() {
  local case=$1 server_drivers=$2 show_drivers=$3
  if [ -n "$server_drivers" ]; then LIBGL_DRIVERS_PATH=$server_drivers start_xvfb "$work"; else start_xvfb "$work"; fi ||
    fail "$case: no X server"
  env DISPLAY="$display" SDL_AUDIODRIVER=dummy ${show_drivers:+LIBGL_DRIVERS_PATH="$show_drivers"} \
    timeout -s KILL 60 "$show" 2> "$work/show.log" &
  local pid=$!
  # The message goes to stderr before the box shows; the show's own window,
  # hidden by then, has the box's name.
  said_it() { grep -q "^Veltrane: DirectX 8 needed$" "$work/show.log"; }
  ended() { ! kill -0 "$pid" 2> /dev/null; }
  box_closed=0
  close_box() { DISPLAY="$display" "$close_window" Veltrane 2> /dev/null && box_closed=1; }
  wait_until 60 eval 'said_it || ended'
  said_it && wait_until 60 eval 'close_box || ended'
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
