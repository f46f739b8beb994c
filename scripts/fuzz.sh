#!/usr/bin/env bash
# Builds one fuzz target with clang and libFuzzer and runs it for SECONDS
# (default 300).
#   scripts/fuzz.sh TARGET [SECONDS]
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
# build/fuzz/TARGET/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 jpeg|module [SECONDS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
target=$1
seconds=${2:-300}
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
case "$target" in
  jpeg) executable=veltrane_jpeg_fuzz; seeds=(src/assets/*.jpg) ;;
  module) executable=veltrane_module_fuzz; seeds=(src/assets/module.xm) ;;
  *) usage ;;
esac

scripts/deps.sh test
fuzz_packages=(clang libclang-rt-14-dev make)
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

fuzz=$PWD/build/fuzz
deps=$fuzz/deps
export CC=clang CXX=clang++
library_flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"

# libjpeg-turbo without its SIMD code: that is assembly, which neither the
# sanitizers nor the coverage can see into.
build_libjpeg_turbo() {
  local source build=$fuzz/deps-build/libjpeg-turbo
  source=$(scripts/debian-source.sh libjpeg-turbo "$fuzz/src")
  rm -rf "$build"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$library_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib > /dev/null
  cmake --build "$build" --target jpeg-static -j2 > /dev/null
  mkdir -p "$deps/include" "$deps/lib"
  cp "$build/libjpeg.a" "$deps/lib/"
  cp "$build/jconfig.h" "$source/jpeglib.h" "$source/jmorecfg.h" "$source/jerror.h" "$deps/include/"
}

# libxmp builds in its own folder, so a copy of the source is configured.
build_libxmp() {
  local source build=$fuzz/deps-build/libxmp
  source=$(scripts/debian-source.sh libxmp "$fuzz/src")
  rm -rf "$build"
  mkdir -p "$fuzz/deps-build"
  cp -r "$source" "$build"
  (cd "$build" && ./configure --quiet CFLAGS="$library_flags" LDFLAGS="-fsanitize=address,undefined" --disable-shared --enable-static --prefix="$deps" \
    && make -j2 > /dev/null && make install > /dev/null)
}

# Two runs may start at once: the builds take turns, the runs do not wait.
mkdir -p "$fuzz"
exec 9> "$fuzz/build.lock"
flock 9
stamp=$deps/flags
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$library_flags" ]; then
  rm -rf "$deps"
  build_libjpeg_turbo
  build_libxmp
  echo "$library_flags" > "$stamp"
fi
cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_FUZZ=ON -DVELTRANE_FUZZ_DEPS="$deps" \
  -DVELTRANE_TESTS=OFF > /dev/null
cmake --build "$fuzz" --target "$executable" -j2
flock -u 9
exec 9>&-

work=$fuzz/$target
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
