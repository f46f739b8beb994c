#!/usr/bin/env bash
# The show's page in headless Chromium, on the recording device
# (build/web/veltrane-show-test.html from scripts/build-web.sh): see
# tests/web/show_page.js. Needs chromium and node (scripts/deps.sh web).
# Usage: tests/show_page.sh PAGE OUT_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/browser/run.sh" 300 "$root/tests/web/show_page.js" "$1" "$2"
