# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# shellcheck disable=SC2034  # display is for the scripts that source this
# An X server of a test's own, and waiting for what happens on it, sourced by
# the scripts that run the show on a display. Xvfb picks a free display itself
# and writes its number once it accepts clients (-displayfd), so tests that
# start at once never race for one; and it never resets (-noreset): by
# default it does whenever its last client leaves, as the tests' short-lived
# tools do, and a client that connects meanwhile is turned away. Nothing here
# waits a fixed time: each wait is for a condition, under a deadline that only
# a hang reaches.
#   start_xvfb WORK_DIR [WIDTHxHEIGHT]   sets display and xvfb_pid; its log is
#                                        WORK_DIR/xvfb.log
#   end_xvfb
#   window_named NAME                    prints the id of a window named
#                                        exactly NAME
#   wait_for_window NAME SECONDS [PID]   the same once there is one; gives up
#                                        early when PID has ended
#   wait_until SECONDS COMMAND...        runs COMMAND until it succeeds
#   process_gone PID
#   wait_for_end PID SECONDS WHAT        the status of a background job, or
#                                        124 with what its program was doing
#                                        when it has not ended in time
#   window_on_screen ID
#   start_counting_changes X_COUNT_FRAMES, then screen_went_on_changing

xvfb_pid=""
display=""

start_xvfb() {
  local work=$1 size=${2:-1024x768}
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb_pid=$!
  local deadline=$((SECONDS + 120))
  until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb_pid" 2> /dev/null || ((SECONDS >= deadline)); then
      echo "Xvfb did not start:"
      cat "$work/xvfb.log"
      return 1
    fi
    sleep 0.1
  done
  display=":$(cat "$work/display")"
}

# Xvfb can miss the SIGTERM that ends it: its handler only sets a flag, which
# the server reads just before it waits for clients, so a signal that comes
# in between leaves it asleep until a client or a timer wakes it (the screen
# saver's, ten minutes away). A signal that comes during the wait ends it, so
# it is told again each second until it has gone.
end_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  local pid=$xvfb_pid tries=0
  xvfb_pid=""
  until kill "$pid" 2> /dev/null; wait_until 1 process_gone "$pid"; do
    ((++tries < 60)) && continue
    echo "Xvfb (pid $pid) did not end on SIGTERM in a minute; killed"
    kill -KILL "$pid"
    break
  done
  wait "$pid" 2> /dev/null
}

process_gone() { ! kill -0 "$1" 2> /dev/null; }

wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Waits for the background job PID to end and returns its status. A program
# that has not ended after SECONDS hangs: says so (WHAT says when it should
# have ended), lists its threads and, with gdb installed, their stacks, kills
# it and returns 124. The job may be the program or a timeout running it.
wait_for_end() {
  local pid=$1 seconds=$2 what=$3 program
  if wait_until "$seconds" process_gone "$pid"; then
    wait "$pid"
    return
  fi
  program=$(pgrep -P "$pid" | head -n 1)
  program=${program:-$pid}
  echo "the program (pid $program) has not ended ${seconds} s $what; its threads:"
  ps -L -o tid,stat,wchan:32,comm -p "$program"
  if command -v gdb > /dev/null; then
    timeout -s KILL 120 gdb -p "$program" -batch -ex 'thread apply all bt' 2>&1 | grep -v '^\[New LWP'
  fi
  kill -KILL "$program" "$pid" 2> /dev/null
  wait "$pid"
  return 124
}

# The id of a window named exactly NAME, hidden or not; fails when there is
# none. (xwininfo reads the UTF-8 names SDL gives its boxes, which xdotool's
# search passes over.)
window_named() {
  DISPLAY="$display" xwininfo -root -tree 2> /dev/null | awk -v name="\"$1\":" '$2 == name { print $1; found = 1; exit } END { exit !found }'
}

wait_for_window() {
  local name=$1 seconds=$2 pid=${3:-} deadline=$((SECONDS + $2))
  until window_named "$name"; do
    ((SECONDS < deadline)) || return 1
    [ -z "$pid" ] || kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
}

# True while the window with the given id is mapped on the screen.
window_on_screen() {
  DISPLAY="$display" xwininfo -id "$1" 2> /dev/null | grep -q "Map State: IsViewable"
}

# Counts the screen's changes from now on, to tell afterwards whether a
# program went on drawing, whatever the time it took to end. Started after
# what should stop the program: until then it may draw any number of frames.
start_counting_changes() {
  DISPLAY="$display" "$1" --until 5 600 2> /dev/null &
  changes_pid=$!
}

# True when the screen changed five times or more since start_counting_changes:
# a frame in progress, or the window going, change it once or twice.
screen_went_on_changing() {
  if kill -0 "$changes_pid" 2> /dev/null; then
    kill "$changes_pid"
    wait "$changes_pid"
    return 1
  fi
  wait "$changes_pid"
}
