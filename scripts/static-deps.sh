# SPDX-License-Identifier: Zlib
# shellcheck shell=bash disable=SC2154  # deps, deps_target, deps_cmake, out, sources and jobs come from the script that sources this
# Sourced by the builds of the libraries from Debian's sources (build-windows.sh,
# build-web.sh, build-linux-deps.sh, fuzz.sh): how a static library built
# from Debian's source goes into the deps folder $deps, with a
# pkg-config file that says it is built for $deps_target. Each library has
# one builder here, build_NAME, for every target. The array deps_cmake holds
# what CMake needs to build for that target (a toolchain file, flags); $sources
# is where Debian's sources are unpacked, $out where they are built.

# Each library's .pc file is written last, so it marks a finished build.
write_pc() {
  local name=$1 version=$2 libs=$3 cflags=$4
  mkdir -p "$deps/lib/pkgconfig"
  cat > "$deps/lib/pkgconfig/$name.pc" <<EOF
prefix=$deps
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name, static, for $deps_target
Version: $version
Libs: -L\${libdir} $libs
Cflags: -I\${includedir} $cflags
EOF
}

# libjpeg-turbo's static libjpeg (62 API), without its tools or TurboJPEG,
# configured with deps_cmake and the CMake options given (the build type,
# whether to use SIMD code), in a build folder made anew.
build_libjpeg() {
  [ -f "$deps/lib/pkgconfig/libjpeg.pc" ] && return
  echo "Building libjpeg-turbo for $deps_target"
  local source build=$out/libjpeg-build
  source=$(scripts/debian-source.sh libjpeg-turbo "$sources")
  rm -rf "$build"
  cmake -S "$source" -B "$build" "${deps_cmake[@]}" -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF "$@" > /dev/null
  cmake --build "$build" --target jpeg-static -j"$jobs" > /dev/null
  install_libjpeg "$source" "$build"
}

# libjpeg-turbo's static libjpeg, from its source and its CMake build folder.
install_libjpeg() {
  local source=$1 build=$2
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source"/{jpeglib.h,jmorecfg.h,jerror.h} "$build/jconfig.h" "$deps/include/"
  cp "$build/libjpeg.a" "$deps/lib/"
  write_pc libjpeg "$(sed -n 's/^set(VERSION \([0-9.]*\)).*/\1/p' "$source/CMakeLists.txt")" -ljpeg ""
}

# Every source of libxmp is compiled with this header put ahead of it, which
# renames pow and log to the show's own (src/backends/xmp/portable_math.h):
# src/backends/xmp/portable_math.cpp, linked in with the player, defines them.
# The music is then the same bytes on every host, and nothing else in the
# process gets other functions than its C library's.
libxmp_math_header=$PWD/src/backends/xmp/libxmp_math.h
libxmp_math_flags="-iquote $PWD/src -include $libxmp_math_header"

# How libxmp's configure and make run for $deps_target; a build script that
# needs more (a cross compiler, emscripten's wrappers) defines its own after
# sourcing this file.
libxmp_configure() { ./configure "$@"; }
libxmp_make() { make "$@"; }

# libxmp's static library, built in its source folder in $sources with these C
# flags and libxmp_math_flags, without the depackers and ProWizard: the show plays
# one XM module of its own, from memory. A libxmp built earlier in another way
# is built again. Code that includes xmp.h must see BUILDING_STATIC, or it
# expects the functions from a DLL.
build_libxmp() {
  local source key
  local options=(CFLAGS="$1 $libxmp_math_flags" --enable-static --disable-shared --disable-depackers
                 --disable-prowizard)
  key="${options[*]} $(cksum < "$libxmp_math_header")"
  libxmp_built_with "$key" && return
  echo "Building libxmp for $deps_target"
  source=$(scripts/debian-source.sh libxmp "$sources")
  (
    cd "$source" || exit
    [ ! -f Makefile ] || libxmp_make clean > /dev/null
    libxmp_configure "${options[@]}" > /dev/null
    libxmp_make -j"$jobs" lib/libxmp.a > /dev/null
  )
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source/include/xmp.h" "$deps/include/"
  cp "$source/lib/libxmp.a" "$deps/lib/"
  echo "$key" > "$deps/libxmp.stamp"
  write_pc libxmp "$(sed -n 's/^Version: //p' "$source/libxmp.pc.in")" -lxmp -DBUILDING_STATIC
}

# True when libxmp is in the deps folder, built in the way this key says.
libxmp_built_with() {
  [ -f "$deps/lib/pkgconfig/libxmp.pc" ] && [ "$(cat "$deps/libxmp.stamp" 2> /dev/null)" = "$1" ]
}

# libdeflate's static library, made by its Makefile in its source folder with
# the compiler and archiver given, for the capture's PNG frames. The Makefile
# names the archive after the target (libdeflatestatic.lib for Windows).
build_libdeflate() {
  local cc=$1 ar=$2 archive=$3
  [ -f "$deps/lib/pkgconfig/libdeflate.pc" ] && return
  echo "Building libdeflate for $deps_target"
  local source
  source=$(scripts/debian-source.sh libdeflate "$sources")
  make -C "$source" clean > /dev/null
  make -C "$source" -j"$jobs" "$archive" CC="$cc" AR="$ar" > /dev/null
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source/libdeflate.h" "$deps/include/"
  cp "$source/$archive" "$deps/lib/libdeflate.a"
  write_pc libdeflate "$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]*"\([0-9.]*\)".*/\1/p' "$source/libdeflate.h")" \
    -ldeflate ""
}
