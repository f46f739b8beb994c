#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show's own page in a browser, opened from disk
# (build/web/veltrane.html from scripts/build-web.sh): see
# tests/web/show_in_browser.js. Needs the browser and node (scripts/deps.sh web).
# Usage: tests/show_in_browser.sh PAGE OUT_DIR [chromium|firefox, default chromium]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VELTRANE_BROWSER=${3:-chromium} exec "$root/scripts/browser/run.sh" 300 "$root/tests/web/show_in_browser.js" "$1" "$2"
