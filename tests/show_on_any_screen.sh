#!/usr/bin/env bash
# The show on screens other than its own 1024×768, with no window manager and
# with openbox: a screenshot shows the whole frame, as large as the screen
# allows, centred with its aspect kept, and black bars beside or above it.
set -uo pipefail
show="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Takes a screenshot of the show, a few seconds in (the opening shutters gone).
screenshot() {
  local size="$1" manager="$2" shot="$3"
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    if [ "$2" = openbox ]; then openbox >/dev/null 2>&1 & sleep 1; fi
    timeout -s KILL 40 "$1" & pid=$!
    for _ in $(seq 100); do xdotool search --name "^Veltrane$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 6
    import -window root "$3"
    kill -TERM $pid; wait $pid
  ' _ "$show" "$manager" "$shot"
}

# "max mean" of a region's grey levels, each from 0 to 1.
levels() { convert "$1" -crop "$2" +repage -colorspace gray -format "%[fx:maxima] %[fx:mean]" info:; }

# The bars must be black to the last pixel, and every edge of the frame must
# show picture: a frame drawn too low, too high or cut off leaves one black.
check() {
  local shot="$1" width="$2" height="$3" what="$4"
  local shown_width=$width shown_height=$height
  if (( width * 768 > height * 1024 )); then shown_width=$(( height * 1024 / 768 )); else shown_height=$(( width * 768 / 1024 )); fi
  local left=$(( (width - shown_width) / 2 )) top=$(( (height - shown_height) / 2 ))
  local right=$(( left + shown_width )) bottom=$(( top + shown_height ))
  local max mean
  # The blit may round a bar one pixel either way: two pixels of margin.
  if (( left > 2 )); then
    read -r max mean < <(levels "$shot" "$((left - 2))x${height}+0+0")
    [[ $max == 0 ]] || fail "$what: the left bar is not black"
    read -r max mean < <(levels "$shot" "$((width - right - 2))x${height}+$((right + 2))+0")
    [[ $max == 0 ]] || fail "$what: the right bar is not black"
  fi
  if (( top > 2 )); then
    read -r max mean < <(levels "$shot" "${width}x$((top - 2))+0+0")
    [[ $max == 0 ]] || fail "$what: the top bar is not black"
    read -r max mean < <(levels "$shot" "${width}x$((height - bottom - 2))+0+$((bottom + 2))")
    [[ $max == 0 ]] || fail "$what: the bottom bar is not black"
  fi
  local edge name
  for edge in "top $((shown_width - 8))x4+$((left + 4))+$((top + 2))" \
              "bottom $((shown_width - 8))x4+$((left + 4))+$((bottom - 6))" \
              "left 4x$((shown_height - 8))+$((left + 2))+$((top + 4))" \
              "right 4x$((shown_height - 8))+$((right - 6))+$((top + 4))"; do
    name=${edge%% *}
    read -r max mean < <(levels "$shot" "${edge#* }")
    awk -v m="$mean" 'BEGIN { exit !(m > 0.3) }' || fail "$what: the frame's $name edge is dark (mean $mean)"
  done
  echo "$what: frame ${shown_width}x${shown_height} at ($left,$top) checked"
}

for size in 1920x1080 800x600; do
  for manager in none openbox; do
    shot="$work/$size-$manager.png"
    screenshot "$size" "$manager" "$shot"
    if [ ! -s "$shot" ]; then fail "$size, $manager: no screenshot"; continue; fi
    check "$shot" "${size%x*}" "${size#*x}" "$size, window manager $manager"
  done
done
(( failures == 0 )) || exit 1
echo "show_on_any_screen: ok"
