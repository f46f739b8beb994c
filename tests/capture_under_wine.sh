#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Windows capture's names and closes, under Wine in an X server of its own:
#   names: any Unicode name from the command line, messages whose paths have
#     one separator, two names for one file refused (Windows compares names
#     without case), a name taken during the run kept apart, -y replacing a
#     file, the longest names, and unfinished files of captures that no longer
#     run removed;
#   closes: Ctrl+C (Wine turns SIGINT into the console's Ctrl+C), a close of
#     the window from outside (taskkill, which posts WM_CLOSE) and the end of
#     the session (wineboot --end-session) each stop the capture after a
#     frame with whole files of every frame rendered, the reason said, and
#     status 130.
# Wine cannot drive the other closes: it refuses Ctrl+Break
# (GenerateConsoleCtrlEvent fails for CTRL_BREAK_EVENT), and it ends the
# programs of a console whose window closes without sending them
# CTRL_CLOSE_EVENT. Every Wine run is under a hard timeout.
#
# usage: capture_under_wine.sh WINDOWS_CAPTURE_EXE WORK_DIR
set -uo pipefail
[ $# -eq 2 ] || {
  echo "usage: $0 WINDOWS_CAPTURE_EXE WORK_DIR" >&2
  exit 2
}
capture=$(realpath "$1")
work=$(mkdir -p "$2" && realpath "$2")

fail() {
  echo "FAIL: $*"
  exit 1
}

# shellcheck source=tests/wine_session.sh
. "$(dirname "$0")/wine_session.sh"
start_wine_session "$work"
make_null_sound_home "$work/home"
# Names reach Wine from this locale.
export LC_ALL=C.UTF-8 DISPLAY="$display" HOME="$work/home"
fps=10
options=(--quiet --fps "$fps")

# Runs the capture in $work/$1 with the arguments that follow; its status in
# status, what it said in said.
capture_in() {
  local folder=$work/$1
  shift
  mkdir -p "$folder"
  said=$(cd "$folder" && timeout -s KILL 300 "$wine" "$capture" "${options[@]}" "$@" 2>&1)
  status=$?
}

expect() {
  local what=$1 want_status=$2 want_said=$3
  [ "$status" = "$want_status" ] || fail "$what: status $status, not $want_status: $said"
  grep -qF -- "$want_said" <<< "$said" || fail "$what: it did not say \"$want_said\": $said"
  echo "$what: status $status"
}

# The bytes of music a WAV's header counts.
wav_data_bytes() {
  od -An -tu4 -j40 -N4 "$1" | tr -d ' '
}

# 1. Names.
mkdir -p "$work/unicode/out"
capture_in unicode --seconds 0.3 --wav "out/é ü ✓.wav" --png "out/frames ✓"
expect "a name in Unicode" 0 "3 frames"
{ [ -f "$work/unicode/out/é ü ✓.wav" ] && [ -f "$work/unicode/out/frames ✓/frame_000002.png" ]; } ||
  fail "the Unicode names were not kept: $(ls -R "$work/unicode")"

capture_in separators --seconds 0.3 --wav out/missing/music.wav
expect "a path said with one separator" 1 'cannot write out\missing\music.wav: there is no folder out\missing'

capture_in one-file --seconds 0.3 --wav dup.mkv --video DUP.MKV
expect "two names for one file" 2 "--wav dup.mkv and --video DUP.MKV name the same file"

long=$(printf 'l%.0s' $(seq 251))
capture_in long --seconds 0.3 --wav "$long.wav"
expect "a name of 255 characters" 0 "3 frames"
[ "$(wav_data_bytes "$work/long/$long.wav")" = $((3 * 4410 * 4)) ] || fail "the long name's WAV is not whole"

mkdir -p "$work/replaced"
echo old > "$work/replaced/music.wav"
echo left > "$work/replaced/.music.99999-0.partial.wav"
capture_in replaced --seconds 0.3 --wav music.wav
expect "a file there, without -y" 2 "music.wav exists already (-y or --overwrite replaces it)"
capture_in replaced --seconds 0.3 -y --wav music.wav
expect "a file there, with -y" 0 "removed 1 file that captures no longer running left unfinished: .music.99999-0.partial.wav"
[ "$(wav_data_bytes "$work/replaced/music.wav")" = $((3 * 4410 * 4)) ] || fail "-y did not replace the file"
[ "$(ls -A "$work/replaced")" = music.wav ] || fail "files left beside the WAV: $(ls -A "$work/replaced")"

# 2. Closes. Starts a capture that would run for ever in $work/$1 and waits
# for its third frame; sets capture_pid.
start_capture() {
  local folder=$work/$1
  mkdir -p "$folder"
  (cd "$folder" && exec timeout -s KILL 600 "$wine" "$capture" "${options[@]}" --seconds 100000 --wav music.wav \
    --png frames) > "$folder.log" 2>&1 &
  capture_pid=$!
  third_frame() { [ -f "$folder/frames/frame_000002.png" ] || ! kill -0 "$capture_pid" 2> /dev/null; }
  { wait_until 300 third_frame && kill -0 "$capture_pid" 2> /dev/null; } ||
    { cat "$folder.log"; fail "$1: the capture did not reach its third frame"; }
}

# Waits for the capture started last to end, and checks that it said why,
# ended with status 130, and left whole files of every frame rendered (the
# music in WAV, music.wav unless given).
expect_stopped() {
  local name=$1 reason=$2 wav=${3:-music.wav} folder=$work/$1 frames
  ended() { ! kill -0 "$capture_pid" 2> /dev/null; }
  wait_until 300 ended || fail "$name: the capture did not stop"
  wait "$capture_pid"
  status=$?
  said=$(cat "$folder.log")
  expect "$name" 130 "interrupted by $reason after "
  frames=$(sed -n "s/.*interrupted by $reason after \([0-9]*\) frames.*/\1/p" <<< "$said")
  [ "$wav" != music.wav ] || grep -qF "; the files hold every one of them" <<< "$said" ||
    fail "$name: the files are not said to be whole: $said"
  [ "$(find "$folder/frames" -name 'frame_*.png' | wc -l)" = "$frames" ] || fail "$name: not $frames frames in $folder/frames"
  [ "$(wav_data_bytes "$folder/$wav")" = $((frames * 4410 * 4)) ] ||
    fail "$name: $wav does not hold the music of $frames frames"
  [ -z "$(find "$folder" -maxdepth 2 -name '*partial*')" ] || fail "$name: unfinished files left: $(ls -AR "$folder")"
}

start_capture ctrl-c
kill -INT "$capture_pid"
expect_stopped ctrl-c "Ctrl+C"

start_capture window-closed
timeout -s KILL 120 "$wine" taskkill /IM veltrane-capture.exe > /dev/null 2>&1 || fail "taskkill failed"
expect_stopped window-closed "a close of its window (WM_CLOSE)"

start_capture session-end
timeout -s KILL 120 "$wine" wineboot --end-session > /dev/null 2>&1 || fail "wineboot --end-session failed"
expect_stopped session-end "the end of the session (shutdown)"

# A name taken while the capture ran keeps both files.
start_capture name-taken
echo theirs > "$work/name-taken/music.wav"
kill -INT "$capture_pid"
expect_stopped name-taken "Ctrl+C" music-1.wav
grep -qF 'music.wav was made during the capture (a file) and is left as it is; this capture'"'"'s file is kept as music-1.wav' \
  <<< "$said" || fail "name-taken: it did not say where the WAV is: $said"
[ "$(cat "$work/name-taken/music.wav")" = theirs ] || fail "name-taken: the other file was replaced"

echo "capture_under_wine: ok"
