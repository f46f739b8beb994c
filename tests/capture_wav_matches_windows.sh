#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The music of the Windows capture under Wine is the Linux capture's, byte
# for byte: both mix the same module with the same libxmp and the same pow
# and log, 20 seconds with Escape at 8, so the fade-out is in it too.
#
# The Windows capture draws through Wine's Direct3D into a real window, so it
# gets an X server of its own (tests/wine_session.sh). Every run is under a
# hard timeout.
#
# usage: capture_wav_matches_windows.sh WINDOWS_CAPTURE_EXE LINUX_CAPTURE WORK_DIR
set -uo pipefail
[ $# -eq 3 ] || {
  echo "usage: $0 WINDOWS_CAPTURE_EXE LINUX_CAPTURE WORK_DIR" >&2
  exit 2
}
windows_capture=$(realpath "$1")
linux_capture=$(realpath "$2")
work=$(mkdir -p "$3" && realpath "$3")
options=(--seconds 20 --escape-at 8 --quiet)

fail() {
  echo "FAIL: $*"
  exit 1
}

# shellcheck source=tests/wine_session.sh
. "$(dirname "$0")/wine_session.sh"
start_wine_session "$work"
make_null_sound_home "$work/home"

timeout -s KILL 300 "$linux_capture" "${options[@]}" --wav "$work/linux.wav" > "$work/linux.log" 2>&1 ||
  { cat "$work/linux.log"; fail "the Linux capture failed"; }
# Wine takes the file name as a Windows path: the capture runs in $work.
(cd "$work" && DISPLAY="$display" HOME="$work/home" \
  exec timeout -s KILL 600 "$wine" "$windows_capture" "${options[@]}" --wav windows.wav) > "$work/windows.log" 2>&1 ||
  { cat "$work/windows.log"; fail "the Windows capture failed"; }

echo "WAVs: Linux $(stat -c %s "$work/linux.wav") bytes, Windows $(stat -c %s "$work/windows.wav") bytes"
cmp "$work/linux.wav" "$work/windows.wav" || fail "the captures' music differs"
echo "capture_wav_matches_windows: ok"
