#!/usr/bin/env bash
# veltrane-capture in the browser: runs the capture page
# (build/web/veltrane-capture.html, from scripts/build-web.sh) in headless
# Chromium and writes the same files as veltrane-capture, with the same
# names and frame numbers:
#
#   scripts/browser-capture.sh [--fps N] [--size WxH] [--seconds S] [--escape-at S]
#                              [--png DIR] [--from F] [--to F] [--wav FILE] [--quiet]
#
# The options mean what they mean to veltrane-capture (--video is not
# available here). A frame or a WAV that the options ask for and that does
# not arrive is an error. Chromium gets a new profile folder of its own and
# is driven through a pipe: nothing listens on the network. Environment:
# VELTRANE_CAPTURE_PAGE another page (a path or a file: URL),
# VELTRANE_BROWSER_TIMEOUT the seconds the whole capture may take (default
# 1800), VELTRANE_CHROMIUM the browser to run (default chromium).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for argument in "$@"; do
  if [ "$argument" = "-h" ] || [ "$argument" = "--help" ]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit 0
  fi
done

page=${VELTRANE_CAPTURE_PAGE:-$root/build/web/veltrane-capture.html}
allowed=${VELTRANE_BROWSER_TIMEOUT:-1800}
if [[ "$page" != file:* ]] && [ ! -f "$page" ]; then
  echo "browser-capture: there is no $page (scripts/build-web.sh makes it)" >&2
  exit 1
fi

exec "$root/scripts/browser/run.sh" "$allowed" "$root/scripts/browser/capture.js" "$page" "$allowed" "$@"
