#!/usr/bin/env bash
# Builds the show for the browser: build/web/veltrane.html, one page that
# holds everything (WebAssembly and WebGL 2), to open from disk or from any
# static web server.
#
# Beside it, build/web/veltrane-capture.html: veltrane-capture in a page, which
# scripts/browser-capture.sh runs.
#
# On a fresh Debian machine it installs emscripten and chromium (the browser
# the tests run the page in), unpacks Debian's source packages of
# libjpeg-turbo, libxmp and libdeflate and builds them for WebAssembly into
# build/web/deps/. That folder is kept: a later run only rebuilds what changed
# in the show.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/web
deps=$out/deps
sources=$out/sources
toolchain=$root/cmake/emscripten-web.cmake
jobs=$(nproc)

scripts/install-packages.sh cmake make pkg-config dpkg-dev
scripts/deps.sh web
# Debian's emscripten runs its JavaScript tools on the machine's node, which
# need not be Debian's own: acorn is among Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# CMake runs its test programs (libjpeg-turbo's word size, say) under node.
# With node's own fetch (node 18 on), the generated JavaScript takes node for
# a browser, fails to fetch its WebAssembly and prints nothing CMake can read.
web_node_emulator="$(command -v node);--no-experimental-fetch"

deps_target=WebAssembly
deps_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WEB_DEPS="$deps"
            -DCMAKE_CROSSCOMPILING_EMULATOR="$web_node_emulator")
# shellcheck source=scripts/static-deps.sh
source scripts/static-deps.sh

# Only the static libjpeg (62 API), without SIMD code (there is none for
# WebAssembly), tools or TurboJPEG.
build_libjpeg() {
  [ -f "$deps/lib/pkgconfig/libjpeg.pc" ] && return
  echo "Building libjpeg-turbo for WebAssembly"
  local source build=$out/libjpeg-build
  source=$(scripts/debian-source.sh libjpeg-turbo "$sources")
  emcmake cmake -S "$source" -B "$build" -DCMAKE_CROSSCOMPILING_EMULATOR="$web_node_emulator" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF > /dev/null
  cmake --build "$build" --target jpeg-static -j"$jobs" > /dev/null
  install_libjpeg "$source" "$build"
}

# Only the static library, without the depackers and ProWizard: the show plays
# one XM module of its own. Its pow and log are our own (see
# src/backends/xmp/portable_math.h), linked in by the show's build. A libxmp
# built earlier with other flags is built again.
build_libxmp() {
  local flags="-O2 -Dpow=portable_pow -Dlog=portable_log"
  libxmp_built_with "$flags" && return
  echo "Building libxmp for WebAssembly"
  local source
  source=$(scripts/debian-source.sh libxmp "$sources")
  (
    cd "$source"
    [ ! -f Makefile ] || emmake make clean > /dev/null
    emconfigure ./configure --host=wasm32-unknown-emscripten CFLAGS="$flags" \
      --enable-static --disable-shared --disable-depackers --disable-prowizard > /dev/null
    emmake make -j"$jobs" lib/libxmp.a > /dev/null
  )
  install_libxmp "$source" "$flags"
}

build_libjpeg
build_libxmp
build_libdeflate emcc emar libdeflate.a

cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WEB_DEPS="$deps" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$web_node_emulator" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_WERROR=ON \
  -DVELTRANE_TESTS=OFF > /dev/null
cmake --build "$out/build" --target veltrane veltrane-capture veltrane-show-test -j"$jobs"
cp "$out/build/veltrane.html" "$out/build/veltrane-capture.html" "$out/build/veltrane-show-test.html" "$out/"
echo "$out/veltrane.html"
echo "$out/veltrane-capture.html"
