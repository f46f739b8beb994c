#!/usr/bin/env bash
# Runs a node script that drives headless Chromium (scripts/browser/chromium.js)
# with a new, empty profile folder, and a hard limit on its time:
#   scripts/browser/run.sh SECONDS SCRIPT [ARGUMENTS]
# The script is stopped after SECONDS (and a minute's grace); Chromium is
# stopped by the script, or else here, by the process ID it wrote down.
set -euo pipefail
seconds=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-browser.XXXXXX")
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -s "$work/chromium.pid" ]; then
    kill -KILL -- "-$(cat "$work/chromium.pid")" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/profile"
export VELTRANE_CHROMIUM_PROFILE=$work/profile VELTRANE_CHROMIUM_PID_FILE=$work/chromium.pid

status=0
timeout --kill-after=10 $((seconds + 60)) node "$@" || status=$?
exit "$status"
