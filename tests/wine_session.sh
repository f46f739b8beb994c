# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# Wine for the Windows build, sourced by the scripts that run it: an X server
# of its own, a fresh prefix made without a display, Wine's own debug output
# off, and a home whose ALSA default device drops any sound. Every Wine run is
# under a hard timeout. Usage:
#   start_wine_session WORK_DIR [WIDTHxHEIGHT]   (emptied; the caller's fail says
#                                 what failed; the screen 1024x768 unless given)
#   make_null_sound_home DIR
# or its steps one by one:
#   export WINEPREFIX=...; end_wine_session; trap end_wine_and_xvfb EXIT
#   start_xvfb WORK_DIR [WIDTHxHEIGHT]   (tests/xvfb_session.sh: sets display)
#   make_wine_prefix              (ends the session it started; says what failed)
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb_session.sh"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Ends the Wine session (the server and the desktop process it started), so
# the next run starts one of its own with its own DISPLAY: a desktop started
# without a display would leave the next window black.
# (Both fail when no session runs, which is fine.)
end_wine_session() {
  timeout -s KILL 30 "$wineserver" -k > /dev/null 2>&1 || true
  timeout -s KILL 30 "$wineserver" -w > /dev/null 2>&1 || true
}

end_wine_and_xvfb() {
  timeout -s KILL 20 "$wineserver" -k > /dev/null 2>&1 || true
  end_xvfb
}

# The prefix is made without a display, so no first-run window can appear;
# sound goes through ALSA, whatever else the machine has. The X server has no
# window manager, and Wine is told so: otherwise it waits up to two seconds
# for one whenever a window is hidden (DestroyWindow, say). A program that
# crashes ends at once, with Wine's word of it on stderr, instead of waiting
# in the debugger Wine would start. Says what failed.
make_wine_prefix() {
  (unset DISPLAY && timeout -s KILL 180 "$wine" wineboot -i > /dev/null 2>&1) ||
    { echo "wineboot did not make the prefix"; return 1; }
  timeout -s KILL 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f > /dev/null 2>&1 ||
    { echo "could not choose Wine's ALSA driver"; return 1; }
  timeout -s KILL 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1 ||
    { echo "could not tell Wine there is no window manager"; return 1; }
  timeout -s KILL 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d "" /f \
    > /dev/null 2>&1 || { echo "could not turn Wine's debugger off"; return 1; }
  end_wine_session
}

# A home whose ALSA default device takes any sound and drops it. (Turning
# Wine's ALSA driver off instead does not do: Wine then finds another way to
# play.)
make_null_sound_home() {
  mkdir -p "$1"
  echo 'pcm.!default { type null }' > "$1/.asoundrc"
}

# A fresh prefix in WORK_DIR/prefix and an X server, both ended when the
# script exits; WORK_DIR is emptied first.
start_wine_session() {
  export WINEPREFIX="$1/prefix"
  end_wine_session
  rm -rf "$1"
  mkdir -p "$1"
  trap end_wine_and_xvfb EXIT
  start_xvfb "$1" "${2:-}" || fail "Xvfb did not start"
  local why
  why=$(make_wine_prefix) || fail "$why"
}
