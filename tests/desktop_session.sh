# shellcheck shell=bash
# An X desktop of a test's own, sourced by the scripts that run the show in
# one: the X server of tests/xvfb_session.sh, with openbox or no window
# manager. Every wait is for a condition under a deadline.
#   start_desktop MANAGER WORK_DIR SIZE   (none|openbox; exports DISPLAY; says what failed)
#                                         (not in $(...): what it starts runs on)
#   started_in_desktop PID                (ended with the desktop)
#   end_desktop
#   frame_shows_right WINDOW SIZE SHOT    (WINDOW or root; prints what the last look saw)
#   window_size_is WINDOW WIDTHxHEIGHT
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/xvfb_session.sh"

desktop_pids=()
check_frame="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/show_on_any_screen.sh"

started_in_desktop() {
  desktop_pids+=("$1")
}

start_desktop() {
  local manager=$1 work=$2 size=$3
  start_xvfb "$work" "$size" || return 1
  DISPLAY=$display
  export DISPLAY
  [ "$manager" = openbox ] || return 0
  # Openbox drops what windows ask of it before its start-up is over, and SDL
  # then waits for ever to see its window mapped: openbox says when it is over
  # by running the start-up command.
  rm -f "$work/openbox-ready"
  openbox --startup "touch $work/openbox-ready" > /dev/null 2>&1 &
  started_in_desktop $!
  wait_until 20 test -e "$work/openbox-ready" || { echo "openbox did not start"; return 1; }
}

# The last started goes first: the X server after what runs on it.
end_desktop() {
  local i
  for ((i = ${#desktop_pids[@]} - 1; i >= 0; i--)); do kill "${desktop_pids[i]}" 2> /dev/null; done
  local pid
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2> /dev/null; done
  desktop_pids=()
  end_xvfb
}

# Screenshots of the window (or of the whole screen: root) into SHOT until one
# shows the whole frame at that size, black bars beside or above it; the
# opening shutters keep the first ones dark. Prints what the last check said.
frame_shows_right() {
  local window=$1 size=$2 shot=$3 deadline=$((SECONDS + 40)) said
  while true; do
    if import -window "$window" "$shot" 2> /dev/null &&
      said=$("$check_frame" --check "$shot" "${size%x*}" "${size#*x}" "$(basename "$shot" .png)"); then
      echo "$said"
      return 0
    fi
    ((SECONDS < deadline)) || { echo "${said:-no screenshot}"; return 1; }
    sleep 0.5
  done
}

window_size_is() {
  [ "$(xwininfo -id "$1" 2> /dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = "$2" ]
}
