# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# An X desktop of a test's own, sourced by the scripts that run the show in
# one: the X server of tests/xvfb_session.sh, with openbox or no window
# manager. Every wait is for a condition under a deadline.
#   start_desktop MANAGER WORK_DIR SIZE   (none|openbox; exports DISPLAY; says what failed)
#                                         (not in $(...): what it starts runs on)
#   started_in_desktop PID                (ended with the desktop)
#   end_desktop
#   frame_shows_right WINDOW SIZE SHOT    (WINDOW or root; prints what the last look saw)
#   look_at_ray_edges WINDOW SIZE SHOT    (prints the rays' strip's "yellow white black other")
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

# Counts, in a part of the frame only the rays are drawn in once the
# shutters have opened (the show's pixels from (620,756) to its bottom right
# corner, below the text and right of the picture), the pixels that are
# yellow, white, black (the opening shutters) and none of these: "yellow
# white black other". The frame is the largest 4:3 one in an image of
# WIDTHxHEIGHT, centred.
ray_strip_pixels() {
  local shot=$1 width=$2 height=$3 shown_width=$2 shown_height=$3
  if ((width * 768 > height * 1024)); then shown_width=$((height * 1024 / 768)); else shown_height=$((width * 768 / 1024)); fi
  local left=$(((width - shown_width) / 2)) top=$(((height - shown_height) / 2))
  # Two pixels in from each side of the corner, where a scaled frame meets
  # the bars.
  local x=$((left + (620 * shown_width + 1023) / 1024 + 2)) y=$((top + (756 * shown_height + 767) / 768 + 2))
  local geometry="$((left + shown_width - 2 - x))x$((top + shown_height - 2 - y))+$x+$y" class each=() count
  for class in "r == 1 && g == 1 && b == 0" "r == 1 && g == 1 && b == 1" "r == 0 && g == 0 && b == 0" \
    "!(r == 1 && g == 1 && (b == 0 || b == 1)) && !(r == 0 && g == 0 && b == 0)"; do
    count=$(convert "$shot" -crop "$geometry" +repage -fx "$class ? 1 : 0" -format "%[fx:round(mean*w*h)]" info:) ||
      return 1
    each+=("$count")
  done
  echo "${each[*]}"
}

# Screenshots of WINDOW (or root) of WIDTHxHEIGHT into SHOT until one has
# both colours in the rays' strip and nothing of the shutters, then prints
# that one's counts.
look_at_ray_edges() {
  local window=$1 size=$2 shot=$3 deadline=$((SECONDS + 60)) counts="" yellow white black
  while ((SECONDS < deadline)); do
    if import -window "$window" "$shot" 2> /dev/null; then
      counts=$(ray_strip_pixels "$shot" "${size%x*}" "${size#*x}") || return 1
      read -r yellow white black _ <<< "$counts"
      if ((yellow > 100 && white > 100 && black == 0)); then
        echo "$counts"
        return 0
      fi
    fi
    sleep 0.3
  done
  echo "no screenshot had both colours in the rays' strip and no shutter (last, yellow white black other: ${counts:-none})"
  return 1
}
