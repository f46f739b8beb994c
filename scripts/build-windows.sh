#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Cross-builds the show and its capture tool for 64-bit Windows:
# build/windows/veltrane.exe and build/windows/veltrane-capture.exe, each one
# executable that needs nothing beyond the DLLs every Windows has.
#
# On a fresh Debian machine it installs MinGW-w64 (posix threads) and nasm,
# unpacks Debian's source packages of libjpeg-turbo, libxmp, libdeflate, x264
# and FFmpeg and builds them static into build/windows/deps/ (FFmpeg only with
# what the capture's videos use: about ten minutes on two cores). That folder
# is kept: a later run only rebuilds the programs (and the Windows tests,
# which tests/show_under_wine.sh runs).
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

# libxmp with MinGW-w64's compiler (scripts/static-deps.sh builds it).
libxmp_configure() { ./configure --host="$host" CC="$host-gcc-posix" "$@"; }

# x264, for the capture's H.264 videos: only its static library, 8-bit 4:2:0,
# with its own threads on Windows' and its assembly.
build_x264() {
  [ -f "$deps/lib/pkgconfig/x264.pc" ] && [ -f "$deps/lib/libx264.a" ] && return
  echo "Building x264 for Windows"
  local source
  source=$(scripts/debian-source.sh x264 "$sources")
  (
    cd "$source"
    [ ! -f config.mak ] || make distclean > /dev/null
    CC="$host-gcc-posix" ./configure --host="$host" --cross-prefix="$host-" --prefix="$deps" --enable-static \
      --disable-cli --disable-opencl --disable-avs --disable-swscale --disable-lavf --disable-ffms --disable-gpac \
      --disable-lsmash --bit-depth=8 --chroma-format=420 > /dev/null
    make -j"$jobs" > /dev/null
    rm -f "$deps/lib/pkgconfig/x264.pc"
    make install-lib-static install-lib-dev > /dev/null
  )
}

# FFmpeg's libraries for the capture's videos, with nothing but what it uses:
# the H.264 encoder through x264, the AAC encoder, the MP4, MOV (and M4V) and
# Matroska containers; no programs, no protocols (the capture hands FFmpeg its
# own file), nothing found on the machine by itself (which keeps the imports
# to system DLLs). The configure line is kept beside the libraries; a build
# made with another is made again.
# shellcheck disable=SC2054  # the commas separate configure's own lists
ffmpeg_configure=(
  --prefix="$deps" --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix="$host-"
  --cc="$host-gcc-posix" --cxx="$host-g++-posix" --pkg-config=pkg-config --pkg-config-flags=--static
  --extra-cflags="-I$deps/include" --extra-ldflags="-L$deps/lib"
  --enable-static --disable-shared --disable-debug --disable-doc --disable-programs
  --disable-autodetect --enable-w32threads --disable-network
  --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  --disable-everything --enable-gpl --enable-libx264
  --enable-encoder=libx264,aac --enable-muxer=mp4,mov,ipod,matroska
)
build_ffmpeg() {
  local line="${ffmpeg_configure[*]}"
  [ -f "$deps/lib/pkgconfig/libavformat.pc" ] && [ "$(cat "$deps/ffmpeg.configure" 2> /dev/null)" = "$line" ] && return
  echo "Building FFmpeg's libraries for Windows"
  local source build=$out/ffmpeg-build
  source=$(scripts/debian-source.sh ffmpeg "$sources")
  rm -rf "$build" "$deps/lib/pkgconfig/libavformat.pc"
  mkdir -p "$build"
  (
    cd "$build"
    PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" "$source/configure" "${ffmpeg_configure[@]}" > configure.log ||
      { tail -20 configure.log >&2; exit 1; }
    make -j"$jobs" > /dev/null
    make install > /dev/null
  )
  echo "$line" > "$deps/ffmpeg.configure"
}

# libjpeg with its SIMD code.
build_libjpeg -DCMAKE_BUILD_TYPE=Release -DREQUIRE_SIMD=ON
build_libxmp -O2
build_libdeflate "$host-gcc-posix" "$host-ar" libdeflatestatic.lib
build_x264
build_ffmpeg

# The windows preset builds in $out/build on the libraries in $deps.
cmake --preset windows > /dev/null
cmake --build --preset windows -j"$jobs"
cp "$out/build/veltrane.exe" "$out/build/veltrane-capture.exe" "$out/"
echo "$out/veltrane.exe"
echo "$out/veltrane-capture.exe"
