#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SIGINT, SIGTERM and SIGHUP end the show at once, as closing its window does
# (status 0, no frame drawn after it), also while the box that says there is
# no sound output is open; and nothing of the show outlives it: no process it
# started (SDL shows its box in one), no window on the screen. How long the
# show took to end is printed, never judged: that depends on the machine's
# load, and on the leak check of sanitizer builds.
# usage: show_stops_on_signals.sh SHOW X_COUNT_FRAMES
set -uo pipefail
show="$1"
count_frames="$2"
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
work="$(mktemp -d)"
trap 'end_xvfb; rm -rf "$work"' EXIT

# True once the process has ended (a zombie only waits to be reaped) or its
# number went to another program.
ended() {
  local state
  state=$(ps -o stat=,comm= -p "$1" 2> /dev/null)
  [[ -z "$state" || "$state" == Z* || "$state" != *" $(basename "$show")" ]]
}

no_window_of_the_show() { ! window_named Veltrane > /dev/null && ! window_named Dunmarrow > /dev/null; }

# Starts the show with the given audio driver on a display of its own, waits
# for the named window (and, for the show's own, for frames), sends the signal
# and checks how the show ended, whether it drew on, and what it left. Prints
# what it found; fails with the show's stderr.
signal_show() {
  local signal=$1 audio=$2 window=$3
  start_xvfb "$work" || return 1
  DISPLAY="$display" SDL_AUDIODRIVER="$audio" timeout -s KILL 300 "$show" 2> "$work/show.log" &
  local guard=$! failed=0
  if ! wait_for_window "$window" 120 "$guard" > /dev/null; then
    echo "  no $window window"
    failed=1
  elif [ "$window" = Veltrane ] && ! DISPLAY="$display" "$count_frames" --until 30 120; then
    echo "  the show draws no frames"
    failed=1
  fi
  if ((failed)); then
    kill "$guard" 2> /dev/null
    wait "$guard"
    end_xvfb
    cat "$work/show.log"
    return 1
  fi
  local pid children status start end
  pid=$(pgrep -P "$guard")
  children=$(pgrep -P "$pid")
  start=$(date +%s%N)
  kill -"$signal" "$pid"
  start_counting_changes "$count_frames"
  wait "$guard"
  status=$?
  end=$(date +%s%N)
  echo "  status $status after $(((end - start) / 1000000)) ms"
  if ((status != 0)); then
    echo "  it did not end as a close does"
    failed=1
  fi
  if screen_went_on_changing; then
    echo "  it went on drawing after the signal"
    failed=1
  fi
  local child
  for child in $children; do
    wait_until 20 ended "$child" || { echo "  its process $child outlived it"; failed=1; }
  done
  wait_until 20 no_window_of_the_show || { echo "  a window of it outlived it"; failed=1; }
  end_xvfb
  ((failed == 0)) || cat "$work/show.log"
  return $failed
}

failures=0
# "nowhere" names no audio driver, so the music cannot start and the box shows.
for run in "INT dummy Veltrane" "TERM dummy Veltrane" "HUP dummy Veltrane" \
           "INT nowhere Dunmarrow" "TERM nowhere Dunmarrow"; do
  read -r signal audio window <<< "$run"
  echo "SIG$signal with the $window window open:"
  signal_show "$signal" "$audio" "$window" || { echo "FAIL: SIG$signal with the $window window open"; failures=$((failures + 1)); }
done
((failures == 0)) || exit 1
echo "show_stops_on_signals: ok"
