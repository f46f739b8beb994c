#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds one fuzz target with clang and libFuzzer and runs it for SECONDS
# (default 300).
#   scripts/fuzz.sh [--work DIR] TARGET [SECONDS]
#     jpeg     bytes into the JPEG decoder, starting from the embedded pictures
#     module   bytes through the music's file callbacks into the module player
#              (which takes only XM), then a second of mixing, starting from
#              the embedded module
#
# libjpeg-turbo and libxmp are built from their Debian source packages with
# the same instrumentation as our code, so the fuzzer sees and checks inside
# them too; they are kept in build/fuzz/deps between runs. Undefined behaviour
# inside the libraries is logged and the run goes on; in our code it stops the
# run. Each target keeps its corpus and its findings (crash-*, timeout-*,
# oom-*, leak-*) in build/fuzz/TARGET/, and the run's log in
# build/fuzz/TARGET/fuzz.log; --work puts them in DIR instead (a new DIR: a
# run from the seeds alone).
set -euo pipefail

usage() { echo "usage: $0 [--work DIR] jpeg|module [SECONDS]" >&2; exit 2; }
work=""
if [ "${1:-}" = --work ]; then
  [ $# -ge 2 ] || usage
  work=$(mkdir -p "$2" && cd "$2" && pwd)
  shift 2
fi
cd "$(dirname "$0")/.."
(( $# >= 1 && $# <= 2 )) || usage
target=$1
seconds=${2:-300}
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
case "$target" in
  jpeg) executable=veltrane_jpeg_fuzz; seeds=(src/assets/*.jpg) ;;
  module) executable=veltrane_module_fuzz; seeds=(src/assets/module.xm) ;;
  *) usage ;;
esac

scripts/deps.sh test
scripts/install-packages.sh clang libclang-rt-14-dev make

fuzz=$PWD/build/fuzz
deps=$fuzz/deps
export CC=clang CXX=clang++
library_flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"

# How the libraries go into $deps, with the .pc files through which the fuzz
# build's pkg-config finds them.
deps_target="libFuzzer with AddressSanitizer and UBSan"
deps_cmake=(-DCMAKE_C_FLAGS="$library_flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
out=$fuzz/deps-build
sources=$fuzz/src
jobs=2
# shellcheck source=scripts/static-deps.sh
source scripts/static-deps.sh

# libxmp's configure links test programs with the instrumented flags
# (scripts/static-deps.sh builds it).
libxmp_configure() { ./configure --quiet LDFLAGS="-fsanitize=address,undefined" "$@"; }

# Two runs may start at once: the builds take turns, the runs do not wait.
mkdir -p "$fuzz"
exec 9> "$fuzz/build.lock"
flock 9
# libjpeg-turbo is built again when the flags change, libxmp when anything of
# its build does (scripts/static-deps.sh).
stamp=$deps/flags
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$library_flags" ]; then
  rm -rf "$deps"
  # Without its SIMD code: that is assembly, which neither the sanitizers nor
  # the coverage can see into. Only our flags, no build type's.
  build_libjpeg -DCMAKE_BUILD_TYPE=None -DWITH_SIMD=OFF
  echo "$library_flags" > "$stamp"
  # pkg-config's answers are kept in the cache: ask again for the new ones.
  rm -f "$fuzz/CMakeCache.txt"
fi
build_libxmp "$library_flags"
# The fuzz preset builds in $fuzz with clang, on the libraries in $deps.
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --target "$executable" -j2
flock -u 9
exec 9>&-

[ -n "$work" ] || work=$fuzz/$target
mkdir -p "$work/corpus"
cp "${seeds[@]}" "$work/corpus/"
cd "$work"
# One worker process at a time, restarted after each finding so that the run
# goes on for its whole time and collects every finding (the libraries' hangs
# and crashes do not end it). The workers' own stderr is closed (the player
# says why each bad module did not load); libFuzzer's and the sanitizers'
# reports still come through. The timeout is wall time: on a busy machine a
# run at low priority can be held for tens of seconds on an input that takes
# one.
"$fuzz/fuzz/$executable" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 -close_fd_mask=2 \
  -artifact_prefix="$work/" corpus 2>&1 | tee fuzz.log
