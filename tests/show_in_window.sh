#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show in a window (--window --mute) on a 1920×1080 X server, with no
# window manager and with openbox:
#   - the window appears at 1024×768, the frame filling it;
#   - resized to 1200×500, it shows the frame between black bars;
#   - Alt+Enter makes it cover the screen, the frame between black bars;
#   - F11 brings the window back as it was;
#   - Escape still ends the show, with status 0;
#   - with --mute and no sound device, no box asks for anything.
# Every wait is for a condition under a deadline; a failure says what it saw.
# usage: show_in_window.sh VELTRANE [SHOTS_DIR]   (SHOTS_DIR keeps the screenshots)
set -uo pipefail
# shellcheck source=tests/desktop_session.sh
. "$(dirname "$(realpath "$0")")/desktop_session.sh"

fail() {
  echo "FAIL: $manager: $*"
  [ -s "$work/stderr" ] && sed 's/^/  show: /' "$work/stderr"
  exit 1
}

# One desktop of its own, and the steps above in order.
session() {
  manager=$1
  trap end_desktop EXIT
  start_desktop "$manager" "$work" 1920x1080 || fail "no desktop"
  SDL_AUDIODRIVER=nowhere timeout -s KILL 150 "$show" --window --mute 2> "$work/stderr" &
  local pid=$! window
  started_in_desktop "$pid"
  wait_until 30 xdotool search --name "^Veltrane\$" > /dev/null 2>&1 || fail "no window appeared"
  window=$(xdotool search --name "^Veltrane\$" | head -n 1)

  wait_until 20 window_size_is "$window" 1024x768 || fail "the window is not 1024x768"
  frame_shows_right "$window" 1024x768 "$work/$manager-window.png" || fail "the frame does not fill the new window"
  if xwininfo -root -tree | grep '"Dunmarrow"' > /dev/null; then fail "a box came up although the show is muted"; fi

  xdotool windowsize "$window" 1200 500
  wait_until 20 window_size_is "$window" 1200x500 || fail "the window was not resized"
  frame_shows_right "$window" 1200x500 "$work/$manager-resized.png" || fail "the resized window does not show the frame right"

  xdotool windowfocus --sync "$window" key alt+Return
  wait_until 20 window_size_is "$window" 1920x1080 || fail "Alt+Enter did not make the window cover the screen"
  frame_shows_right root 1920x1080 "$work/$manager-covering.png" || fail "the screen does not show the frame right"

  xdotool windowfocus --sync "$window" key F11
  wait_until 20 window_size_is "$window" 1200x500 || fail "F11 did not bring the window back"
  frame_shows_right "$window" 1200x500 "$work/$manager-back.png" || fail "the window brought back does not show the frame right"

  xdotool windowfocus --sync "$window" key Escape
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the show ended with status $status after Escape"
}

show=$(realpath "$1")
shots=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for manager in none openbox; do
  if (session "$manager"); then
    echo "$manager: ok"
  else
    failures=$((failures + 1))
  fi
done
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  cp "$work"/*.png "$shots"/
fi
((failures == 0)) || exit 1
echo "show_in_window: ok"
