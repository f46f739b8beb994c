#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# veltrane-capture in the browser: runs the capture page
# (build/web/veltrane-capture.html, from scripts/build-web.sh) in headless
# Chromium, or in Firefox, and writes the same files as veltrane-capture,
# with the same names and frame numbers:
#
#   scripts/browser-capture.sh [--browser chromium|firefox] [--fps N] [--size WxH]
#                              [--seconds S] [--escape-at S] [--png DIR] [--from F]
#                              [--to F] [--wav FILE] [--quiet]
#
# The options mean what they mean to veltrane-capture (--video is not
# available here). A frame or a WAV that the options ask for and that does
# not arrive is an error. The browser gets a new profile folder of its own:
# Chromium is driven through a pipe, and nothing listens on the network;
# Firefox through its remote agent on the loopback interface, on an X server
# of its own (scripts/browser/run.sh). Environment: VELTRANE_CAPTURE_PAGE
# another page (a path or a file: URL), VELTRANE_BROWSER_TIMEOUT the seconds
# the whole capture may take (default 1800), VELTRANE_CHROMIUM and
# VELTRANE_FIREFOX the programs to run (default chromium and firefox-esr).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for argument in "$@"; do
  if [ "$argument" = "-h" ] || [ "$argument" = "--help" ]; then
    sed -n '3,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
  fi
done

options=()
while [ $# -gt 0 ]; do
  if [ "$1" = --browser ]; then
    [ $# -ge 2 ] || { echo "browser-capture: --browser needs chromium or firefox" >&2; exit 2; }
    export VELTRANE_BROWSER=$2
    shift 2
  else
    options+=("$1")
    shift
  fi
done

page=${VELTRANE_CAPTURE_PAGE:-$root/build/web/veltrane-capture.html}
allowed=${VELTRANE_BROWSER_TIMEOUT:-1800}
if [[ "$page" != file:* ]] && [ ! -f "$page" ]; then
  echo "browser-capture: there is no $page (scripts/build-web.sh makes it)" >&2
  exit 1
fi

exec "$root/scripts/browser/run.sh" "$allowed" "$root/scripts/browser/capture.js" "$page" "$allowed" ${options[@]+"${options[@]}"}
