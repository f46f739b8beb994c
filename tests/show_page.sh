#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The show's page in a browser, on the recording device
# (build/web/veltrane-show-test.html from scripts/build-web.sh): see
# tests/web/show_page.js. Needs the browser and node (scripts/deps.sh web).
# Usage: tests/show_page.sh PAGE OUT_DIR [chromium|firefox, default chromium]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VELTRANE_BROWSER=${3:-chromium} exec "$root/scripts/browser/run.sh" 300 "$root/tests/web/show_page.js" "$1" "$2"
