#!/usr/bin/env bash
# Builds the JPEG decoder's fuzz target with clang and libFuzzer and runs it
# for SECONDS (default 300), starting from the embedded JPEGs. Findings are
# written to build/fuzz/ as crash-*, timeout-* or oom-* files.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for package in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi

seconds="${1:-300}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_FUZZ=ON \
  -DVELTRANE_TESTS=OFF > /dev/null
cmake --build build/fuzz --target veltrane_decode_fuzz -j2

corpus=build/fuzz/corpus
mkdir -p "$corpus"
cp src/assets/*.jpg "$corpus"/
cd build/fuzz
./fuzz/veltrane_decode_fuzz -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 corpus
