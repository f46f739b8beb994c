#!/usr/bin/env bash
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
check_frame="$(dirname "$(realpath "$0")")/show_on_any_screen.sh"

# Runs COMMAND... until it succeeds, for up to SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

window_size_is() {
  [ "$(xwininfo -id "$1" 2> /dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = "$2" ]
}

# Screenshots of the window (or of the whole screen: root) until one shows
# the frame right at that size; the opening shutters keep the first ones dark.
# Keeps the last as $work/NAME.png and prints what its check said.
frame_shows_right() {
  local window=$1 size=$2 name=$3 deadline=$((SECONDS + 40)) said
  while true; do
    if import -window "$window" "$work/$name.png" 2> /dev/null &&
      said=$("$check_frame" --check "$work/$name.png" "${size%x*}" "${size#*x}" "$name"); then
      echo "$said"
      return 0
    fi
    ((SECONDS < deadline)) || { echo "${said:-no screenshot}"; return 1; }
    sleep 0.5
  done
}

fail() {
  echo "FAIL: $manager: $*"
  [ -s "$work/stderr" ] && sed 's/^/  show: /' "$work/stderr"
  exit 1
}

# Ends what a session started.
end_session() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2> /dev/null; done
  wait 2> /dev/null
}

# One X server of its own (Xvfb picks a free display and says which once it
# accepts clients, so sessions started side by side never race for one), and
# the steps above, in order.
session() {
  manager=$1
  started=()
  trap end_session EXIT
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  started+=($!)
  wait_until 30 test -s "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  if [ "$manager" = openbox ]; then
    openbox > /dev/null 2>&1 &
    started+=($!)
    wait_until 20 xprop -root _NET_SUPPORTING_WM_CHECK > /dev/null 2>&1 || fail "openbox did not start"
  fi
  SDL_AUDIODRIVER=nowhere timeout -s KILL 150 "$show" --window --mute 2> "$work/stderr" &
  local pid=$! window
  started+=("$pid")
  wait_until 30 xdotool search --name "^Veltrane\$" > /dev/null 2>&1 || fail "no window appeared"
  window=$(xdotool search --name "^Veltrane\$" | head -n 1)

  wait_until 20 window_size_is "$window" 1024x768 || fail "the window is not 1024x768"
  frame_shows_right "$window" 1024x768 "$manager-window" || fail "the frame does not fill the new window"
  if xwininfo -root -tree | grep -q '"Dunmarrow"'; then fail "a box came up although the show is muted"; fi

  xdotool windowsize "$window" 1200 500
  wait_until 20 window_size_is "$window" 1200x500 || fail "the window was not resized"
  frame_shows_right "$window" 1200x500 "$manager-resized" || fail "the resized window does not show the frame right"

  xdotool windowfocus --sync "$window" key alt+Return
  wait_until 20 window_size_is "$window" 1920x1080 || fail "Alt+Enter did not make the window cover the screen"
  frame_shows_right root 1920x1080 "$manager-covering" || fail "the screen does not show the frame right"

  xdotool windowfocus --sync "$window" key F11
  wait_until 20 window_size_is "$window" 1200x500 || fail "F11 did not bring the window back"
  frame_shows_right "$window" 1200x500 "$manager-back" || fail "the window brought back does not show the frame right"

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
