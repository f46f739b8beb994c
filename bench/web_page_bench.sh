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
#     show plays, in ROUNDS rounds: how late a change of its volume is heard,
#     and underruns (bench/web_page_bench.js says how each is counted).
#     Firefox plays into a sound server of its own (scripts/browser/run.sh);
#     a measurement that fails (Firefox hangs now and then: see
#     bench/web_page_bench.js) says so, and the means leave it out.
# The machine's load is printed first and last: compare figures only from
# runs under similar load. --busy N adds a load that can be made again: N
# loops that never rest, on the processors this script may run on (pin it:
# taskset -c A,B bench/web_page_bench.sh ...), for as long as it runs; and
# --page-busy MS keeps the page's main thread busy MS milliseconds before
# each turn of the show while the music is measured.
# Usage: bench/web_page_bench.sh [--sound] [--rounds ROUNDS, default 3] [--busy N] [--page-busy MS]
#                                [SECONDS of each measurement, default 10] [chromium|firefox|both, default both]
# --sound measures the music alone. Needs build/check (./test.sh) and
# build/web (scripts/build-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: $0 [--sound] [--rounds ROUNDS] [--busy N] [--page-busy MS] [SECONDS] [chromium|firefox|both]" >&2; exit 2; }
sound_only=0 rounds=3 busy=0 page_busy=0
while [ $# -gt 0 ]; do
  case $1 in
    --sound) sound_only=1; shift ;;
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
    --busy) [ $# -ge 2 ] || usage; busy=$2; shift 2 ;;
    --page-busy) [ $# -ge 2 ] || usage; page_busy=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[[ $rounds =~ ^[1-9][0-9]*$ && $busy =~ ^[0-9]+$ && $page_busy =~ ^[0-9]+$ ]] || usage
seconds=${1:-10}
case ${2:-both} in
  both) browsers=(chromium firefox) ;;
  chromium | firefox) browsers=("$2") ;;
  *) usage ;;
esac
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

busy_pids=()
stop_busy() {
  [ ${#busy_pids[@]} -eq 0 ] || kill "${busy_pids[@]}" 2> /dev/null || true
}
trap stop_busy EXIT
cpus=$(taskset -cp $$ | sed 's/.*: //')
for _ in $(seq "$busy"); do
  timeout -s KILL 7200 sh -c 'while :; do :; done' &
  busy_pids+=($!)
done

load() {
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $busy busy loops on processors $cpus;" \
       "the page's main thread busy $page_busy ms a turn; $(date -u '+%Y-%m-%d %H:%M UTC')"
}
load

measure() {  # BROWSER PAGE WHAT [FEED]
  VELTRANE_BROWSER=$1 scripts/browser/run.sh $((seconds + 120)) bench/web_page_bench.js "$2" "$seconds" "${@:3}"
}
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$1" "$2"; }

if [ "$sound_only" = 0 ]; then
  # The Linux show's frames, counted on the X server as they are presented.
  # shellcheck disable=SC2016  # the inner script expands its own arguments
  linux_fps=$(SDL_AUDIODRIVER=dummy timeout -s KILL $((seconds + 60)) xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    timeout -s KILL $(($2 + 40)) "$1" & show=$!
    for _ in $(seq 300); do xdotool search --name "^Veltrane$" > /dev/null 2>&1 && break; sleep 0.1; done
    "$3" "$2"
    kill "$show"
    wait "$show" 2> /dev/null || true
  ' _ build/check/veltrane "$seconds" build/check/tests/x_count_frames | awk '{ print $1 / '"$seconds"' }')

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
fi

# One line a measurement, then each browser's and feed's mean over the rounds.
feeds=(script-processor messages ring)
results=$(mktemp)
trap 'stop_busy; rm -f "$results"' EXIT
columns='%-5s %-9s %-17s %11s %10s %8s %9s %10s %9s %10s %6s %8s\n'
# shellcheck disable=SC2059  # the format is the columns'
printf "$columns" round browser feed "latency ms" "to output" "p95 ms" "worst ms" underruns "queue ms" "output ms" fps load
for round in $(seq "$rounds"); do
  for browser in "${browsers[@]}"; do
    for feed in "${feeds[@]}"; do
      if ! sound=$(VELTRANE_FIREFOX_SOUND=1 measure "$browser" build/web/veltrane.html sound "$feed" "$page_busy"); then
        printf '%-5s %-9s %-17s %11s\n' "$round" "$browser" "$feed" failed
        continue
      fi
      row=$(node -e '
        const [round, browser, sound, seconds, load] = process.argv.slice(1);
        const s = JSON.parse(sound);
        console.log([round, browser, s.feed, s.latencyMs.toFixed(1), s.toOutputMs.toFixed(1), s.p95Ms.toFixed(1),
                     s.worstMs.toFixed(1), s.underruns, s.queueMs.toFixed(1), s.outputLatencyMs.toFixed(1),
                     (s.turns / seconds).toFixed(1), load].join(" "));
      ' "$round" "$browser" "$sound" "$seconds" "$(cut -d' ' -f1 /proc/loadavg)")
      echo "$row" >> "$results"
      # shellcheck disable=SC2059,SC2086  # the format is the columns', the row's fields are its arguments
      printf "$columns" $row
    done
  done
done
echo
echo "mean of the rounds that did not fail, $seconds s each, underruns out of $((seconds * 44100 / 128)) quanta:"
echo "| browser | feed | latency | of it to the output | 95th percentile | at worst | underruns | queue | output latency | frames/s | load | rounds |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
for browser in "${browsers[@]}"; do
  for feed in "${feeds[@]}"; do
    awk -v browser="$browser" -v feed="$feed" '$2 == browser && $3 == feed { n++; for (i = 4; i <= 12; ++i) sum[i] += $i }
      END { if (n) printf "| %s | %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f | %.0f ms | %.0f ms | %.0f | %.0f | %d |\n",
              browser, feed, sum[4] / n, sum[5] / n, sum[6] / n, sum[7] / n, sum[8] / n, sum[9] / n, sum[10] / n,
              sum[11] / n, sum[12] / n, n }' "$results"
  done
done
load
