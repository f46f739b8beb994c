# shellcheck shell=bash disable=SC2154  # deps, deps_target, deps_cmake, out, sources and jobs come from the script that sources this
# Sourced by the cross-builds (build-windows.sh, build-web.sh): how a static
# library built from Debian's source goes into the deps folder $deps, with a
# pkg-config file that says it is built for $deps_target. The array
# deps_cmake holds what CMake needs to build for that target; $sources is
# where Debian's sources are unpacked, $out where they are built.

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

# libjpeg-turbo's static libjpeg, from its source and its CMake build folder.
install_libjpeg() {
  local source=$1 build=$2
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source"/{jpeglib.h,jmorecfg.h,jerror.h} "$build/jconfig.h" "$deps/include/"
  cp "$build/libjpeg.a" "$deps/lib/"
  write_pc libjpeg "$(sed -n 's/^set(VERSION \([0-9.]*\)).*/\1/p' "$source/CMakeLists.txt")" -ljpeg ""
}

# libxmp's static library, built in its source folder with these flags. Code
# that includes xmp.h must see BUILDING_STATIC, or it expects the functions
# from a DLL.
install_libxmp() {
  local source=$1 flags=$2
  mkdir -p "$deps/include" "$deps/lib"
  cp "$source/include/xmp.h" "$deps/include/"
  cp "$source/lib/libxmp.a" "$deps/lib/"
  echo "$flags" > "$deps/libxmp.flags"
  write_pc libxmp "$(sed -n 's/^Version: //p' "$source/libxmp.pc.in")" -lxmp -DBUILDING_STATIC
}

# True when libxmp is in the deps folder, built with these flags.
libxmp_built_with() {
  [ -f "$deps/lib/pkgconfig/libxmp.pc" ] && [ "$(cat "$deps/libxmp.flags" 2> /dev/null)" = "$1" ]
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
