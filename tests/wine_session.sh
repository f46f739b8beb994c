# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # $work comes from the script, $display goes to it
# Sourced by the scripts that run the Windows build under Wine, once $work
# (emptied here) and fail are defined: a fresh Wine prefix in $work/prefix,
# made without a display, and an X server of its own, whose display it sets
# in $display. Wine and Xvfb are ended when the script exits.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

# A fresh prefix for every run of the script; Wine's own debug output off.
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Ends the Wine session (the server and the desktop process it started), so
# the next run starts one of its own with its own DISPLAY: a desktop started
# without a display would leave the next window black.
end_wine_session() {
  timeout -s KILL 30 "$wineserver" -k > /dev/null 2>&1
  timeout -s KILL 30 "$wineserver" -w > /dev/null 2>&1
}

end_wine_session
rm -rf "$work"
mkdir -p "$work"

xvfb_pid=""
end_wine_and_xvfb() {
  timeout -s KILL 20 "$wineserver" -k > /dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
}
trap end_wine_and_xvfb EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(cat "$work/display")"

# The prefix is made without a display, so no first-run window can appear.
(unset DISPLAY && timeout -s KILL 180 "$wine" wineboot -i > /dev/null 2>&1) || fail "wineboot did not make the prefix"
