#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Windows build of the show under Wine, in an X server of its own:
#   1. with a sound device (ALSA's null device), it shows the rays and the
#      picture, closes its window about ten seconds after Escape and ends with
#      status 0;
#   2. with no sound device, it shows the music message box ("Dunmarrow"),
#      runs silent once Enter dismisses the box, and still ends with status 0
#      after Escape;
#   3. with no display, it ends at once with status 1 and says why.
# Before them: the executable imports only DLLs every Windows has, the tests
# of the wave-out output and of the wrapper around Direct3D 8 pass, the capture makes a video itself (and
# refuses, before its first frame, a format it has no encoder or container
# for), its threads end cleanly under Wine's heap checks, and the usages of
# the show and the capture name nothing Windows lacks. Every Wine run is
# under a hard timeout; nothing is retried.
#
# Given the Linux show and tests/tools/x_count_frames as well, it also runs
# the Linux show on the same display and prints the mean frame time of both.
#
# usage: show_under_wine.sh VELTRANE_EXE WAVEOUT_TEST_EXE WORK_DIR [LINUX_SHOW X_COUNT_FRAMES]
# (the other Windows tests are taken from WAVEOUT_TEST_EXE's folder)
set -uo pipefail
[ $# -eq 3 ] || [ $# -eq 5 ] || {
  echo "usage: $0 VELTRANE_EXE WAVEOUT_TEST_EXE WORK_DIR [LINUX_SHOW X_COUNT_FRAMES]" >&2
  exit 2
}
exe=$(realpath "$1")
waveout_test=$(realpath "$2")
work=$(mkdir -p "$3" && realpath "$3")
linux_show=${4:+$(realpath "$4")}
count_frames=${5:+$(realpath "$5")}
# shellcheck source=tests/wine_session.sh
. "$(dirname "$0")/wine_session.sh"

fail() {
  echo "FAIL: $*"
  exit 1
}

# One self-contained executable: no DLL of MinGW's runtime, libjpeg or libxmp.
system_dlls='^(kernel32|user32|gdi32|ole32|advapi32|shell32|winmm|d3d8|msvcrt|ucrtbase|api-ms-win-crt-.*)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: ${imports//$'\n'/ }"
[ -n "$imports" ] || fail "objdump found no imports"
others=$(tr '[:upper:]' '[:lower:]' <<< "$imports" | grep -Ev "$system_dlls")
[ -z "$others" ] || fail "the executable needs DLLs that Windows does not have: $others"

# A fresh prefix for every run of this script.
start_wine_session "$work"

# Two homes for ALSA: one whose default device takes any sound and drops it,
# and one whose default device does not exist.
make_null_sound_home "$work/null-sound"
mkdir -p "$work/no-sound"
echo 'pcm.!default { type hw card 99 }' > "$work/no-sound/.asoundrc"

# Runs the show in the background on the display, its output in $work/$name.log;
# sets show_pid.
start_show() {
  local name=$1 home=$2
  (cd "$work" && DISPLAY="$display" HOME="$home" exec timeout -s KILL 150 "$wine" "$exe") > "$work/$name.log" 2>&1 &
  show_pid=$!
}

press() {
  DISPLAY="$display" xdotool windowfocus --sync "$1" key "$2" 2> /dev/null
}

# Presses Escape in the window and checks that the show ends with status 0
# about ten seconds later.
escape_ends_show() {
  local name=$1 window=$2 start ms status
  start=$(date +%s%N)
  press "$window" Escape
  # Timed to the window going: Wine's own teardown after it takes what time
  # the machine's load gives it.
  window_gone() { ! window_on_screen "$window"; }
  wait_until 60 window_gone
  ms=$((($(date +%s%N) - start) / 1000000))
  wait "$show_pid"
  status=$?
  echo "$name: status $status, the window went $ms ms after Escape"
  [ "$status" -eq 0 ] || { cat "$work/$name.log"; fail "$name: the show ended with status $status"; }
  ((ms >= 9500 && ms <= 16000)) || fail "$name: the window went $ms ms after Escape, not about ten seconds"
}

