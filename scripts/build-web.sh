#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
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

# libxmp through emscripten's wrappers (scripts/static-deps.sh builds it).
libxmp_configure() { emconfigure ./configure --host=wasm32-unknown-emscripten "$@"; }
libxmp_make() { emmake make "$@"; }

# libjpeg without SIMD code: there is none for WebAssembly.
build_libjpeg -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=OFF
build_libxmp -O2
build_libdeflate emcc emar libdeflate.a

# The web preset builds in $out/build on the libraries in $deps; node, which
# runs CMake's test programs, is found here.
cmake --preset web -DCMAKE_CROSSCOMPILING_EMULATOR="$web_node_emulator" > /dev/null
cmake --build --preset web -j"$jobs"
cp "$out/build/veltrane.html" "$out/build/veltrane-capture.html" "$out/build/veltrane-show-test.html" "$out/"
echo "$out/veltrane.html"
echo "$out/veltrane-capture.html"

# The page's size as the README gives it: as it is, compressed as a server
# would send it, and its WebAssembly (base64 in the page), of which the
# embedded files of src/assets/ are so much.
page=$out/veltrane.html
# shellcheck disable=SC2016  # the ${...} are JavaScript's
node -e '
  const [page, gzipped, assets] = process.argv.slice(1);
  const text = require("fs").readFileSync(page, "latin1");
  const base64 = /data:application\/octet-stream;base64,([A-Za-z0-9+\/=]+)/.exec(text);
  if (!base64) throw new Error(`no WebAssembly in ${page}`);
  const wasm = Buffer.from(base64[1], "base64").length, n = (value) => Number(value).toLocaleString("en-US");
  console.log(`veltrane.html: ${n(text.length)} bytes, ${n(gzipped)} with gzip -9; its WebAssembly ${n(wasm)} bytes, ` +
              `of which the embedded assets ${n(assets)} (${Math.round(100 * assets / wasm)} %)`);
' "$page" "$(gzip -9 -c "$page" | wc -c)" "$(cat src/assets/*.jpg src/assets/*.raw src/assets/*.xm src/assets/*.bin | wc -c)"
