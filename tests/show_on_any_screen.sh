#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show on screens other than its own 1024×768, with no window manager and
# with openbox: a screenshot shows the whole frame, as large as the screen
# allows, centred with its aspect kept, and black bars beside or above it.
set -uo pipefail

# The bars must be black to the last pixel, and every edge of the frame must
# show picture: a frame drawn too low, too high or cut off leaves one black.
check() {
  local shot="$1" width="$2" height="$3" what="$4"
  local shown_width=$width shown_height=$height
  if (( width * 768 > height * 1024 )); then shown_width=$(( height * 1024 / 768 )); else shown_height=$(( width * 768 / 1024 )); fi
  local left=$(( (width - shown_width) / 2 )) top=$(( (height - shown_height) / 2 ))
  local right=$(( left + shown_width )) bottom=$(( top + shown_height ))
  # Regions as "name kind geometry"; the blit may round a bar one pixel
  # either way, so bars keep two pixels away from the frame.
  local regions=()
  if (( left > 2 )); then
    regions+=("left-bar bar $((left - 2))x${height}+0+0" "right-bar bar $((width - right - 2))x${height}+$((right + 2))+0")
  fi
  if (( top > 2 )); then
    regions+=("top-bar bar ${width}x$((top - 2))+0+0" "bottom-bar bar ${width}x$((height - bottom - 2))+0+$((bottom + 2))")
  fi
  regions+=("top-edge edge $((shown_width - 8))x4+$((left + 4))+$((top + 2))"
            "bottom-edge edge $((shown_width - 8))x4+$((left + 4))+$((bottom - 6))"
            "left-edge edge 4x$((shown_height - 8))+$((left + 2))+$((top + 4))"
            "right-edge edge 4x$((shown_height - 8))+$((right - 6))+$((top + 4))")
  # One ImageMagick run measures every region: "max mean" of its grey levels, 0 to 1.
  local measure=() region
  for region in "${regions[@]}"; do
    measure+=("(" +clone -crop "${region##* }" +repage -format "%[fx:maxima] %[fx:mean]\n" -write info: +delete ")")
  done
  local bad=0 name kind max mean
  while read -r name kind _ max mean; do
    if [ "$kind" = bar ] && [ "$max" != 0 ]; then echo "  $what: the $name is not black"; bad=1; fi
    if [ "$kind" = edge ] && ! awk -v m="$mean" 'BEGIN { exit !(m > 0.3) }'; then
      echo "  $what: the frame's $name is dark (mean $mean)"; bad=1
    fi
  done < <(paste -d' ' <(printf '%s\n' "${regions[@]}") <(convert "$shot" -colorspace gray "${measure[@]}" null:))
  (( bad == 0 )) && echo "$what: frame ${shown_width}x${shown_height} at ($left,$top)"
}

# Runs the show on a screen of the size given and takes screenshots until
# one passes the check (the opening shutters cover the first seconds); prints
# the last check's findings.
show_on_screen() {
  local size="$1" manager="$2" what="$3" said="  no screenshot" status=1 manager_pid=""
  start_xvfb "$work" "$size" || return 1
  if [ "$manager" = openbox ]; then
    DISPLAY="$display" timeout -s KILL 600 openbox > /dev/null 2>&1 &
    manager_pid=$!
    # Openbox names its desktops once it manages the screen.
    wait_until 120 env DISPLAY="$display" xdotool get_num_desktops > /dev/null 2>&1 || echo "  openbox did not start"
  fi
  DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout -s KILL 300 "$show" 2> "$work/show.log" &
  local pid=$!
  if wait_for_window Veltrane 120 "$pid" > /dev/null; then
    local deadline=$((SECONDS + 120))
    while ((SECONDS < deadline)) && kill -0 "$pid" 2> /dev/null; do
      DISPLAY="$display" import -window root "$work/shot.png" 2> /dev/null || { sleep 0.5; continue; }
      if said=$(check "$work/shot.png" "${size%x*}" "${size#*x}" "$what"); then status=0; break; fi
    done
  fi
  kill -TERM "$pid" $manager_pid 2> /dev/null
  wait "$pid" $manager_pid
  end_xvfb
  echo "$said"
  ((status == 0)) || cat "$work/show.log"
  return $status
}

# The window tests check their screenshots with this script too.
if [ "${1:-}" = --check ]; then shift; check "$@"; exit; fi

show="$1"
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
work="$(mktemp -d)"
trap 'end_xvfb; rm -rf "$work"' EXIT
failures=0
for size in 1920x1080 800x600; do
  for manager in none openbox; do
    what="$size, window manager $manager"
    if said=$(show_on_screen "$size" "$manager" "$what"); then
      echo "$said: ok"
    else
      echo "FAIL: $what: no screenshot shows the frame right; the last one:"
      echo "$said"
      failures=$((failures + 1))
    fi
  done
done
(( failures == 0 )) || exit 1
echo "show_on_any_screen: ok"