# The share of pixels of a screenshot for which an ImageMagick -fx test holds.
share_of() {
  convert "$1" -fx "$2" -format '%[fx:mean]' info:
}

# Takes up to $2 screenshots of the window, a second apart, until
# one shows the yellow rays and the picture over them; prints what the last
# one showed. A shaded picture brings thousands of colours, rays on white few.
wait_for_rays_and_picture() {
  local window=$1 shot=$work/$3.png yellow colours
  for _ in $(seq "$2"); do
    sleep 1
    kill -0 "$show_pid" 2> /dev/null || return 1
    DISPLAY="$display" timeout -s KILL 30 import -window "$window" "$shot" 2> /dev/null || continue
    yellow=$(share_of "$shot" 'r>0.7 && g>0.55 && b<0.35')
    colours=$(identify -format '%k' "$shot")
    echo "yellow $yellow of the window, $colours colours"
    awk -v y="$yellow" -v c="$colours" 'BEGIN { exit !(y > 0.05 && c > 2000) }' && return 0
  done
  return 1
}

# Counts the frames presented on the display over eight seconds.
frames_for_8s() {
  DISPLAY="$display" timeout -s KILL 30 "$count_frames" 8
}

echo "waveout_output_test:"
(cd "$work" && unset DISPLAY && HOME="$work/null-sound" exec timeout -s KILL 60 "$wine" "$waveout_test") ||
  fail "the wave-out output's test failed"
# A Wine session started without a display has none for the next program.
end_wine_session
echo "windows_direct3d_test:"
(cd "$work" && DISPLAY="$display" exec timeout -s KILL 60 "$wine" "$(dirname "$waveout_test")/windows_direct3d_test.exe") ||
  fail "the Direct3D wrapper's test failed"
end_wine_session

# The Windows capture makes its videos itself: H.264 and AAC with the index
# first, every frame given; a format its FFmpeg was not built with is refused
# before the first frame, with nothing left behind.
capture_exe=$(dirname "$exe")/veltrane-capture.exe
mkdir -p "$work/video"
(cd "$work/video" && DISPLAY="$display" HOME="$work/null-sound" \
  exec timeout -s KILL 300 "$wine" "$capture_exe" --quiet --fps 10 --seconds 1 --video show.mp4) > "$work/video.log" 2>&1 ||
  { cat "$work/video.log"; fail "the Windows capture could not make a video"; }
probed=$(timeout -s KILL 60 ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets \
  -of csv=p=0 "$work/video/show.mp4")
echo "video: ${probed//$'\n'/ }"
[ "$(head -1 <<< "$probed")" = "h264,10" ] || fail "the Windows capture's video does not hold 10 H.264 frames: $probed"
grep -q '^aac,' <<< "$probed" || fail "the Windows capture's video has no AAC music: $probed"
head -c 4096 "$work/video/show.mp4" | grep -q moov || fail "the Windows capture's video does not have its index first"
(cd "$work/video" && DISPLAY="$display" HOME="$work/null-sound" \
  exec timeout -s KILL 120 "$wine" "$capture_exe" --quiet --fps 10 --seconds 1 --video show.webm) > "$work/webm.log" 2>&1
status=$?
echo "webm: status $status, $(cat "$work/webm.log")"
{ [ "$status" -eq 1 ] && grep -q "cannot write a video named show.webm: " "$work/webm.log"; } ||
  fail "the Windows capture does not refuse a WebM video as it should"
[ "$(ls -A "$work/video")" = "show.mp4" ] || fail "the refused video left files: $(ls -A "$work/video")"
# Its threads (the PNGs' and the video's) end without touching memory freed
# already: Wine's heap checks fill what is freed, so that such a use crashes
# or is said every time, not only now and then.
mkdir -p "$work/threads"
(cd "$work/threads" && DISPLAY="$display" HOME="$work/null-sound" WINEDEBUG=-all,warn+heap \
  exec timeout -s KILL 300 "$wine" "$capture_exe" --quiet --fps 10 --seconds 1 --png frames --video show.mp4 \
  --wav music.wav) > "$work/threads.log" 2>&1 ||
  { cat "$work/threads.log"; fail "the Windows capture failed under Wine's heap checks"; }
