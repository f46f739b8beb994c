#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when
# missing. "scripts/deps.sh web" installs what the browser build and its tests
# need instead: emscripten (with its own clang and binaryen) and chromium.
set -euo pipefail
here="$(dirname "$0")"

if [ "${1:-}" = "web" ]; then
  # Without recommends: chromium would bring a desktop's worth of packages,
  # and emscripten a plotting library for its profiler.
  exec "$here/install-packages.sh" --no-install-recommends emscripten chromium
fi

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libepoxy-dev libjpeg62-turbo-dev libxmp-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libegl1
  googletest libgtest-dev
  xvfb xauth xdotool libx11-dev libxdamage-dev openbox imagemagick procps
  xmp openmpt123
  libjpeg-turbo-progs jpeginfo
)

exec "$here/install-packages.sh" "${packages[@]}"
