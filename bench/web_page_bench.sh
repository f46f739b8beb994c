#!/usr/bin/env bash
# The browser build against the Linux build, in the same run on the same
# machine; run by hand, never a test:
#   - frames per second of the show's page in headless Chromium (WebGL 2 on
#     SwiftShader) and of the Linux show under Xvfb (OpenGL on llvmpipe);
#   - the show's own code per frame (bench/frame_bench.cpp, its effects on the
#     recording device) in WebAssembly under node and natively;
#   - the main thread's time inside the page's turns: on WebGL 2 (the show and
#     its WebGL calls; SwiftShader draws in Chromium's GPU process) and on the
#     recording device (veltrane-show-test.html);
#   - the time from asking for the page to its start screen, and from the key
#     to the first frame.
# The machine's load is printed first: compare figures only from runs under
# similar load.
# Usage: bench/web_page_bench.sh [SECONDS of each measurement, default 10]
# Needs build/check (./test.sh) and build/web (scripts/build-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# The Linux show's frames, counted on the X server as they are presented.
# shellcheck disable=SC2016  # the inner script expands its own arguments
linux_fps=$(SDL_AUDIODRIVER=dummy timeout -s KILL $((seconds + 60)) xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  timeout -s KILL $(($2 + 40)) "$1" & show=$!
  for _ in $(seq 300); do xdotool search --name "^Veltrane$" > /dev/null 2>&1 && break; sleep 0.1; done
  "$3" "$2"
  kill "$show"
  wait "$show" 2> /dev/null || true
' _ build/check/veltrane "$seconds" build/check/tests/x_count_frames | awk '{ print $1 / '"$seconds"' }')

page() { scripts/browser/run.sh $((seconds + 120)) bench/web_page_bench.js "$1" "$seconds"; }
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$1" "$2"; }
real=$(page build/web/veltrane.html)
recording=$(page build/web/veltrane-show-test.html)

# The frame benchmark both ways: "all effects  N ms".
cmake --build build/web/build --target veltrane_frame_bench > /dev/null
native_effects=$(build/check/bench/veltrane_frame_bench | awk '/all effects/ { print $3 }')
web_effects=$(node --no-experimental-fetch build/web/build/veltrane_frame_bench.js | awk '/all effects/ { print $3 }')

awk -v lf="$linux_fps" -v pf="$(field "$real" fps)" -v ne="$native_effects" -v we="$web_effects" \
    -v turn="$(field "$real" turnMs)" -v rturn="$(field "$recording" turnMs)" \
    -v start="$(field "$real" startScreenMs)" -v first="$(field "$real" firstFrameMs)" 'BEGIN {
  printf "frames per second: page %.1f (headless Chromium, SwiftShader), Linux show %.1f (Xvfb, llvmpipe): %.2f of it\n", pf, lf, pf / lf
  printf "the show'\''s own code per frame: WebAssembly %.3f ms, native %.3f ms: %.2f times\n", we, ne, we / ne
  printf "main thread per frame in the page: %.2f ms with WebGL 2, %.2f ms on the recording device\n", turn, rturn
  printf "page asked for to start screen: %d ms; key to first frame: %d ms\n", start, first
}'