! grep -q ":heap:" "$work/threads.log" ||
  { cat "$work/threads.log"; fail "the Windows capture handed Wine's heap memory it does not hold"; }
end_wine_session

# The usage says only what holds on Windows: no signals but Ctrl+C, no SDL.
for program in "$exe" "$(dirname "$exe")/veltrane-capture.exe"; do
  said=$(cd "$work" && unset DISPLAY && timeout -s KILL 60 "$wine" "$program" --help 2>&1) ||
    fail "$(basename "$program") --help failed: $said"
  grep -q '^usage: ' <<< "$said" || fail "$(basename "$program") --help printed no usage: $said"
  ! grep -E 'SIGTERM|SIGHUP|SDL_' <<< "$said" || fail "$(basename "$program") --help names what Windows does not have"
done
echo "--help: only what holds on Windows"
end_wine_session

# 1. With a sound device.
start_show sound "$work/null-sound"
window=$(wait_for_window Veltrane 60 "$show_pid") || { cat "$work/sound.log"; fail "sound: the show's window did not appear"; }
seen=$(wait_for_rays_and_picture "$window" 60 sound) ||
  { cat "$work/sound.log"; fail "sound: no rays and picture in the window (last: ${seen:-none})"; }
echo "sound: ${seen##*$'\n'}"
if [ -n "$count_frames" ]; then
  windows_frames=$(frames_for_8s)
  kill -0 "$show_pid" 2> /dev/null || fail "sound: the show ended while its frames were counted"
fi
escape_ends_show sound "$window"
end_wine_session

# 2. With no sound device.
start_show silent "$work/no-sound"
box=$(wait_for_window Dunmarrow 60 "$show_pid") || { cat "$work/silent.log"; fail "silent: no music message box"; }
# Wine draws the box's text into the box itself; the reason goes to stderr.
grep -q "no sound output" "$work/silent.log" || { cat "$work/silent.log"; fail "silent: stderr does not say why"; }
press "$box" Return
window=$(wait_for_window Veltrane 60 "$show_pid") || { cat "$work/silent.log"; fail "silent: the show's window is gone"; }
seen=$(wait_for_rays_and_picture "$window" 60 silent) ||
  { cat "$work/silent.log"; fail "silent: the show did not go on after the box (last: ${seen:-none})"; }
echo "silent: ${seen##*$'\n'}"
escape_ends_show silent "$window"
end_wine_session

# 3. With no display.
start=$(date +%s%N)
(cd "$work" && unset DISPLAY && HOME="$work/null-sound" exec timeout -s KILL 60 "$wine" "$exe") > "$work/headless.log" 2>&1
status=$?
ms=$((($(date +%s%N) - start) / 1000000))
echo "headless: status $status after $ms ms"
[ "$status" -eq 1 ] || { cat "$work/headless.log"; fail "headless: status $status, not 1"; }
grep -q "DirectX 8 needed" "$work/headless.log" || { cat "$work/headless.log"; fail "headless: no message"; }

# The Linux show on the same display, for its frame time.
if [ -n "$linux_show" ]; then
  (DISPLAY="$display" SDL_AUDIODRIVER=dummy exec timeout -s KILL 150 "$linux_show") > "$work/linux.log" 2>&1 &
  show_pid=$!
  window=$(wait_for_window Veltrane 30 "$show_pid") || { cat "$work/linux.log"; fail "linux: the show's window did not appear"; }
  wait_for_rays_and_picture "$window" 30 linux > /dev/null || fail "linux: no rays and picture in the window"
  linux_frames=$(frames_for_8s)
  kill -0 "$show_pid" 2> /dev/null || fail "linux: the show ended while its frames were counted"
  kill "$show_pid"
  wait "$show_pid"
  echo "frames, Windows build under Wine: $windows_frames"
  echo "frames, Linux build:              $linux_frames"
  awk -v w="${windows_frames##*s, }" -v l="${linux_frames##*s, }" \
    'BEGIN { printf "mean frame time under Wine / Linux: %.2f\n", w / l }'
fi

echo "show_under_wine: ok"
