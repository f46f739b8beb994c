#!/usr/bin/env bash
# Builds the show (and veltrane-capture) in Release and starts the show.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF > /dev/null
cmake --build build/release --target veltrane veltrane-capture -j"$(nproc)"
exec build/release/veltrane
