#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The box that says there is no sound device, with no window manager and with
# openbox: it has the keyboard, Return or Escape pressed wherever the keyboard
# is answers it, and the show then goes on drawing, silent, until Escape ends
# it with status 0.
# usage: sound_box_keys.sh VELTRANE
set -uo pipefail
# shellcheck source=tests/desktop_session.sh
. "$(dirname "$(realpath "$0")")/desktop_session.sh"

fail() {
  echo "FAIL: $what: $*"
  [ -s "$work/stderr" ] && sed 's/^/  show: /' "$work/stderr"
  exit 1
}

# (grep -q would end the pipe early: xwininfo's SIGPIPE would fail it.)
box_open() { xwininfo -root -tree 2> /dev/null | grep '"Dunmarrow"' > /dev/null; }
box_gone() { ! box_open; }
box_has_keyboard() { [ "$(xdotool getwindowfocus getwindowname 2> /dev/null)" = Dunmarrow ]; }

session() {
  local manager=$1 key=$2
  what="$manager, $key"
  trap end_desktop EXIT
  start_desktop "$manager" "$work" 1024x768 || fail "no desktop"
  # "nowhere" names no audio driver: the music cannot start, and the box shows.
  SDL_AUDIODRIVER=nowhere timeout -s KILL 120 "$show" 2> "$work/stderr" &
  local pid=$!
  started_in_desktop "$pid"
  wait_until 30 box_open || fail "no box came up"
  wait_until 10 box_has_keyboard || fail "the box does not have the keyboard ($(xdotool getwindowfocus getwindowname))"
  xdotool key "$key"
  wait_until 10 box_gone || fail "$key did not answer the box"
  frame_shows_right root 1024x768 "$work/shot.png" > /dev/null || fail "the show did not go on after the box"
  xdotool search --name "^Veltrane\$" windowfocus --sync key Escape
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the show ended with status $status after Escape"
}

show=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for manager in none openbox; do
  for key in Return Escape; do
    if (session "$manager" "$key"); then
      echo "$manager, $key: ok"
    else
      failures=$((failures + 1))
    fi
  done
done
((failures == 0)) || exit 1
echo "sound_box_keys: ok"
