#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs a node script that drives a browser (scripts/browser/browsers.js), with
# a new, empty profile folder, and a hard limit on its time:
#   scripts/browser/run.sh SECONDS SCRIPT [ARGUMENTS]
# VELTRANE_BROWSER chooses the browser: chromium (the default), headless, or
# firefox, on an X server of its own (headless, Firefox has no WebGL 2 here).
# Firefox plays a page's sound only through a sound server: with
# VELTRANE_FIREFOX_SOUND=1 it gets one of its own, playing into nothing, for
# the benchmarks; the tests leave it out, since Firefox, starting its sound
# through it, at times stops answering for good (a page's sound never starts
# without one). The script is stopped after SECONDS (and a minute's grace);
# the browser is stopped by the script, or else here, by the process ID it
# wrote down, and the servers by theirs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=$1
shift
export VELTRANE_BROWSER=${VELTRANE_BROWSER:-chromium}
case $VELTRANE_BROWSER in
  chromium | firefox) ;;
  *) echo "run.sh: no browser named $VELTRANE_BROWSER: chromium or firefox" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-browser.XXXXXX")
# shellcheck source=tests/xvfb_session.sh
. "$root/tests/xvfb_session.sh"
pulse_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -s "$work/browser.pid" ]; then
    kill -KILL -- "-$(cat "$work/browser.pid")" 2> /dev/null || true
  fi
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2> /dev/null || true
    wait "$pulse_pid" 2> /dev/null || true
  fi
  end_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/profile"
export VELTRANE_BROWSER_PROFILE=$work/profile VELTRANE_BROWSER_PID_FILE=$work/browser.pid
# Node's WebSocket client (Debian's node-ws), for Firefox's remote agent.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# PulseAudio with a null sink, answering on a socket in the work folder only
# (it warns when run as root, and runs).
start_sound_server() {
  mkdir "$work/pulse"
  HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    -L module-null-sink -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    > "$work/pulse.log" 2>&1 &
  pulse_pid=$!
  if ! wait_until 60 test -S "$work/pulse/native"; then
    echo "run.sh: the sound server did not start:" >&2
    cat "$work/pulse.log" >&2
    exit 1
  fi
  export PULSE_SERVER=unix:$work/pulse/native
}

if [ "$VELTRANE_BROWSER" = firefox ]; then
  start_xvfb "$work" 1920x1080
  export DISPLAY=$display
  [ "${VELTRANE_FIREFOX_SOUND:-}" != 1 ] || start_sound_server
fi

status=0
timeout --kill-after=10 $((seconds + 60)) node "$@" || status=$?
exit "$status"
