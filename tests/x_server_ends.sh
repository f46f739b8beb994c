#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# end_xvfb ends an X server that lets its first SIGTERM go by, as Xvfb does
# when the signal comes just before it waits for clients (it then sleeps until
# a client or a timer wakes it, minutes later).
set -uo pipefail
# shellcheck source=tests/xvfb_session.sh
. "$(dirname "$0")/xvfb_session.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# The stand-in notes its first SIGTERM and goes on; the next one ends it.
bash -c 'trap "touch $0/missed; trap - TERM" TERM; touch "$0/ready"; while :; do sleep 0.1; done' "$work" &
xvfb_pid=$!
server=$xvfb_pid
wait_until 30 test -e "$work/ready" || fail "the stand-in server did not start"

# Should end_xvfb wait on for good, this ends the server after 30 s and says so.
(wait_until 30 process_gone "$server" || { touch "$work/still_waiting"; kill -KILL "$server"; }) &
watchdog=$!
end_xvfb
kill "$watchdog" 2> /dev/null
wait "$watchdog"
[ -e "$work/still_waiting" ] && fail "end_xvfb waited 30 s on a server that let its first SIGTERM go by"
[ -e "$work/missed" ] || fail "the stand-in server never saw the SIGTERM it was to let go by"
echo "x_server_ends: ok"
