#!/usr/bin/env bash
# The show in a real X server with no window manager: it opens its window,
# ends about ten seconds after Escape with status 0, and ends at once when
# its window is closed. With no OpenGL driver it says so in a box and, once
# the box is closed, ends with status 1 (and, in a sanitizer build, no leak
# report).
set -uo pipefail
show="$1"
close_window="$2"

fail() { echo "FAIL: $*"; exit 1; }

# Starts the show in its own X server, waits for its window, runs the action
# given (with $2 the window-closing tool) and prints how the show ended and
# how many milliseconds after the action. This machine has no sound card:
# SDL's dummy audio device stands in, so the show starts its music instead of
# waiting on the no-sound message box.
run_show_then() {
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    timeout -s KILL 40 "$1" & pid=$!
    for _ in $(seq 100); do xdotool search --name "^Veltrane$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 1
    kill -0 $pid 2>/dev/null || { wait $pid; echo "ended early: $?"; exit; }
    start=$(date +%s%N)
    '"$1"'
    wait $pid; status=$?
    end=$(date +%s%N)
    echo "status=$status ms=$(( (end - start) / 1000000 ))"
  ' _ "$show" "$close_window"
}

escape_run=$(run_show_then 'xdotool search --name "^Veltrane$" windowfocus --sync key Escape')
echo "after Escape: $escape_run"
[[ "$escape_run" =~ status=0\ ms=([0-9]+) ]] || fail "the show did not end cleanly after Escape"
ms=${BASH_REMATCH[1]}
(( ms >= 9500 && ms <= 15000 )) || fail "the show ended ${ms} ms after Escape, not about ten seconds"

close_run=$(run_show_then '"$2" Veltrane || echo "no window to close"')
echo "after closing the window: $close_run"
[[ "$close_run" =~ status=0\ ms=([0-9]+) ]] || fail "the show did not end cleanly when closed"
ms=${BASH_REMATCH[1]}
(( ms <= 2000 )) || fail "the show took ${ms} ms to end after its window was closed"
# The driver path is the X server's too, so it offers no GLX at all.
no_gl_log=$(mktemp)
trap 'rm -f "$no_gl_log"' EXIT
no_gl_run=$(LIBGL_DRIVERS_PATH=/nonexistent SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  timeout -s KILL 40 "$1" 2> "$3" & pid=$!
  for _ in $(seq 150); do "$2" Veltrane 2>/dev/null && break; sleep 0.2; done
  wait $pid; echo "status=$?"
' _ "$show" "$close_window" "$no_gl_log")
echo "with no OpenGL driver: $no_gl_run"
[ "$no_gl_run" = "status=1" ] || { cat "$no_gl_log"; fail "the show without OpenGL did not end with status 1"; }
grep -q "^Veltrane: DirectX 8 needed$" "$no_gl_log" || { cat "$no_gl_log"; fail "the show without OpenGL did not say why"; }
echo "show_under_xvfb: ok"
