#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The music must be the same samples in the browser: libxmp's pow and log
# (src/backends/xmp/portable_math.cpp) must give the same doubles in
# WebAssembly as on this machine. Builds a digest of their results both ways
# and compares. Needs emscripten (scripts/deps.sh web).
# Usage: tests/portable_math_on_web.sh WORK_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
mkdir -p "$work"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
sources=("$root/tests/tools/portable_math_digest.cpp" "$root/src/backends/xmp/portable_math.cpp")

g++ -std=c++20 -O2 -I"$root/src" "${sources[@]}" -o "$work/digest-native"
em++ -std=c++20 -O2 -I"$root/src" "${sources[@]}" -sENVIRONMENT=node -o "$work/digest-web.js"
timeout 120 "$work/digest-native" > "$work/native.txt"
timeout 300 node --no-experimental-fetch "$work/digest-web.js" > "$work/web.txt"
if ! diff "$work/native.txt" "$work/web.txt"; then
  echo "FAIL: portable_pow and portable_log differ in WebAssembly (< this machine, > WebAssembly)"
  exit 1
fi
cat "$work/web.txt"
echo "portable_pow and portable_log: the same results in WebAssembly"
