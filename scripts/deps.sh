#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   scripts/deps.sh show   what the show and veltrane-capture need to build and run (./run.sh)
#   scripts/deps.sh test   that and what the tests, the asset generators, the
#                          package checks and the brief runs of the fuzzers,
#                          benchmarks and stress run need (./test.sh); the Windows build's
#                          toolchain comes with scripts/build-windows.sh
#   scripts/deps.sh web    what the browser build and its tests need: emscripten
#                          (with its own clang and binaryen) and chromium
set -euo pipefail
here="$(dirname "$0")"

if [ "${1:-}" = "web" ]; then
  # Without recommends: chromium would bring a desktop's worth of packages,
  # and emscripten a plotting library for its profiler.
  exec "$here/install-packages.sh" --no-install-recommends emscripten chromium
fi

show_packages=(
  g++ cmake make pkg-config
  libsdl2-dev libepoxy-dev libx11-dev libjpeg62-turbo-dev libxmp-dev libpng-dev
  libgl1-mesa-dri libegl-mesa0 libegl1
)
test_packages=(
  libfreetype-dev fonts-dejavu-core
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils libxdamage-dev openbox imagemagick procps
  xmp openmpt123 ffmpeg
  libjpeg-turbo-progs jpeginfo
  wine64 libgl1
  dpkg-dev lintian desktop-file-utils man-db zip unzip
  clang libclang-rt-14-dev stress-ng time
)

case "${1:-}" in
  show) packages=("${show_packages[@]}") ;;
  test) packages=("${show_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 show|test|web" >&2; exit 2 ;;
esac
exec "$here/install-packages.sh" "${packages[@]}"
