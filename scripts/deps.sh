#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs the Debian packages that are missing.
#   scripts/deps.sh show   what the show and veltrane-capture need to build and run (./run.sh)
#   scripts/deps.sh test   that and what the tests, the asset generators, the
#                          package checks, the checks of the sources (with
#                          clang-format 14 and shellcheck) and the brief runs of the
#                          fuzzers, benchmarks and stress run need (./test.sh); the Windows build's
#                          toolchain comes with scripts/build-windows.sh
#   scripts/deps.sh web    what the browser build and its tests need: emscripten
#                          (with its own clang and binaryen), chromium and
#                          firefox-esr, node's WebSocket client (node-ws), through
#                          which Firefox is driven, and the sound server it
#                          plays into (pulseaudio) and Xvfb it draws on
set -euo pipefail
here="$(dirname "$0")"

if [ "${1:-}" = "web" ]; then
  # Without recommends: the browsers would bring a desktop's worth of
  # packages, and emscripten a plotting library for its profiler.
  exec "$here/install-packages.sh" --no-install-recommends emscripten chromium firefox-esr node-ws pulseaudio xvfb
fi

# dpkg-dev unpacks libxmp's Debian source and gives Debian's compiler flags
# for it (scripts/build-linux-deps.sh).
show_packages=(
  g++ cmake make pkg-config dpkg-dev
  libsdl2-dev libepoxy-dev libx11-dev libjpeg62-turbo-dev libpng-dev libdeflate-dev libisal-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libgl1-mesa-dri libegl-mesa0 libegl1
)
test_packages=(
  libfreetype-dev fonts-dejavu-core
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils libxdamage-dev openbox imagemagick procps
  xmp openmpt123 ffmpeg
  libjpeg-turbo-progs jpeginfo
  wine64 libgl1
  lintian desktop-file-utils man-db zip unzip
  clang libclang-rt-14-dev stress-ng time gdb
  clang-format-14 shellcheck
)

case "${1:-}" in
  show) packages=("${show_packages[@]}") ;;
  test) packages=("${show_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 show|test|web" >&2; exit 2 ;;
esac
exec "$here/install-packages.sh" "${packages[@]}"
