#!/usr/bin/env bash
# The show's own page in headless Chromium, opened from disk
# (build/web/veltrane.html from scripts/build-web.sh): see
# tests/web/show_in_browser.js. Needs chromium and node (scripts/deps.sh web).
# Usage: tests/show_in_browser.sh PAGE OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/browser/run.sh" 300 "$root/tests/web/show_in_browser.js" "$1" "$2"
