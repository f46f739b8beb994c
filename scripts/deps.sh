#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libepoxy-dev libjpeg62-turbo-dev libxmp-dev libpng-dev
  libfreetype-dev fonts-dejavu-core
  libgl1-mesa-dri libegl-mesa0 libegl1
  googletest libgtest-dev
  xvfb xauth xdotool libx11-dev openbox imagemagick procps
  xmp openmpt123
  libjpeg-turbo-progs jpeginfo
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
