#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs the CTest suites as ./test.sh runs them (the build's, then the
# sanitizer build's) ROUNDS times (default 3) on a machine kept busy: a busy
# loop on every core, a memory load and a disk load (stress-ng), and beside
# them the tests that run the show under Xvfb, run again and again on X
# servers of their own. Ends with each round's time and load average, and
# every test that failed, in which rounds. A test that fails only here fails
# on a loaded machine: it is a failing test. Not part of ./test.sh: it keeps
# the machine busy for long (./test.sh runs it with 0 rounds: no builds, no
# suites, the load started and stopped, and the summary).
#   scripts/stress-tests.sh [ROUNDS]
# Logs: build/stress/ (each round's ctest output, the tests run beside them).
set -euo pipefail
this_script="$(realpath "$0")"
cd "$(dirname "$0")/.."

# The tests under Xvfb, again and again until the process given ends; one
# line a run in the log. Started in a session of its own, so that one kill of
# its process group ends it with all it started.
if [ "${1:-}" = --x-tests-beside ]; then
  parent=$2 log=$3
  x_tests=(
    "tests/show_under_xvfb.sh build/check/veltrane build/check/tests/x_close_window build/check/tests/x_count_frames"
    "tests/show_on_any_screen.sh build/check/veltrane"
    "tests/show_stops_on_signals.sh build/check/veltrane build/check/tests/x_count_frames"
  )
  while kill -0 "$parent" 2> /dev/null; do
    for test in "${x_tests[@]}"; do
      name=$(basename "${test%% *}" .sh)
      # shellcheck disable=SC2086  # the test's command line
      if output=$(timeout -s KILL 600 $test 2>&1); then
        echo "$(date +%T) $name: ok" >> "$log"
      else
        printf '%s %s: FAILED\n    %s\n' "$(date +%T)" "$name" "${output//$'\n'/$'\n'    }" >> "$log"
      fi
    done
  done
  exit 0
fi

[ $# -le 1 ] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }
rounds=${1:-3}
[[ "$rounds" =~ ^(0|[1-9][0-9]*)$ ]] || { echo "usage: $0 [ROUNDS]" >&2; exit 2; }

scripts/deps.sh test
scripts/install-packages.sh stress-ng
# shellcheck source=scripts/test-suites.sh
. scripts/test-suites.sh
stress=build/stress
rm -rf "$stress"
mkdir -p "$stress/disk"
# With no rounds no suite runs: the builds are left as they are.
if [ "$rounds" -gt 0 ]; then
  echo "Building both builds (log: $stress/build.log)"
  { build_check && build_sanitize; } > "$stress/build.log" 2>&1 || { tail -n 30 "$stress/build.log"; exit 1; }
fi

load_pid="" beside_pid=""
stop_load() {
  [ -z "$load_pid" ] || kill "$load_pid" 2> /dev/null || true
  # Its process group is there only once it has made its session: one
  # stopped before that (at once, with no rounds) is ended alone, or it would
  # run on while this waits for it.
  [ -z "$beside_pid" ] || kill -- -"$beside_pid" 2> /dev/null || kill "$beside_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$stress/disk"
}
trap stop_load EXIT

# Its own time limit only matters if this script is killed outright.
stress-ng --cpu "$jobs" --vm 1 --vm-bytes 1G --hdd 1 --hdd-bytes 256M --temp-path "$stress/disk" \
  --timeout $((rounds > 0 ? rounds * 3 : 1))h > "$stress/stress-ng.log" 2>&1 &
load_pid=$!
# The rounds start once stress-ng says its workers run; one that ends first
# (its options refused, say) loads nothing.
for _ in $(seq 300); do
  grep -q "dispatching hogs" "$stress/stress-ng.log" && break
  kill -0 "$load_pid" 2> /dev/null || { cat "$stress/stress-ng.log"; echo "stress-ng ended before its load began"; exit 1; }
  sleep 0.1
done
setsid "$this_script" --x-tests-beside $$ "$PWD/$stress/beside.log" < /dev/null > /dev/null 2>&1 &
beside_pid=$!
echo "Load: stress-ng (PID $load_pid: $jobs busy loops, 1 GiB of memory churned, 256 MiB of disk), and the tests"
echo "under Xvfb run again and again beside the rounds (PID $beside_pid; $stress/beside.log)"

declare -A failed_in=()  # test name -> the rounds it failed in
summary=()
# Runs one suite of a round; notes the tests that failed.
run_suite() {
  local round=$1 suite=$2 build=$3
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  "ctest_$suite" > "$stress/round-$round-$suite.log" 2>&1 || true
  [ -f "$build/Testing/Temporary/LastTestsFailed.log" ] || return 0
  local line
  while IFS= read -r line; do
    failed_in["$suite: ${line#*:}"]+=" $round"
  done < "$build/Testing/Temporary/LastTestsFailed.log"
}

for round in $(seq "$rounds"); do
  start=$SECONDS
  run_suite "$round" check build/check
  run_suite "$round" sanitize build/sanitize
  read -r load1 load5 load15 _ < /proc/loadavg
  line="round $round: $((SECONDS - start)) s, load average at its end $load1 (1 min) $load5 (5 min) $load15 (15 min)"
  echo "$line"
  summary+=("$line")
done
stop_load
trap - EXIT

echo
echo "== Rounds"
printf '%s\n' "${summary[@]}"
beside_runs=$(grep -c ': ok$\|: FAILED$' "$stress/beside.log" 2> /dev/null || true)
beside_failed=$(grep -c ': FAILED$' "$stress/beside.log" 2> /dev/null || true)
echo "tests under Xvfb beside the rounds: ${beside_runs:-0} runs, ${beside_failed:-0} failed ($stress/beside.log)"
echo "== Tests that failed"
if [ ${#failed_in[@]} -eq 0 ] && [ "${beside_failed:-0}" -eq 0 ]; then
  echo "none"
  exit 0
fi
for test in "${!failed_in[@]}"; do echo "$test: failed in round(s)${failed_in[$test]} (logs: $stress/round-N-*.log)"; done
grep ': FAILED$' "$stress/beside.log" 2> /dev/null | sed 's/^/beside the rounds: /' || true
exit 1
