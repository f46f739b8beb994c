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

# libxmp with MinGW-w64's compiler (scripts/static-deps.sh builds it).
libxmp_configure() { ./configure --host="$host" CC="$host-gcc-posix" "$@"; }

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
build_libxmp -O2
build_zlib
build_libpng

cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRANE_WERROR=ON -DVELTRANE_TESTS=ON > /dev/null
cmake --build "$out/build" --target veltrane veltrane-capture waveout_output_test child_process_test -j"$jobs"
cp "$out/build/veltrane.exe" "$out/build/veltrane-capture.exe" "$out/"
echo "$out/veltrane.exe"
echo "$out/veltrane-capture.exe"
