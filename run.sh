#!/usr/bin/env bash
# Builds the show in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF > /dev/null
cmake --build build/release --target veltrane -j"$(nproc)"
exec build/release/veltrane
