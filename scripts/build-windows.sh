#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows: build/windows/veltrane.exe, one
# executable that needs nothing beyond the DLLs every Windows has.
#
# On a fresh Debian machine it installs MinGW-w64 (posix threads) and nasm,
# unpacks Debian's source packages of libjpeg-turbo and libxmp and builds them
# static into build/windows/deps/. That folder is kept: a later run only
# rebuilds the show (and the Windows tests, which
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

# Each library's .pc file is written last, so it marks a finished build.
write_pc() {
  local name=$1 version=$2 libs=$3 cflags=$4
  mkdir -p "$deps/lib/pkgconfig"
  cat > "$deps/lib/pkgconfig/$name.pc" <<EOF
prefix=$deps
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name, static, for $host
Version: $version
Libs: -L\${libdir} $libs
Cflags: -I\${includedir} $cflags
EOF
}

# Only the static libjpeg (62 API), with its SIMD code; no tools, no TurboJPEG.
build_libjpeg() {
  [ -f "$deps/lib/pkgconfig/libjpeg.pc" ] && return
  echo "Building libjpeg-turbo for Windows"
  local source build=$out/libjpeg-build
  source=$(scripts/debian-source.sh libjpeg-turbo "$sources")
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON > /dev/null
  cmake --build "$build" --target jpeg-static -j"$jobs" > /dev/null
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source"/{jpeglib.h,jmorecfg.h,jerror.h} "$build/jconfig.h" "$deps/include/"
  cp "$build/libjpeg.a" "$deps/lib/"
  write_pc libjpeg "$(sed -n 's/^set(VERSION \([0-9.]*\)).*/\1/p' "$source/CMakeLists.txt")" -ljpeg ""
}

# Only the static library, without the depackers and ProWizard: the show plays
# one XM module of its own. Code that includes xmp.h must see BUILDING_STATIC,
# or it expects the functions from a DLL.
build_libxmp() {
  [ -f "$deps/lib/pkgconfig/libxmp.pc" ] && return
  echo "Building libxmp for Windows"
  local source
  source=$(scripts/debian-source.sh libxmp "$sources")
  (
    cd "$source"
    ./configure --host="$host" CC="$host-gcc-posix" CFLAGS="-O2" --enable-static --disable-shared \
      --disable-depackers --disable-prowizard > /dev/null
    make -j"$jobs" lib/libxmp.a > /dev/null
  )
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source/include/xmp.h" "$deps/include/"
  cp "$source/lib/libxmp.a" "$deps/lib/"
  write_pc libxmp "$(sed -n 's/^Version: //p' "$source/libxmp.pc.in")" -lxmp -DBUILDING_STATIC
}

build_libjpeg
build_libxmp

cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DVELTRANE_WERROR=ON -DVELTRANE_TESTS=ON > /dev/null
cmake --build "$out/build" --target veltrane waveout_output_test child_process_test -j"$jobs"
cp "$out/build/veltrane.exe" "$out/veltrane.exe"
echo "$out/veltrane.exe"
