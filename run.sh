#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs what the show needs, builds it (and veltrane-capture) in Release and
# starts it with the options given (./run.sh --window, say). The show runs
# until Escape (ten seconds of closing sequence), Ctrl-C, a window close or
# switching away.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh show
scripts/build-linux-deps.sh
cmake --preset release > /dev/null
# The show, veltrane-capture and the manual pages, so that `cmake --install
# build/release` has all it installs.
cmake --build --preset release -j"$(nproc)"
exec build/release/veltrane "$@"
