#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP end the show within two seconds, as closing its
# window does (status 0), also while the box that says there is no sound
# output is open.
set -uo pipefail
show="$1"
# Sanitizer builds pass a longer limit: their leak check at exit takes seconds.
limit_ms="${2:-2000}"

# Starts the show with the given audio driver, waits for the named window,
# sends the signal and prints how the show ended and how many milliseconds
# after the signal.
signal_show() {
  local signal="$1" audio="$2" window="$3"
  SDL_AUDIODRIVER="$audio" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    timeout -s KILL 40 "$1" 2>/dev/null & guard=$!
    for _ in $(seq 100); do xdotool search --name "^$3\$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 1
    pid=$(pgrep -P $guard)
    [ -n "$pid" ] || { wait $guard; echo "ended early: $?"; exit; }
    start=$(date +%s%N)
    kill -"$2" $pid
    wait $guard; status=$?
    end=$(date +%s%N)
    echo "status=$status ms=$(( (end - start) / 1000000 ))"
  ' _ "$show" "$signal" "$window"
}

failures=0
# "nowhere" names no audio driver, so the music cannot start and the box shows.
for run in "INT dummy Veltrane" "TERM dummy Veltrane" "HUP dummy Veltrane" \
           "INT nowhere Dunmarrow" "TERM nowhere Dunmarrow"; do
  read -r signal audio window <<< "$run"
  result=$(signal_show "$signal" "$audio" "$window")
  echo "SIG$signal with the $window window open: $result"
  if [[ "$result" =~ status=0\ ms=([0-9]+) ]] && (( BASH_REMATCH[1] <= limit_ms )); then continue; fi
  echo "FAIL: SIG$signal did not end the show as a close does within $limit_ms ms"
  failures=$((failures + 1))
done
(( failures == 0 )) || exit 1
echo "show_stops_on_signals: ok"
