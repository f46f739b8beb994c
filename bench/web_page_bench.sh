#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The browser build against the Linux build, in the same run on the same
# machine; run by hand, never a test:
#   - frames per second of the show's page in each browser (headless
#     Chromium: WebGL 2 on SwiftShader; Firefox on an X server of its own:
#     WebGL 2 on llvmpipe) and of the Linux show under Xvfb (OpenGL on
#     llvmpipe);
#   - the show's own code per frame (bench/frame_bench.cpp, its effects on the
#     recording device) in WebAssembly under node and natively;
#   - the main thread's time inside the page's turns: on WebGL 2 (the show and
#     its WebGL calls) and, in Chromium, on the recording device
#     (veltrane-show-test.html);
#   - the time from asking for the page to its start screen, and from the key
#     to the first frame;
#   - the music, fed to each browser the three ways the page can (a script
#     processor on the main thread, an audio worklet with posted blocks, the
#     worklet reading a ring of shared memory), one after the other while the
#     show plays: how late a change of its volume is heard, and underruns.
#     Firefox plays into a sound server of its own (scripts/browser/run.sh),
#     through which it at times stops answering as its sound starts: such a
#     measurement is tried again, twice at most.
# The machine's load is printed first and last: compare figures only from
# runs under similar load.
# Usage: bench/web_page_bench.sh [SECONDS of each measurement, default 10] [chromium|firefox|both, default both]
# Needs build/check (./test.sh) and build/web (scripts/build-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
case ${2:-both} in
  both) browsers=(chromium firefox) ;;
  chromium | firefox) browsers=("$2") ;;
  *) echo "usage: $0 [SECONDS] [chromium|firefox|both]" >&2; exit 2 ;;
esac
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

load() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
load

# The Linux show's frames, counted on the X server as they are presented.
# shellcheck disable=SC2016  # the inner script expands its own arguments
linux_fps=$(SDL_AUDIODRIVER=dummy timeout -s KILL $((seconds + 60)) xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  timeout -s KILL $(($2 + 40)) "$1" & show=$!
  for _ in $(seq 300); do xdotool search --name "^Veltrane$" > /dev/null 2>&1 && break; sleep 0.1; done
  "$3" "$2"
  kill "$show"
  wait "$show" 2> /dev/null || true
' _ build/check/veltrane "$seconds" build/check/tests/x_count_frames | awk '{ print $1 / '"$seconds"' }')

measure() {  # BROWSER PAGE WHAT [FEED]
  VELTRANE_BROWSER=$1 scripts/browser/run.sh $((seconds + 120)) bench/web_page_bench.js "$2" "$seconds" "${@:3}"
}
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$1" "$2"; }

# The frame benchmark both ways: "all effects  N ms".
cmake --build --preset web --target veltrane_frame_bench > /dev/null
native_effects=$(build/check/bench/veltrane_frame_bench | awk '/all effects/ { print $3 }')
web_effects=$(node --no-experimental-fetch build/web/build/veltrane_frame_bench.js | awk '/all effects/ { print $3 }')
awk -v ne="$native_effects" -v we="$web_effects" 'BEGIN {
  printf "the show'\''s own code per frame: WebAssembly %.3f ms, native %.3f ms: %.2f times\n", we, ne, we / ne
}'

for browser in "${browsers[@]}"; do
  real=$(measure "$browser" build/web/veltrane.html page)
  awk -v b="$browser" -v lf="$linux_fps" -v pf="$(field "$real" fps)" -v turn="$(field "$real" turnMs)" \
      -v start="$(field "$real" startScreenMs)" -v first="$(field "$real" firstFrameMs)" 'BEGIN {
    printf "%s: frames per second: page %.1f, Linux show %.1f (Xvfb, llvmpipe): %.2f of it\n", b, pf, lf, pf / lf
    printf "%s: main thread per frame in the page: %.2f ms with WebGL 2\n", b, turn
    printf "%s: page asked for to start screen: %d ms; key to first frame: %d ms\n", b, start, first
  }'
  if [ "$browser" = chromium ]; then
    recording=$(measure "$browser" build/web/veltrane-show-test.html page)
    printf '%s: main thread per frame on the recording device: %.2f ms\n' "$browser" "$(field "$recording" turnMs)"
  fi
done

echo
printf '%-9s %-17s %14s %12s %10s %7s\n' browser feed "latency ms" "at worst ms" underruns blocks
for browser in "${browsers[@]}"; do
  for feed in script-processor messages ring; do
    sound=""
    for _ in 1 2 3; do
      sound=$(VELTRANE_FIREFOX_SOUND=1 measure "$browser" build/web/veltrane.html sound "$feed") && break
    done
    if [ -z "$sound" ]; then
      printf '%-9s %-17s %14s\n' "$browser" "$feed" "failed"
      continue
    fi
    printf '%-9s %-17s %14.1f %12.1f %10d %7d\n' "$browser" "$feed" "$(field "$sound" latencyMs)" \
      "$(field "$sound" worstMs)" "$(field "$sound" underruns)" "$(field "$sound" blocks)"
  done
done
load
