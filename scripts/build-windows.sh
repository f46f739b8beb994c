#!/usr/bin/env bash
# Cross-builds the show and its capture tool for 64-bit Windows:
# build/windows/veltrane.exe and build/windows/veltrane-capture.exe, each one
# executable that needs nothing beyond the DLLs every Windows has.
#
# On a fresh Debian machine it installs MinGW-w64 (posix threads) and nasm,
# unpacks Debian's source packages of libjpeg-turbo, libxmp, zlib and libpng
# and builds them static into build/windows/deps/. That folder is kept: a
# later run only rebuilds the programs (and the Windows tests, which
# tests/show_under_wine.sh runs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
deps=$out/deps
sources=$out/sources
toolchain=$root/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=$(nproc)

scripts/install-packages.sh g++-mingw-w64-x86-64-posix nasm cmake make pkg-config dpkg-dev

deps_target=$host
deps_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WINDOWS_DEPS="$deps")
# shellcheck source=scripts/static-deps.sh
source scripts/static-deps.sh

# Only the static libjpeg (62 API), with its SIMD code; no tools, no TurboJPEG.
build_libjpeg() {
  [ -f "$deps/lib/pkgconfig/libjpeg.pc" ] && return
  echo "Building libjpeg-turbo for Windows"
  local source build=$out/libjpeg-build
  source=$(scripts/debian-source.sh libjpeg-turbo "$sources")
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON > /dev/null
  cmake --build "$build" --target jpeg-static -j"$jobs" > /dev/null
  install_libjpeg "$source" "$build"
}

# Only the static library, without the depackers and ProWizard: the show plays
# one XM module of its own. Its pow and log are our own (see
# add_portable_math). A libxmp built earlier with other flags is built again.
build_libxmp() {
  local flags="-O2 -Dpow=portable_pow -Dlog=portable_log"
  libxmp_built_with "$flags" && return
  echo "Building libxmp for Windows"
  local source
  source=$(scripts/debian-source.sh libxmp "$sources")
  (
    cd "$source"
    [ ! -f Makefile ] || make clean > /dev/null
    ./configure --host="$host" CC="$host-gcc-posix" CFLAGS="$flags" \
      --enable-static --disable-shared --disable-depackers --disable-prowizard > /dev/null
    make -j"$jobs" lib/libxmp.a > /dev/null
  )
  install_libxmp "$source" "$flags"
  rm -f "$out/portable_math.o"  # so that add_portable_math puts it into this archive
}

# libxmp's pow and log, which give the same results as on Linux
# (src/backends/xmp/portable_math.h): compiled on every run, and put into
# libxmp when they changed, so that libxmp never keeps an older version.
add_portable_math() {
  local object=$out/portable_math.o
  "$host-g++-posix" -std=c++20 -O2 -I"$root/src" -c "$root/src/backends/xmp/portable_math.cpp" -o "$object.new"
  if cmp -s "$object.new" "$object"; then
    rm "$object.new"
    return
  fi
  mv "$object.new" "$object"
  "$host-ar" rs "$deps/lib/libxmp.a" "$object" 2> /dev/null
}

# zlib for libpng: only its static library.
build_zlib() {
  [ -f "$deps/lib/pkgconfig/zlib.pc" ] && return
  echo "Building zlib for Windows"
  local source build=$out/zlib-build
  source=$(scripts/debian-source.sh zlib "$sources")
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -Wno-deprecated > /dev/null
  cmake --build "$build" --target zlibstatic -j"$jobs" > /dev/null
  install_zlib "$source" "$build/libzlibstatic.a" "$build"
}

build_libjpeg
build_libxmp
add_portable_math
build_zlib
build_libpng

cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRANE_WERROR=ON -DVELTRANE_TESTS=ON > /dev/null
cmake --build "$out/build" --target veltrane veltrane-capture waveout_output_test child_process_test -j"$jobs"
cp "$out/build/veltrane.exe" "$out/build/veltrane-capture.exe" "$out/"
echo "$out/veltrane.exe"
echo "$out/veltrane-capture.exe"
