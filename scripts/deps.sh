#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libepoxy-dev libjpeg62-turbo-dev libxmp-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libegl1
  googletest libgtest-dev
  xvfb xauth xdotool x11-utils libx11-dev libxdamage-dev openbox imagemagick procps
  xmp openmpt123
  libjpeg-turbo-progs jpeginfo
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
